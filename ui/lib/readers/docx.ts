// Word (.docx) files: HTML for the viewer, plain text for the assistant.
// The converter loads on first use.
import { sanitizeHtml } from "./sanitize";

interface Mammoth {
  convertToHtml(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
  extractRawText(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
}

let mammoth: Promise<Mammoth> | null = null;

function load(): Promise<Mammoth> {
  mammoth ??= import("mammoth/mammoth.browser.js").then((m) => ((m as { default?: Mammoth }).default ?? m) as Mammoth);
  return mammoth;
}

export async function docxToHtml(bytes: ArrayBuffer): Promise<string> {
  const m = await load();
  const { value } = await m.convertToHtml({ arrayBuffer: bytes });
  return sanitizeHtml(value);
}

export async function docxToText(bytes: ArrayBuffer): Promise<string> {
  const m = await load();
  const { value } = await m.extractRawText({ arrayBuffer: bytes });
  return value;
}
