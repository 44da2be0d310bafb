// Word (.docx) files: HTML for the viewer, plain text for the assistant.
// The converter loads on first use (in the viewer's case, in a worker).
import type { DocxAnswer } from "./docxConvert";
import { TooLargeToPreview } from "./previewLimits";
import { sanitizeHtml } from "./sanitize";

interface Mammoth {
  extractRawText(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
}

let mammoth: Promise<Mammoth> | null = null;

function load(): Promise<Mammoth> {
  mammoth ??= import("mammoth/mammoth.browser.js").then((m) => ((m as { default?: Mammoth }).default ?? m) as Mammoth);
  return mammoth;
}

export const DOCX_TIME_LIMIT_MS = 20_000;

// Converted in a worker of its own, stopped after the time limit; fails with
// TooLargeToPreview when the result (or the time it takes) is beyond what
// the viewer can lay out.
export function docxToHtml(bytes: ArrayBuffer, timeLimitMs = DOCX_TIME_LIMIT_MS): Promise<string> {
  return new Promise<string>((resolve, reject) => {
    const worker = new Worker(new URL("./docx.worker.ts", import.meta.url), { type: "module" });
    const done = () => {
      clearTimeout(timer);
      worker.terminate();
    };
    const timer = setTimeout(() => {
      done();
      reject(new TooLargeToPreview());
    }, timeLimitMs);
    worker.onmessage = (e: MessageEvent<DocxAnswer>) => {
      done();
      const r = e.data;
      if (r && "ok" in r && typeof r.ok === "string") resolve(r.ok);
      else if (r && "tooLarge" in r) reject(new TooLargeToPreview());
      else reject(new Error(r && "err" in r ? String(r.err) : "the document could not be converted"));
    };
    worker.onerror = (e) => {
      done();
      e.preventDefault?.();
      reject(new Error(e.message || "the document could not be converted"));
    };
    worker.postMessage(bytes, [bytes]);
  }).then(sanitizeHtml);
}

export async function docxToText(bytes: ArrayBuffer): Promise<string> {
  const m = await load();
  const { value } = await m.extractRawText({ arrayBuffer: bytes });
  return value;
}
