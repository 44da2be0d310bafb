// Reads an xlsx or xls workbook in a worker of its own that is discarded
// afterwards and stopped after a time limit, so a hostile file can neither
// touch the page nor freeze it.
import type { SheetText } from "./workbookParse";

export type { SheetText };

export const WORKBOOK_TIME_LIMIT_MS = 20_000;

export function readWorkbook(bytes: ArrayBuffer, timeLimitMs = WORKBOOK_TIME_LIMIT_MS): Promise<SheetText[]> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./workbook.worker.ts", import.meta.url), { type: "module" });
    const done = () => {
      clearTimeout(timer);
      worker.terminate();
    };
    const timer = setTimeout(() => {
      done();
      reject(new Error(`the spreadsheet took longer than ${Math.round(timeLimitMs / 1000)} s to read`));
    }, timeLimitMs);
    worker.onmessage = (e: MessageEvent<{ ok?: SheetText[]; err?: string }>) => {
      done();
      const r = e.data;
      if (r && Array.isArray(r.ok)) resolve(r.ok.map((s) => ({ name: String(s.name), html: String(s.html), csv: String(s.csv) })));
      else reject(new Error(r?.err ? String(r.err) : "the spreadsheet could not be read"));
    };
    worker.onerror = (e) => {
      done();
      e.preventDefault?.();
      reject(new Error(e.message || "the spreadsheet could not be read"));
    };
    worker.postMessage(bytes, [bytes]);
  });
}
