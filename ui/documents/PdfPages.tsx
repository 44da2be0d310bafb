// A PDF's pages drawn by the app's own PDF reader, each when it scrolls
// near the view. The file is read part by part, so the first page of a big
// file shows without the whole file being read first.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { PDFDocumentProxy } from "pdfjs-dist/legacy/build/pdf.mjs";
import { errorText } from "../lib/errorText";

// The widest a page is drawn, in CSS pixels: its size at 125 %, as the web
// view's own viewer fits pages.
const MAX_SCALE = 1.25;

interface Opened {
  doc: PDFDocumentProxy;
  // Page 1's size in CSS pixels at 100 %, the stand-in for pages not drawn yet.
  width: number;
  height: number;
}

// `at`: the 1-based page to show first.
export function PdfPages({ url, name, at = null }: { url: string; name: string; at?: number | null }) {
  const [opened, setOpened] = useState<Opened | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    const stop = new AbortController();
    let doc: PDFDocumentProxy | null = null;
    (async () => {
      const { openPdfByParts, CSS_PER_POINT } = await import("../lib/readers/pdf");
      doc = await openPdfByParts(url, stop.signal);
      const first = (await doc.getPage(1)).getViewport({ scale: CSS_PER_POINT });
      if (!stop.signal.aborted) setOpened({ doc, width: first.width, height: first.height });
    })().catch((e) => !stop.signal.aborted && setError(errorText(e)));
    return () => {
      stop.abort();
      void doc?.loadingTask.destroy();
    };
  }, [url]);

  if (error !== null) return <p className="docs-error" role="alert">Couldn't open this file: {error}</p>;
  if (opened === null) return <p className="docs-wait">Opening {name}…</p>;
  return <Pages opened={opened} name={name} at={at} />;
}

function Pages({ opened, name, at }: { opened: Opened; name: string; at: number | null }) {
  const box = useRef<HTMLDivElement>(null);
  const { doc, width, height } = opened;

  useLayoutEffect(() => {
    if (at == null || at < 1) return;
    box.current?.querySelector(`[data-page="${Math.min(at, doc.numPages)}"]`)?.scrollIntoView?.({ block: "start" });
  }, [doc, at]);

  useEffect(() => {
    const root = box.current;
    if (!root) return;
    let live = true;
    // Slots within a screen of the view. A page is drawn when it comes near
    // and its canvas let go when it moves away, so a long PDF holds a few
    // pages' pixels, not all of them.
    const near = new Set<HTMLElement>();
    // One page at a time, in the order they came near.
    let queue = Promise.resolve();
    const draw = (slot: HTMLElement) => {
      const n = Number(slot.dataset.page);
      queue = queue
        .then(async () => {
          if (!live || !near.has(slot) || slot.hasAttribute("data-drawn")) return;
          const { drawPage, drawTextLayer } = await import("../lib/readers/pdf");
          const page = await doc.getPage(n);
          const cssWidth = slot.clientWidth || width;
          const canvas = await drawPage(page, cssWidth);
          if (!live || !near.has(slot)) return;
          const view = page.getViewport({ scale: 1 });
          slot.style.aspectRatio = `${view.width} / ${view.height}`;
          slot.dataset.points = String(view.width);
          slot.replaceChildren(canvas);
          slot.dataset.drawn = "";
          // The text, to select and copy, follows the drawing.
          const text = await drawTextLayer(page, cssWidth).catch(() => null);
          if (text && live && slot.firstChild === canvas) slot.append(text);
        })
        .catch(() => {
          if (live) slot.dataset.failed = "";
        });
    };
    const drop = (slot: HTMLElement) => {
      const canvas = slot.querySelector("canvas");
      if (canvas) canvas.width = canvas.height = 0;
      slot.replaceChildren();
      delete slot.dataset.drawn;
    };
    const seen = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          const slot = e.target as HTMLElement;
          if (e.isIntersecting) {
            near.add(slot);
            draw(slot);
          } else {
            near.delete(slot);
            drop(slot);
          }
        }
      },
      { root, rootMargin: "100% 0px" },
    );
    for (const slot of root.querySelectorAll<HTMLElement>(".docs-pdf-page")) seen.observe(slot);
    // Pages follow the view's width; their text layers are told the new scale.
    const resized = new ResizeObserver(() => {
      for (const slot of near) {
        const layer = slot.querySelector<HTMLElement>(".textLayer");
        const points = Number(slot.dataset.points);
        if (layer && points > 0) layer.style.setProperty("--total-scale-factor", String(slot.clientWidth / points));
      }
    });
    resized.observe(root);
    return () => {
      live = false;
      seen.disconnect();
      resized.disconnect();
    };
  }, [doc, width]);

  return (
    <div className="docs-pdf-pages" ref={box} aria-label={name}>
      {Array.from({ length: doc.numPages }, (_, i) => (
        <div
          key={i}
          className="docs-pdf-page"
          data-page={i + 1}
          role="img"
          aria-label={`Page ${i + 1} of ${doc.numPages}`}
          style={{ width: `min(100%, ${Math.round(width * MAX_SCALE)}px)`, aspectRatio: `${width} / ${height}` }}
        />
      ))}
    </div>
  );
}
