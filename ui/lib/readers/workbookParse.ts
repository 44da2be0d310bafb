// Runs inside the workbook worker only: bytes in, strings out.
import { read, utils, type WorkSheet } from "xlsx";

// A merged area, from its top-left cell, in rows and columns of `rows`.
export interface SheetMerge {
  r: number;
  c: number;
  rows: number;
  cols: number;
}

export interface SheetText {
  name: string;
  // The cells' shown text, row by row; cells hidden under a merge are "".
  rows: string[][];
  merges: SheetMerge[];
  // One <table> per sheet, built here from the same text (the reader's own
  // HTML output leaves attribute values unescaped). Left empty where the
  // caller draws from `rows`.
  html: string;
  csv: string;
}

// Spans beyond this are clipped: a hostile file cannot make one cell huge.
const MAX_SPAN = 1000;

function escapeHtml(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function sheetCells(ws: WorkSheet): { rows: string[][]; merges: SheetMerge[] } {
  const ref = ws["!ref"];
  if (!ref) return { rows: [], merges: [] };
  const range = utils.decode_range(ref);
  const rows: string[][] = [];
  for (let r = range.s.r; r <= range.e.r; r++) {
    const row: string[] = [];
    for (let c = range.s.c; c <= range.e.c; c++) {
      const cell = ws[utils.encode_cell({ r, c })];
      row.push(cell ? (cell.w ?? (cell.v === undefined || cell.v === null ? "" : String(cell.v))) : "");
    }
    rows.push(row);
  }
  const merges: SheetMerge[] = [];
  for (const m of ws["!merges"] ?? []) {
    const r = m.s.r - range.s.r;
    const c = m.s.c - range.s.c;
    if (r < 0 || c < 0 || r >= rows.length || c >= (rows[0]?.length ?? 0)) continue;
    merges.push({ r, c, rows: Math.min(m.e.r - m.s.r + 1, MAX_SPAN), cols: Math.min(m.e.c - m.s.c + 1, MAX_SPAN) });
  }
  return { rows, merges };
}

function sheetHtml(rows: string[][], merges: SheetMerge[]): string {
  if (rows.length === 0) return "<table></table>";
  // Merged areas: the top-left cell spans, the rest are left out.
  const spans = new Map<string, SheetMerge>();
  const covered = new Set<string>();
  for (const m of merges) {
    spans.set(`${m.r},${m.c}`, m);
    for (let r = m.r; r < m.r + m.rows; r++)
      for (let c = m.c; c < m.c + m.cols; c++) if (r !== m.r || c !== m.c) covered.add(`${r},${c}`);
  }
  let out = "<table><tbody>";
  rows.forEach((row, r) => {
    out += "<tr>";
    row.forEach((text, c) => {
      if (covered.has(`${r},${c}`)) return;
      const span = spans.get(`${r},${c}`);
      const attrs = span ? `${span.rows > 1 ? ` rowspan="${span.rows}"` : ""}${span.cols > 1 ? ` colspan="${span.cols}"` : ""}` : "";
      out += `<td${attrs}>${escapeHtml(text)}</td>`;
    });
    out += "</tr>";
  });
  return out + "</tbody></table>";
}

export function parseWorkbook(bytes: ArrayBuffer, withHtml = true): SheetText[] {
  const wb = read(new Uint8Array(bytes), { type: "array", cellHTML: false, cellFormula: false, bookVBA: false });
  return wb.SheetNames.map((name) => {
    const ws = wb.Sheets[name];
    if (!ws) return { name: String(name), rows: [], merges: [], html: withHtml ? "<table></table>" : "", csv: "" };
    const { rows, merges } = sheetCells(ws);
    for (const m of merges)
      for (let r = m.r; r < m.r + m.rows && r < rows.length; r++)
        for (let c = m.c; c < m.c + m.cols && c < rows[r].length; c++) if (r !== m.r || c !== m.c) rows[r][c] = "";
    return {
      name: String(name),
      rows,
      merges,
      html: withHtml ? sheetHtml(rows, merges) : "",
      csv: utils.sheet_to_csv(ws),
    };
  });
}
