// A sheet's cells as they cross from the workbook worker to the page: all
// the text in one string and the cells' end offsets in typed arrays, so the
// page takes in a few objects rather than one per cell, and makes strings
// only for the rows it draws.
import type { SheetMerge, SheetText } from "./workbookParse";

export interface PackedSheet {
  name: string;
  text: string;
  // End offset in `text` of each cell, row by row.
  ends: Uint32Array;
  // Number of cells up to the end of each row.
  rowEnds: Uint32Array;
  merges: SheetMerge[];
  csv: string;
}

export function packSheet(s: SheetText): PackedSheet {
  const rowEnds = new Uint32Array(s.rows.length);
  let cells = 0;
  s.rows.forEach((row, r) => (rowEnds[r] = cells += row.length));
  const ends = new Uint32Array(cells);
  const parts: string[] = [];
  let at = 0;
  let k = 0;
  for (const row of s.rows)
    for (const cell of row) {
      parts.push(cell);
      ends[k++] = at += cell.length;
    }
  return { name: s.name, text: parts.join(""), ends, rowEnds, merges: s.merges, csv: s.csv };
}

// Rows of a sheet, read one at a time.
export interface SheetRows {
  readonly count: number;
  row(r: number): string[];
  // Each column's longest text, clamped to [min, max] characters.
  widths(min: number, max: number): number[];
}

export class Sheet implements SheetRows {
  readonly count: number;

  constructor(
    readonly name: string,
    private readonly text: string,
    private readonly ends: Uint32Array,
    private readonly rowEnds: Uint32Array,
    readonly merges: SheetMerge[],
    readonly csv: string,
  ) {
    this.count = rowEnds.length;
  }

  private first(r: number): number {
    return r > 0 ? this.rowEnds[r - 1] : 0;
  }

  row(r: number): string[] {
    if (r < 0 || r >= this.count) return [];
    const out: string[] = [];
    for (let k = this.first(r); k < this.rowEnds[r]; k++) out.push(this.text.slice(k > 0 ? this.ends[k - 1] : 0, this.ends[k]));
    return out;
  }

  widths(min: number, max: number): number[] {
    const widths: number[] = [];
    for (let r = 0; r < this.count; r++)
      for (let k = this.first(r), c = 0; k < this.rowEnds[r]; k++, c++) {
        const n = Math.min(max, Math.max(min, this.ends[k] - (k > 0 ? this.ends[k - 1] : 0)));
        if (!(widths[c] >= n)) widths[c] = n;
      }
    return widths;
  }
}

const toText = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const toCount = (v: unknown, max: number): number => Math.max(1, Math.min(max, Math.floor(Number(v)) || 1));

// Offsets that only grow and stay within `limit`.
function rising(a: unknown, limit: number): a is Uint32Array {
  if (!(a instanceof Uint32Array)) return false;
  for (let i = 0, last = 0; i < a.length; last = a[i++]) if (a[i] < last || a[i] > limit) return false;
  return true;
}

// Whatever the worker sends, only strings and small whole numbers come out;
// a sheet whose offsets do not fit its text is refused.
export function unpackSheet(p: PackedSheet): Sheet {
  const text = toText(p?.text);
  if (!rising(p?.ends, text.length) || !rising(p?.rowEnds, p.ends.length)) throw new Error("the spreadsheet could not be read");
  const rowLength = (r: number) => p.rowEnds[r] - (r > 0 ? p.rowEnds[r - 1] : 0);
  const merges = (Array.isArray(p?.merges) ? p.merges : [])
    .map((m) => ({
      r: Math.floor(Number(m?.r)),
      c: Math.floor(Number(m?.c)),
      rows: toCount(m?.rows, 1000),
      cols: toCount(m?.cols, 1000),
    }))
    .filter((m) => m.r >= 0 && m.r < p.rowEnds.length && m.c >= 0 && m.c < rowLength(m.r));
  return new Sheet(toText(p?.name), text, p.ends, p.rowEnds, merges, toText(p?.csv));
}
