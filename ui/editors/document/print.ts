// The print view: the document on its own page in a new window, handed to
// the system's print dialog (where the user may also save a PDF).
import { escapeHtml } from "../exporters/document";

export function printPage(title: string, bodyHtml: string): string {
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title><style>` +
    "body{font-family:Georgia,serif;max-width:816px;margin:32px auto;padding:0 24px;line-height:1.6}\n" +
    "table{border-collapse:collapse}td,th{border:1px solid #999;padding:6px 8px}img{max-width:100%}" +
    `</style></head><body>${bodyHtml}</body></html>`
  );
}

// False when no window could be opened (nothing else happens then). `folder`
// (absolute) is where "Print to File" offers to save: beside the document,
// as the Word and web-page exports are.
export function openPrintView(title: string, bodyHtml: string, folder?: string): boolean {
  let w: Window | null = null;
  try {
    w = window.open("", "_blank");
  } catch {
    w = null;
  }
  if (!w) return false;
  w.document.open();
  w.document.write(printPage(title, bodyHtml));
  w.document.close();
  w.focus();
  // The program prints its print window when asked by a message naming the
  // page (the window's print() would hold this page until the dialog
  // closes); elsewhere the window prints itself.
  const ask = (w as PrintWindow).webkit?.messageHandlers?.tallyleafPrint;
  if (ask) ask.postMessage(folder ? { title, folder } : title);
  else w.print();
  return true;
}

type PrintRequest = string | { title: string; folder: string };
type PrintWindow = Window & { webkit?: { messageHandlers?: { tallyleafPrint?: { postMessage: (request: PrintRequest) => void } } } };
