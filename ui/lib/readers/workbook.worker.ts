// A throw-away worker per workbook: the reader is old and has published
// advisories, so it never runs in the page.
import { parseWorkbook } from "./workbookParse";

self.onmessage = (e: MessageEvent<ArrayBuffer>) => {
  try {
    // The page draws from the cells; no HTML crosses over.
    const sheets = parseWorkbook(e.data, false);
    self.postMessage({ ok: sheets });
  } catch (err) {
    self.postMessage({ err: err instanceof Error ? err.message : String(err) });
  }
};
