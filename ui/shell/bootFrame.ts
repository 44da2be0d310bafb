// The window's frame as the student last saw it at start-up (masthead and
// sidebar, no page), kept in the page's own storage so public/boot.js can
// paint it before the interface's script has loaded. React replaces it on
// its first render; a stale or missing copy only costs that first frame.
// Loaded on first use, after the first frame.
export const FRAME_KEY = "tallyleaf.frame";
export const FRAME_VERSION = 1;

export interface SavedFrame {
  version: number;
  // The root element's inline style: the chosen skin's colours.
  style: string;
  html: string;
}

// The shell's chrome without the page, the banner or anything transient,
// with the first tab highlighted (every start opens on it).
export function frameOf(shell: Element, rootStyle: string): SavedFrame {
  const copy = shell.cloneNode(true) as Element;
  copy.querySelector(".main-area")?.replaceChildren();
  // The cabinet's look loads with the arcade, after the first frame.
  copy.querySelector(".side-box--arcade .side-box__body")?.replaceChildren();
  for (const el of copy.querySelectorAll(".update-banner, [role=tooltip], [role=dialog]")) el.remove();
  const items = copy.querySelectorAll(".nav__item");
  items.forEach((item, i) => {
    item.classList.toggle("is-current", i === 0);
    if (i === 0) item.setAttribute("aria-current", "page");
    else item.removeAttribute("aria-current");
  });
  for (const el of copy.querySelectorAll("[aria-pressed=true]")) el.setAttribute("aria-pressed", "false");
  const label = copy.querySelector("[data-testid=view-label]");
  const first = items[0]?.querySelector(".nav__label")?.textContent;
  if (label && first) label.textContent = first;
  // Nothing looking for the live shell (the tour, scripts driving the
  // window) may find this copy instead, nor a second element with an id.
  for (const el of copy.querySelectorAll("[data-tour], [data-testid], [id]")) {
    el.removeAttribute("data-tour");
    el.removeAttribute("data-testid");
    el.removeAttribute("id");
  }
  return { version: FRAME_VERSION, style: rootStyle, html: copy.innerHTML };
}

export function saveFrame(shell: Element) {
  try {
    const frame = frameOf(shell, document.documentElement.getAttribute("style") ?? "");
    window.localStorage.setItem(FRAME_KEY, JSON.stringify(frame));
  } catch {
    // Storage full or refused: the next start shows the splash instead.
  }
}

export function forgetFrame() {
  try {
    window.localStorage.removeItem(FRAME_KEY);
  } catch {
    // Nothing to forget.
  }
}
