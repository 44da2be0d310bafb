// The viewer's readers given what a damaged or mislabelled file holds: each
// answers content of its kind or fails with a message, and none throws
// something that is not an error or hangs.
import JSZip from "jszip";
import { marked } from "marked";
import * as pdfWorker from "pdfjs-dist/legacy/build/pdf.worker.mjs";
import { describe, expect, it } from "vitest";
import { utils, write } from "xlsx";
import { parseDelimited } from "../../documents/viewerModel";
import { docxToHtml } from "./docx";
import { pdfText } from "./pdf";
import { sanitizeHtml } from "./sanitize";
import { parseWorkbook } from "./workbookParse";

(globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = pdfWorker;

const bytes = (s: string) => new TextEncoder().encode(s).buffer as ArrayBuffer;

// Repeatable noise: the same bytes on every run.
function noise(n: number): ArrayBuffer {
  const out = new Uint8Array(n);
  let x = 2463534242;
  for (let i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out.buffer;
}

async function zip(files: Record<string, string>): Promise<ArrayBuffer> {
  const z = new JSZip();
  for (const [name, text] of Object.entries(files)) z.file(name, text);
  return z.generateAsync({ type: "arraybuffer" });
}

function workbook(): ArrayBuffer {
  const wb = utils.book_new();
  utils.book_append_sheet(wb, utils.aoa_to_sheet([["a", 1]]), "S");
  return write(wb, { type: "array", bookType: "xlsx" }) as ArrayBuffer;
}

async function hostile(): Promise<Array<[string, ArrayBuffer]>> {
  const book = workbook();
  return [
    ["empty", new ArrayBuffer(0)],
    ["NUL bytes", new Uint8Array(64).buffer],
    ["noise", noise(4096)],
    ["a zip header alone", bytes("PK\u0003\u0004")],
    ["plain text", bytes("just some notes\n")],
    ["a zip of something else", await zip({ "notes.txt": "hello" })],
    ["a Word zip whose body is not XML", await zip({ "[Content_Types].xml": "<Types/>", "word/document.xml": "<w:document><<<" })],
    ["a cut-off workbook", book.slice(0, Math.floor(book.byteLength / 2))],
    ["a PDF header alone", bytes("%PDF-1.4\n%%EOF\n")],
  ];
}

// Answers what the reader gave, or the error's message; anything thrown
// must be an error with a message.
async function outcome(read: () => unknown): Promise<unknown> {
  try {
    return await read();
  } catch (e) {
    expect(e instanceof Error ? e.message : String(e)).not.toBe("");
    return null;
  }
}

describe("the viewer's readers on hostile bytes", async () => {
  const inputs = await hostile();

  it.each(inputs)("Word: %s", async (_label, input) => {
    const html = await outcome(() => docxToHtml(input.slice(0)));
    if (html !== null) expect(typeof html).toBe("string");
  });

  it.each(inputs)("workbook: %s", async (_label, input) => {
    const sheets = await outcome(() => parseWorkbook(input.slice(0)));
    if (sheets !== null) {
      expect(Array.isArray(sheets)).toBe(true);
      for (const s of sheets as Array<{ name: unknown; html: unknown }>) expect(typeof s.html).toBe("string");
    }
  });

  it.each(inputs)("PDF: %s", async (_label, input) => {
    const text = await outcome(() => pdfText(input.slice(0), 2));
    if (text !== null) expect(typeof text).toBe("string");
  });

  it.each(inputs)("CSV, TSV and Markdown: %s", async (_label, input) => {
    const text = new TextDecoder().decode(input);
    for (const sep of [",", "\t"] as const) {
      const rows = parseDelimited(text, sep);
      expect(rows.every((r) => Array.isArray(r) && r.every((c) => typeof c === "string"))).toBe(true);
    }
    expect(typeof (await sanitizeHtml(marked.parse(text, { async: false, gfm: true }) as string))).toBe("string");
  });
});
