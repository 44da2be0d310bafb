// What a PDF holds, read with the interface's own PDF reader (pdfjs):
// pages with their text and the number of pictures drawn on each.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { REPO } from "./app.mjs";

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
  await doc.destroy();
  return { title: info?.Title ?? null, pages };
}
