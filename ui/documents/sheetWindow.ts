// Which rows of a large sheet to draw: only those in view (plus a margin),
// so opening a long workbook lays out a few hundred cells, not all of them.
import type { SheetRows } from "../lib/readers/sheetPack";
import type { SheetMerge } from "../lib/readers/workbookParse";

// Sheets up to this many rows are drawn whole, with wrapped cell text.
export const WINDOW_FROM = 200;
// Row pitch of a windowed sheet before one has been measured.
export const ROW_HEIGHT = 26;
export const OVERSCAN = 30;

export interface SheetCell {
  c: number;
  text: string;
  rowSpan: number;
  colSpan: number;
}

// Rows [start, end) covering the viewport at scrollTop, with a margin each side.
export function rowWindow(
  total: number,
  scrollTop: number,
  viewport: number,
  rowHeight: number,
  overscan = OVERSCAN,
): { start: number; end: number } {
  const h = rowHeight > 0 ? rowHeight : ROW_HEIGHT;
  const first = Math.floor(Math.max(0, scrollTop) / h);
  const count = Math.ceil(Math.max(0, viewport) / h) + 1;
  const end = Math.min(total, first + count + overscan);
  // Scrolled past the end (a shorter sheet after a longer one): keep a full window.
  const start = Math.max(0, Math.min(first - overscan, end - count - overscan));
  return { start, end };
}

// The cells to draw for rows [start, end). A merged area that starts above
// the window is drawn from the window's first row, and no span reaches past
// its last row.
export function windowCells(sheet: SheetRows, merges: SheetMerge[], start: number, end: number): SheetCell[][] {
  const rows = new Map<number, string[]>();
  const rowAt = (r: number) => {
    let row = rows.get(r);
    if (!row) rows.set(r, (row = sheet.row(r)));
    return row;
  };
  const anchors = new Map<string, SheetCell>();
  const covered = new Set<string>();
  for (const m of merges) {
    const top = Math.max(m.r, start);
    const bottom = Math.min(m.r + m.rows, end);
    if (top >= bottom) continue;
    anchors.set(`${top},${m.c}`, { c: m.c, text: rowAt(m.r)[m.c] ?? "", rowSpan: bottom - top, colSpan: m.cols });
    for (let r = top; r < bottom; r++)
      for (let c = m.c; c < m.c + m.cols && c < rowAt(r).length; c++) if (r !== top || c !== m.c) covered.add(`${r},${c}`);
  }
  const out: SheetCell[][] = [];
  for (let r = start; r < end && r < sheet.count; r++) {
    const row = rowAt(r);
    const cells: SheetCell[] = [];
    for (let c = 0; c < row.length; c++) {
      if (covered.size && covered.has(`${r},${c}`)) continue;
      const anchor = anchors.size ? anchors.get(`${r},${c}`) : undefined;
      if (anchor) {
        const colSpan = Math.min(anchor.colSpan, row.length - c);
        cells.push({ ...anchor, colSpan });
      } else cells.push({ c, text: row[c], rowSpan: 1, colSpan: 1 });
    }
    out.push(cells);
  }
  return out;
}
