// PDF text for the assistant, and PDFs opened part by part for pages drawn
// on canvases. pdf.js loads on first use and parses in its own worker.
import type { PDFDocumentProxy, PDFPageProxy } from "pdfjs-dist/legacy/build/pdf.mjs";

type PdfJs = typeof import("pdfjs-dist/legacy/build/pdf.mjs");

let pdfjs: Promise<PdfJs> | null = null;
let worker: InstanceType<PdfJs["PDFWorker"]> | null = null;

function load(): Promise<PdfJs> {
  pdfjs ??= Promise.all([
    import("pdfjs-dist/legacy/build/pdf.mjs"),
    import("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url"),
  ]).then(([lib, worker]) => {
    lib.GlobalWorkerOptions.workerSrc = (worker as { default: string }).default;
    return lib;
  });
  return pdfjs;
}

// One worker for every PDF: starting one takes longer than drawing a page.
function sharedWorker(lib: PdfJs) {
  if (!worker || worker.destroyed) worker = new lib.PDFWorker();
  return worker;
}

const OPTIONS = { isEvalSupported: false, useWasm: false, disableFontFace: false, stopAtErrors: false } as const;

function open(lib: PdfJs, bytes: ArrayBuffer) {
  return lib.getDocument({ data: new Uint8Array(bytes), worker: sharedWorker(lib), ...OPTIONS }).promise;
}

// Loads the reader and starts its worker, ahead of a PDF that will need them.
export async function warmUpPdfReader(): Promise<PdfJs> {
  const lib = await load();
  sharedWorker(lib);
  return lib;
}

// The size of each part read; pdf.js asks in multiples of it.
const PART = 64 << 10;

// The whole length from a Content-Range such as "bytes 0-65535/52429466".
function wholeLength(res: Response): number | null {
  const m = /\/(\d+)$/.exec(res.headers.get("Content-Range") ?? "");
  return m ? Number(m[1]) : null;
}

// Reads bytes [begin, end) of `url`, asking again for the rest when an
// answer is shorter (the asset route caps one answer).
export async function readRange(url: string, begin: number, end: number, signal?: AbortSignal): Promise<Uint8Array> {
  const out = new Uint8Array(end - begin);
  for (let at = begin; at < end; ) {
    const res = await fetch(url, { headers: { Range: `bytes=${at}-${end - 1}` }, signal });
    if (res.status !== 206) throw new Error(`the file could not be read in parts (${res.status})`);
    const piece = new Uint8Array(await res.arrayBuffer());
    if (piece.byteLength === 0) throw new Error("the file is shorter than it was");
    out.set(piece.subarray(0, end - at), at - begin);
    at += piece.byteLength;
  }
  return out;
}

// Opens the PDF at `url` reading only what is drawn: the first part gives
// the length, and the rest is read as pages need it, so a page of a big file
// shows without the whole file being read. The caller closes it (closePdf).
export async function openPdfByParts(url: string, signal: AbortSignal): Promise<PDFDocumentProxy> {
  // The reader and its worker start while the first part is read.
  const [lib, res] = await Promise.all([
    warmUpPdfReader(),
    fetch(url, { headers: { Range: `bytes=0-${PART - 1}` }, signal }),
  ]);
  if (!res.ok) throw new Error(`the file could not be read (${res.status})`);
  const first = new Uint8Array(await res.arrayBuffer());
  const length = res.status === 206 ? wholeLength(res) : first.byteLength;
  if (length === null) throw new Error("the file's length is unknown");
  // pdf.js waits for a part that never comes, so a failed read or the
  // viewer closing ends the opening here.
  let fail!: (e: unknown) => void;
  const failed = new Promise<never>((_, reject) => (fail = reject));
  const task =
    length <= first.byteLength
      ? lib.getDocument({ data: first, worker: sharedWorker(lib), ...OPTIONS })
      : lib.getDocument({
          range: new (class extends lib.PDFDataRangeTransport {
            override requestDataRange(begin: number, end: number) {
              readRange(url, begin, end, signal).then(
                (bytes) => this.onDataRange(begin, bytes),
                (e) => {
                  fail(e);
                  void task.destroy();
                },
              );
            }
          })(length, first),
          rangeChunkSize: PART,
          disableAutoFetch: true,
          worker: sharedWorker(lib),
          ...OPTIONS,
        });
  const stop = () => {
    fail(new DOMException("closed", "AbortError"));
    void task.destroy();
  };
  signal.addEventListener("abort", stop, { once: true });
  try {
    return await Promise.race([task.promise, failed]);
  } finally {
    signal.removeEventListener("abort", stop);
  }
}

// PDF points to CSS pixels, as the web view's own viewer sizes pages.
export const CSS_PER_POINT = 96 / 72;

// Draws `page` `cssWidth` pixels wide on a new canvas.
export async function drawPage(page: PDFPageProxy, cssWidth: number): Promise<HTMLCanvasElement> {
  const ratio = window.devicePixelRatio || 1;
  const base = page.getViewport({ scale: CSS_PER_POINT });
  const viewport = page.getViewport({ scale: CSS_PER_POINT * (cssWidth / base.width) * ratio });
  const canvas = document.createElement("canvas");
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  await page.render({ canvas, viewport }).promise;
  return canvas;
}

// The page's text as transparent, selectable spans over its drawing, for a
// page `cssWidth` pixels wide. Its scale is a CSS property of the layer
// (--total-scale-factor, CSS pixels per PDF point), so a page drawn at
// another width keeps its text in place when that property is set anew.
export async function drawTextLayer(page: PDFPageProxy, cssWidth: number): Promise<HTMLElement> {
  const lib = await load();
  const base = page.getViewport({ scale: 1 });
  const viewport = page.getViewport({ scale: cssWidth / base.width });
  const layer = document.createElement("div");
  layer.className = "textLayer";
  layer.style.setProperty("--total-scale-factor", String(viewport.scale));
  // Read with a stream reader: WebKitGTK cannot iterate the stream itself.
  await new lib.TextLayer({ textContentSource: page.streamTextContent(), container: layer, viewport }).render();
  return layer;
}

// The text of the first `maxPages` pages, a blank line between pages.
export async function pdfText(bytes: ArrayBuffer, maxPages: number): Promise<string> {
  const lib = await load();
  const doc = await open(lib, bytes);
  try {
    const pages: string[] = [];
    for (let n = 1; n <= Math.min(doc.numPages, maxPages); n++) {
      const page = await doc.getPage(n);
      const content = await page.getTextContent();
      let text = "";
      for (const item of content.items) {
        if (!("str" in item)) continue;
        text += item.str;
        if (item.hasEOL) text += "\n";
      }
      pages.push(text.trim());
    }
    return pages.join("\n\n");
  } finally {
    await closePdf(doc);
  }
}

// Frees a document and what its worker holds for it (the shared worker stays).
export function closePdf(doc: PDFDocumentProxy): Promise<void> {
  return doc.loadingTask.destroy();
}

// Whether the web view shows PDFs in a frame by itself.
export function hasBuiltInPdfViewer(): boolean {
  return typeof navigator !== "undefined" && navigator.pdfViewerEnabled === true;
}
