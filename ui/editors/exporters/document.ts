// Word and web-page exports of a document, written beside its source.
import { CoreApi } from "../../lib/coreApi";
import { replaceExtension } from "../formats";
import { blobToBase64, embedWorkspaceImages } from "./helpers";
import { fitTablesToPage, setTableGrids } from "./tableWidths";

export interface ExportOptions {
  // The workspace folder: pictures stored there are embedded as data.
  workspaceDir?: string | null;
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// The standalone page. The title is escaped: a file name may hold "<" or "&".
export function htmlPage(title: string, bodyHtml: string): string {
  return [
    "<!DOCTYPE html>",
    "<html>",
    `<head><meta charset="utf-8"><title>${escapeHtml(title)}</title>`,
    "<style>body{font-family:Georgia,serif;max-width:816px;margin:40px auto;padding:0 24px;line-height:1.6}",
    "table{border-collapse:collapse}td,th{border:1px solid #999;padding:6px 8px}img{max-width:100%}</style>",
    "</head>",
    `<body>${bodyHtml}</body>`,
    "</html>",
  ].join("\n");
}

export async function exportHtml(
  html: string,
  sourcePath: string,
  title: string,
  options: ExportOptions = {},
): Promise<string> {
  const body = await embedWorkspaceImages(html, options.workspaceDir, true);
  const target = replaceExtension(sourcePath, "html");
  await CoreApi.writeTextFile(target, htmlPage(title, body));
  return target;
}

type DocxWriter = (html: string, header: string | null, options: Record<string, unknown>) => Promise<unknown>;
let writer: Promise<DocxWriter> | null = null;

// The package's main part with each table's grid set to its columns' widths.
async function withTableGrids(out: Blob | ArrayBuffer | Uint8Array, columns: number[][]): Promise<Blob | ArrayBuffer | Uint8Array> {
  if (!columns.some((c) => c.length > 0)) return out;
  const { default: JSZip } = await import("jszip");
  const zip = await JSZip.loadAsync(out);
  const part = zip.file("word/document.xml");
  if (!part) return out;
  zip.file("word/document.xml", setTableGrids(await part.async("string"), columns));
  return zip.generateAsync({ type: "uint8array", compression: "DEFLATE" });
}

// The writer is large: it is fetched the first time a document is exported.
// Its page build still names Node's `global` and `Buffer` (the latter when
// it embeds a picture), so both are provided before it runs.
function docxWriter(): Promise<DocxWriter> {
  writer ??= Promise.all([import("@turbodocx/html-to-docx/dist/html-to-docx.browser.esm.js"), import("buffer")]).then(
    ([m, b]) => {
      const g = globalThis as { global?: unknown; Buffer?: unknown };
      g.global ??= globalThis;
      g.Buffer ??= b.Buffer;
      return m.default as DocxWriter;
    },
  );
  writer.catch(() => (writer = null));
  return writer;
}

export async function exportDocx(html: string, sourcePath: string, options: ExportOptions = {}): Promise<string> {
  // A Word file cannot load pictures by address: embed the workspace's and
  // leave the others out.
  const { html: body, columns } = fitTablesToPage(await embedWorkspaceImages(html, options.workspaceDir, false));
  const page = `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>${body}</body></html>`;
  const toDocx = await docxWriter();
  const out = await toDocx(page, null, { table: { row: { cantSplit: true } }, footer: false, pageNumber: false });
  const b64 = await blobToBase64(await withTableGrids(out as Blob | ArrayBuffer | Uint8Array, columns));
  const target = replaceExtension(sourcePath, "docx");
  await CoreApi.writeFileBase64(target, b64);
  return target;
}
