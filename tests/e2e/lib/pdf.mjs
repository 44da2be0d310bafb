// What a PDF holds, read with the interface's own PDF reader (pdfjs):
// pages with their text and the number of pictures drawn on each.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { REPO } from "./app.mjs";

// pdf.js 6 uses Promise.withResolvers, which Node 20 lacks (the window's
// WebKitGTK has it).
Promise.withResolvers ??= function () {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
};
// And ArrayBuffer's transferToFixedLength (Node 21), for the pictures' data;
// a copy does here, as nothing reads the old buffer again.
ArrayBuffer.prototype.transferToFixedLength ??= function (length = this.byteLength) {
  const copy = new ArrayBuffer(length);
  new Uint8Array(copy).set(new Uint8Array(this, 0, Math.min(length, this.byteLength)));
  return copy;
};

export async function readPdf(file) {
  const pdfjs = await import(join(REPO, "ui/node_modules/pdfjs-dist/legacy/build/pdf.mjs"));
  const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), disableFontFace: true, verbosity: 0 }).promise;
  const pages = [];
  for (let i = 1; i <= doc.numPages; i++) {
    const page = await doc.getPage(i);
    const text = (await page.getTextContent()).items.map((it) => it.str).join(" ").replace(/\s+/g, " ").trim();
    const ops = await page.getOperatorList();
    const pictures = ops.fnArray.filter((fn) => fn === pdfjs.OPS.paintImageXObject || fn === pdfjs.OPS.paintInlineImageXObject).length;
    pages.push({ text, pictures });
  }
  const { info } = await doc.getMetadata();
  await doc.loadingTask.destroy();
  return { title: info?.Title ?? null, pages };
}

// A small PDF: one page per line of text, plus an unused stream of `padding`
// bytes so a big file can be made without drawing anything more.
export function makePdf(lines, { padding = 0 } = {}) {
  const objs = ["<< /Type /Catalog /Pages 2 0 R >>"];
  objs.push(`<< /Type /Pages /Kids [${lines.map((_, i) => `${3 + i * 2} 0 R`).join(" ")}] /Count ${lines.length} >>`);
  const font = 3 + lines.length * 2;
  lines.forEach((line, i) => {
    const stream = `BT /F1 36 Tf 72 700 Td (${line}) Tj ET`;
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${4 + i * 2} 0 R >>`);
    objs.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  });
  objs.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  if (padding > 0) {
    const filler = "0123456789abcdef".repeat(Math.ceil(padding / 16));
    objs.push(`<< /Length ${filler.length} >>\nstream\n${filler}\nendstream`);
  }
  let out = "%PDF-1.4\n";
  const offsets = [];
  objs.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n` + offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("");
  return out + `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
}

// A PDF as LibreOffice writes one from `text`: embedded font subsets and all.
export async function officePdf(text) {
  const dir = mkdtempSync(join(tmpdir(), "lo-pdf-"));
  try {
    writeFileSync(join(dir, "page.txt"), text);
    await promisify(execFile)(
      "soffice",
      [`-env:UserInstallation=file://${dir}/profile`, "--headless", "--convert-to", "pdf", "--outdir", dir, join(dir, "page.txt")],
      { timeout: 120000 },
    );
    return readFileSync(join(dir, "page.pdf"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// `pdf` made big: an unused stream of `padding` bytes appended as an
// incremental update, so the pages and their offsets stay as they were.
export function padPdf(pdf, padding) {
  const text = pdf.toString("latin1");
  const prev = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)[1]);
  const size = Math.max(...[...text.matchAll(/\/Size\s+(\d+)/g)].map((m) => Number(m[1])));
  const root = [...text.matchAll(/\/Root\s+(\d+ \d+ R)/g)].pop()[1];
  const at = pdf.length + 1;
  let add = `\n${size} 0 obj\n<< /Length ${padding} >>\nstream\n${"x".repeat(padding)}\nendstream\nendobj\n`;
  const xref = at - 1 + add.length;
  add += `xref\n0 1\n0000000000 65535 f \n${size} 1\n${String(at).padStart(10, "0")} 00000 n \n`;
  add += `trailer\n<< /Size ${size + 1} /Root ${root} /Prev ${prev} >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.concat([pdf, Buffer.from(add, "latin1")]);
}
