// Reads an xlsx or xls workbook in a worker of its own that is discarded
// afterwards and stopped after a time limit, so a hostile file can neither
// touch the page nor freeze it.
import { unpackSheet, type PackedSheet, type Sheet } from "./sheetPack";
import type { SheetMerge } from "./workbookParse";

export type { Sheet, SheetMerge };

export const WORKBOOK_TIME_LIMIT_MS = 20_000;

// `bytes` may be the file's Base64 as the core sends it, or its pieces as
// they arrive: the worker decodes or joins them, which keeps a few more
// milliseconds per megabyte off the page.
export function readWorkbook(
  bytes: ArrayBuffer | string | ReadableStream<Uint8Array>,
  timeLimitMs = WORKBOOK_TIME_LIMIT_MS,
): Promise<Sheet[]> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./workbook.worker.ts", import.meta.url), { type: "module" });
    let over = false;
    let stopReading = () => {};
    const done = () => {
      over = true;
      clearTimeout(timer);
      worker.terminate();
      stopReading();
    };
    const timer = setTimeout(() => {
      done();
      reject(new Error(`the spreadsheet took longer than ${Math.round(timeLimitMs / 1000)} s to read`));
    }, timeLimitMs);
    worker.onmessage = (e: MessageEvent<{ ok?: PackedSheet[]; err?: string }>) => {
      done();
      const r = e.data;
      try {
        if (r && Array.isArray(r.ok)) resolve(r.ok.map(unpackSheet));
        else reject(new Error(r?.err ? String(r.err) : "the spreadsheet could not be read"));
      } catch (err) {
        reject(err);
      }
    };
    worker.onerror = (e) => {
      done();
      e.preventDefault?.();
      reject(new Error(e.message || "the spreadsheet could not be read"));
    };
    if (typeof bytes === "string") worker.postMessage(bytes);
    else if (bytes instanceof ArrayBuffer) worker.postMessage(bytes, [bytes]);
    else {
      const reader = bytes.getReader();
      stopReading = () => void reader.cancel().catch(() => {});
      sendPieces(reader, worker, () => over).catch((e) => {
        if (over) return;
        done();
        reject(e instanceof Error ? e : new Error(String(e)));
      });
    }
  });
}

// Each piece goes over as it arrives (handed over, not copied, when it owns
// its whole buffer); null marks the end.
async function sendPieces(reader: ReadableStreamDefaultReader<Uint8Array>, worker: Worker, over: () => boolean) {
  for (;;) {
    const { value, done } = await reader.read();
    if (over()) return;
    if (done) break;
    const whole = value.byteOffset === 0 && value.byteLength === value.buffer.byteLength;
    worker.postMessage(value, whole ? [value.buffer as ArrayBuffer] : []);
  }
  worker.postMessage(null);
}
