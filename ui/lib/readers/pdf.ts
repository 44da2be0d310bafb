// PDF text for the assistant and, where the web view has no PDF display of
// its own, pages drawn on canvases. pdf.js loads on first use and parses in
// its own worker.
type PdfJs = typeof import("pdfjs-dist/legacy/build/pdf.mjs");

let pdfjs: Promise<PdfJs> | null = null;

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

function open(lib: PdfJs, bytes: ArrayBuffer) {
  return lib.getDocument({
    data: new Uint8Array(bytes),
    isEvalSupported: false,
    useWasm: false,
    disableFontFace: false,
    stopAtErrors: false,
  }).promise;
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
    await doc.destroy();
  }
}

// Whether the web view shows PDFs in a frame by itself.
export function hasBuiltInPdfViewer(): boolean {
  return typeof navigator !== "undefined" && navigator.pdfViewerEnabled === true;
}

// Draws every page, one canvas each, into `into`; stops early when
// `signal` is aborted (the viewer was closed).
export async function renderPdf(bytes: ArrayBuffer, into: HTMLElement, signal?: AbortSignal, width = 900): Promise<void> {
  const lib = await load();
  const doc = await open(lib, bytes);
  try {
    for (let n = 1; n <= doc.numPages && !signal?.aborted; n++) {
      const page = await doc.getPage(n);
      const base = page.getViewport({ scale: 1 });
      const scale = (width / base.width) * (window.devicePixelRatio || 1);
      const viewport = page.getViewport({ scale });
      const canvas = document.createElement("canvas");
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      canvas.style.width = `${width}px`;
      canvas.setAttribute("aria-label", `Page ${n}`);
      into.appendChild(canvas);
      await page.render({ canvas, viewport }).promise;
    }
  } finally {
    await doc.destroy();
  }
}
