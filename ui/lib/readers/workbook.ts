// Reads an xlsx or xls workbook in a worker of its own that is discarded
// afterwards and stopped after a time limit, so a hostile file can neither
// touch the page nor freeze it.
import type { SheetMerge, SheetText } from "./workbookParse";

export type { SheetMerge, SheetText };

export const WORKBOOK_TIME_LIMIT_MS = 20_000;

const toText = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const toCount = (v: unknown, max: number): number => Math.max(1, Math.min(max, Math.floor(Number(v)) || 1));

// Whatever the worker sends, only strings and small whole numbers come out.
function checkedSheet(s: SheetText): SheetText {
  const rows = Array.isArray(s?.rows) ? s.rows.map((row) => (Array.isArray(row) ? row.map(toText) : [])) : [];
  const merges = (Array.isArray(s?.merges) ? s.merges : [])
    .map((m) => ({
      r: Math.floor(Number(m?.r)),
      c: Math.floor(Number(m?.c)),
      rows: toCount(m?.rows, 1000),
      cols: toCount(m?.cols, 1000),
    }))
    .filter((m) => m.r >= 0 && m.r < rows.length && m.c >= 0 && m.c < (rows[m.r]?.length ?? 0));
  return { name: toText(s?.name), rows, merges, html: toText(s?.html), csv: toText(s?.csv) };
}

// `bytes` may be the file's Base64 as the core sends it, or its pieces as
// they arrive: the worker decodes or joins them, which keeps a few more
// milliseconds per megabyte off the page.
export function readWorkbook(
  bytes: ArrayBuffer | string | ReadableStream<Uint8Array>,
  timeLimitMs = WORKBOOK_TIME_LIMIT_MS,
): Promise<SheetText[]> {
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
    worker.onmessage = (e: MessageEvent<{ ok?: SheetText[]; err?: string }>) => {
      done();
      const r = e.data;
      if (r && Array.isArray(r.ok)) resolve(r.ok.map(checkedSheet));
      else reject(new Error(r?.err ? String(r.err) : "the spreadsheet could not be read"));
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
