// Focus helpers shared by the dialog and the menu.

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "iframe",
  "[contenteditable=true]",
  "[tabindex]",
].join(",");

// Elements Tab can reach inside `root`, in document order.
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.tabIndex >= 0 && !el.closest("[hidden],[inert]") && el.getAttribute("aria-hidden") !== "true",
  );
}

// Gives focus back to what had it before an overlay opened, when that is
// still on the page (a row that was deleted meanwhile is not).
export function restoreFocus(el: Element | null) {
  if (el instanceof HTMLElement && el.isConnected) el.focus({ preventScroll: true });
}
