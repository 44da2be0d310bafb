// A throw-away worker per workbook: the reader is old and has published
// advisories, so it never runs in the page.
import { base64ToBytes } from "./bytes";
import { packSheet } from "./sheetPack";
import { parseWorkbook } from "./workbookParse";

// The file whole (bytes or Base64), or in pieces ended by null.
const pieces: Uint8Array[] = [];

function joined(): ArrayBuffer {
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.byteLength;
  }
  pieces.length = 0;
  return out.buffer;
}

self.onmessage = (e: MessageEvent<ArrayBuffer | string | Uint8Array | null>) => {
  if (e.data instanceof Uint8Array) {
    pieces.push(e.data);
    return;
  }
  try {
    // The page draws from the cells; no HTML crosses over.
    const bytes = e.data === null ? joined() : typeof e.data === "string" ? base64ToBytes(e.data) : e.data;
    const sheets = parseWorkbook(bytes, false).map(packSheet);
    self.postMessage({ ok: sheets }, { transfer: sheets.flatMap((s) => [s.ends.buffer, s.rowEnds.buffer]) });
  } catch (err) {
    self.postMessage({ err: err instanceof Error ? err.message : String(err) });
  }
};
