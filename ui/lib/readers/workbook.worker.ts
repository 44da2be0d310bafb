// A throw-away worker per workbook: the reader is old and has published
// advisories, so it never runs in the page.
import { base64ToBytes } from "./bytes";
import { parseWorkbook } from "./workbookParse";

self.onmessage = (e: MessageEvent<ArrayBuffer | string>) => {
  try {
    // The page draws from the cells; no HTML crosses over.
    const bytes = typeof e.data === "string" ? base64ToBytes(e.data) : e.data;
    const sheets = parseWorkbook(bytes, false);
    self.postMessage({ ok: sheets });
  } catch (err) {
    self.postMessage({ err: err instanceof Error ? err.message : String(err) });
  }
};
