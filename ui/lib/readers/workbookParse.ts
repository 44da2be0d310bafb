// Runs inside the workbook worker only: bytes in, strings out.
import { read, utils, type WorkSheet } from "xlsx";

export interface SheetText {
  name: string;
  // One <table> per sheet, built here from the cells' shown text (the
  // reader's own HTML output leaves attribute values unescaped).
  html: string;
  csv: string;
}

function escapeHtml(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function sheetHtml(ws: WorkSheet): string {
  const ref = ws["!ref"];
  if (!ref) return "<table></table>";
  const range = utils.decode_range(ref);
  // Merged areas: the top-left cell spans, the rest are left out.
  const spans = new Map<string, { rows: number; cols: number }>();
  const covered = new Set<string>();
  for (const m of ws["!merges"] ?? []) {
    spans.set(`${m.s.r},${m.s.c}`, { rows: m.e.r - m.s.r + 1, cols: m.e.c - m.s.c + 1 });
    for (let r = m.s.r; r <= m.e.r; r++)
      for (let c = m.s.c; c <= m.e.c; c++) if (r !== m.s.r || c !== m.s.c) covered.add(`${r},${c}`);
  }
  let out = "<table><tbody>";
  for (let r = range.s.r; r <= range.e.r; r++) {
    out += "<tr>";
    for (let c = range.s.c; c <= range.e.c; c++) {
      if (covered.has(`${r},${c}`)) continue;
      const cell = ws[utils.encode_cell({ r, c })];
      const text = cell ? (cell.w ?? (cell.v === undefined || cell.v === null ? "" : String(cell.v))) : "";
      const span = spans.get(`${r},${c}`);
      const attrs = span ? `${span.rows > 1 ? ` rowspan="${span.rows}"` : ""}${span.cols > 1 ? ` colspan="${span.cols}"` : ""}` : "";
      out += `<td${attrs}>${escapeHtml(text)}</td>`;
    }
    out += "</tr>";
  }
  return out + "</tbody></table>";
}

export function parseWorkbook(bytes: ArrayBuffer): SheetText[] {
  const wb = read(new Uint8Array(bytes), { type: "array", cellHTML: false, cellFormula: false, bookVBA: false });
  return wb.SheetNames.map((name) => {
    const ws = wb.Sheets[name];
    if (!ws) return { name: String(name), html: "<table></table>", csv: "" };
    return { name: String(name), html: sheetHtml(ws), csv: utils.sheet_to_csv(ws) };
  });
}
