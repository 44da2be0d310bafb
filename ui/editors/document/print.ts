// The print view: the document on its own page, handed to the system's
// print dialog (where the user may also save a PDF).
import { escapeHtml } from "../exporters/document";

export function printPage(title: string, bodyHtml: string): string {
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title><style>` +
    "body{font-family:Georgia,serif;max-width:816px;margin:32px auto;padding:0 24px;line-height:1.6}\n" +
    "table{border-collapse:collapse}td,th{border:1px solid #999;padding:6px 8px}img{max-width:100%}" +
    `</style></head><body>${bodyHtml}</body></html>`
  );
}

const FRAME = "data-print-frame";

// A new window when the web view grants one; the program's window grants
// none, so the page is then printed from a hidden frame of this page, which
// brings up the same system dialog.
export function openPrintView(title: string, bodyHtml: string): "window" | "frame" {
  const page = printPage(title, bodyHtml);
  let w: Window | null = null;
  try {
    w = window.open("", "_blank");
  } catch {
    w = null;
  }
  if (w) {
    w.document.open();
    w.document.write(page);
    w.document.close();
    w.focus();
    w.print();
    return "window";
  }
  document.querySelector(`iframe[${FRAME}]`)?.remove();
  const frame = document.createElement("iframe");
  frame.setAttribute(FRAME, "");
  frame.setAttribute("aria-hidden", "true");
  frame.tabIndex = -1;
  frame.style.cssText = "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden";
  frame.addEventListener("load", () => {
    const win = frame.contentWindow;
    if (!win) return;
    win.focus();
    win.print();
  });
  frame.srcdoc = page;
  document.body.appendChild(frame);
  return "frame";
}
