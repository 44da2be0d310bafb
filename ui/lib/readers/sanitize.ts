// Untrusted HTML (converted Word files, rendered Markdown, workbook tables)
// goes through here before it reaches the page: no script, no event
// attributes, no javascript: links, nothing loaded from elsewhere, no box
// placed outside the flow of the text, no id that names a global.
import type { DOMPurify } from "dompurify";

let purifier: Promise<DOMPurify> | null = null;

// Pictures may only be inline data; links may only leave for the web or mail.
const SAFE_SRC = /^(data:image\/|blob:)/i;
const SAFE_HREF = /^(https?:|mailto:|#)/i;
const REMOTE = /^(https?:)?\/\//i;

// A caller's own way to show other pictures (a note's pictures inside the
// workspace, through the asset route): answers the address to use, or null.
// Set only for the length of one synchronous sanitising.
export type PictureSource = (src: string) => string | null;
let pictureSource: PictureSource | null = null;

function configure(p: DOMPurify): DOMPurify {
  p.addHook("afterSanitizeAttributes", (node) => {
    const el = node as Element;
    if (!el.getAttribute) return;
    for (const attr of ["src", "poster", "background", "xlink:href", "action", "formaction"]) {
      const v = el.getAttribute(attr);
      if (v === null || (attr === "src" && SAFE_SRC.test(v.trim()))) continue;
      el.removeAttribute(attr);
      if (attr !== "src" || el.tagName !== "IMG" || !pictureSource) continue;
      const local = pictureSource(v.trim());
      if (local !== null) el.setAttribute("src", local);
      else if (REMOTE.test(v.trim())) {
        // Nothing is fetched from elsewhere; a quiet word stands in its place.
        el.setAttribute("alt", "remote picture not loaded");
        el.setAttribute("class", "remote-picture");
      }
    }
    el.removeAttribute("srcset");
    followPrefixedId(el);
    const href = el.getAttribute("href");
    if (href !== null) {
      if (!SAFE_HREF.test(href.trim())) el.removeAttribute("href");
      else if (!href.startsWith("#")) {
        el.setAttribute("target", "_blank");
        el.setAttribute("rel", "noopener noreferrer");
      }
    }
    if (el.hasAttribute("style")) keepHarmlessStyle(el as HTMLElement);
  });
  return p;
}

// Ids and names come out prefixed (so that no element can stand in for a
// global of the page); links within the same content follow them.
const NAMED_PREFIX = "user-content-";
function followPrefixedId(el: Element) {
  const href = el.getAttribute("href");
  if (href !== null && href.startsWith("#") && href.length > 1 && !href.startsWith("#" + NAMED_PREFIX))
    el.setAttribute("href", "#" + NAMED_PREFIX + href.slice(1));
}

// Inline style is limited to how text looks: nothing that places, sizes or
// layers a box (a link stretched over the whole window) and nothing that
// loads. Values are read back from the browser's own CSS parser, so escapes
// such as `u\72l(` are already resolved; only colour functions may appear.
const STYLE_PROPERTIES = new Set([
  "color",
  "background-color",
  "font-weight",
  "font-style",
  "font-size",
  "font-family",
  "text-decoration",
  "text-decoration-line",
  "text-decoration-color",
  "text-decoration-style",
  "text-align",
  "vertical-align",
  "text-transform",
]);
const COLOUR_FUNCTION = /\b(?:rgba?|hsla?)\([\d\s.,%/+-]*\)/gi;
const PLAIN_VALUE = /^[\w\s#.,%'"+-]*$/;

function keepHarmlessStyle(el: HTMLElement) {
  const declared = el.style;
  const kept: string[] = [];
  for (let i = 0; declared && i < declared.length; i++) {
    const name = declared[i];
    const value = declared.getPropertyValue(name).trim();
    if (!STYLE_PROPERTIES.has(name) || value === "") continue;
    if (declared.getPropertyPriority(name)) continue;
    if (!PLAIN_VALUE.test(value.replace(COLOUR_FUNCTION, ""))) continue;
    kept.push(`${name}: ${value}`);
  }
  if (kept.length === 0) el.removeAttribute("style");
  else el.setAttribute("style", kept.join("; "));
}

function load(): Promise<DOMPurify> {
  purifier ??= import("dompurify").then((m) => configure(m.default as DOMPurify));
  return purifier;
}

export function sanitizeWith(p: DOMPurify, html: string): string {
  return p.sanitize(html, {
    FORBID_TAGS: ["style", "link", "meta", "base", "form", "input", "button", "textarea", "select", "iframe", "frame", "object", "embed", "video", "audio", "source", "track", "picture", "svg", "math"],
    FORBID_ATTR: ["srcset", "ping"],
    ALLOW_DATA_ATTR: false,
    SANITIZE_NAMED_PROPS: true,
  }) as string;
}

export async function sanitizeHtml(html: string, pictures?: PictureSource): Promise<string> {
  const p = await load();
  pictureSource = pictures ?? null;
  try {
    return sanitizeWith(p, html);
  } finally {
    pictureSource = null;
  }
}

// For callers that have already awaited `sanitizerReady` (synchronous
// rendering, such as Markdown as the user switches views).
let ready: DOMPurify | null = null;
export async function sanitizerReady(): Promise<void> {
  ready = await load();
}
export function sanitizeHtmlSync(html: string): string {
  if (!ready) throw new Error("the HTML sanitiser is not loaded yet");
  return sanitizeWith(ready, html);
}

function escapeText(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function span(cell: Element, attr: string): string {
  const n = Number.parseInt(cell.getAttribute(attr) ?? "1", 10);
  return Number.isFinite(n) && n > 1 ? ` ${attr}="${Math.min(n, 1000)}"` : "";
}

// A workbook sheet's table, rebuilt from its cells' text alone: only table,
// row and cell elements (with row and column spans) come out, whatever the
// worker sent. Much cheaper than the general sanitiser on large sheets.
export function rebuildTable(html: string): string {
  const doc = new DOMParser().parseFromString(`<table>${html}</table>`, "text/html");
  let out = "<table><tbody>";
  for (const row of doc.querySelectorAll("tr")) {
    out += "<tr>";
    for (const cell of row.children) {
      if (cell.tagName !== "TD" && cell.tagName !== "TH") continue;
      out += `<td${span(cell, "rowspan")}${span(cell, "colspan")}>${escapeText(cell.textContent ?? "")}</td>`;
    }
    out += "</tr>";
  }
  return out + "</tbody></table>";
}
