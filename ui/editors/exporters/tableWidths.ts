// Tables in a Word export: the editor's HTML gives a table only its least
// width (25 px a column), which a Word file would keep as the whole table's
// width. Each table takes the page's text width instead, its columns in
// proportion to their widths in the editor (equal where none was set).

// The Word writer's page: US Letter, 8.5 in less 1.25 in margins each side.
export const WORD_TEXT_WIDTH_PT = 432;

function span(v: string | null): number {
  const n = Number.parseInt(v ?? "", 10);
  return Number.isFinite(n) && n > 0 ? n : 1;
}

// Column widths as the editor set them (pixels), null where it set none.
function columnWidths(table: HTMLTableElement): Array<number | null> {
  const cols = [...table.querySelectorAll(":scope > colgroup > col")].map((c) => {
    const m = /(?:^|;)\s*width:\s*([\d.]+)px/.exec(c.getAttribute("style") ?? "");
    return m ? Number(m[1]) : null;
  });
  const first = table.rows[0];
  if (!first) return cols;
  const fromCells: Array<number | null> = [];
  for (const cell of [...first.cells]) {
    const given = (cell.getAttribute("colwidth") ?? "").split(",").map(Number);
    for (let i = 0; i < span(cell.getAttribute("colspan")); i++) fromCells.push(given[i] > 0 ? given[i] : null);
  }
  const n = Math.max(cols.length, fromCells.length);
  return Array.from({ length: n }, (_, i) => fromCells[i] ?? cols[i] ?? null);
}

export interface FittedTables {
  html: string;
  // Per table, in document order: its columns' widths in twentieths of a point.
  columns: number[][];
}

export function fitTablesToPage(bodyHtml: string, textWidthPt = WORD_TEXT_WIDTH_PT): FittedTables {
  const doc = new DOMParser().parseFromString(`<body>${bodyHtml}</body>`, "text/html");
  const tables = [...doc.querySelectorAll("table")];
  if (tables.length === 0) return { html: bodyHtml, columns: [] };
  const columns: number[][] = [];
  for (const table of tables) {
    const given = columnWidths(table);
    columns.push([]);
    if (given.length === 0) continue;
    const known = given.filter((w): w is number => w !== null);
    const fill = known.length ? known.reduce((a, b) => a + b, 0) / known.length : 1;
    const widths = given.map((w) => w ?? fill);
    const total = widths.reduce((a, b) => a + b, 0);
    const share = widths.map((w) => (w / total) * textWidthPt);
    columns[columns.length - 1] = share.map((pt) => Math.round(pt * 20));
    table.style.removeProperty("min-width");
    table.style.width = "100%";
    table.querySelectorAll(":scope > colgroup").forEach((g) => g.remove());
    // Which columns each cell covers, with cells spanning rows above taken.
    const taken: number[] = [];
    for (const row of [...table.rows]) {
      let col = 0;
      for (const cell of [...row.cells]) {
        while ((taken[col] ?? 0) > 0) col++;
        const cols = span(cell.getAttribute("colspan"));
        const rows = span(cell.getAttribute("rowspan"));
        let pt = 0;
        for (let i = col; i < col + cols; i++) {
          pt += share[i] ?? 0;
          taken[i] = Math.max(taken[i] ?? 0, rows);
        }
        if (pt > 0) cell.style.width = `${Math.round(pt * 10) / 10}pt`;
        cell.removeAttribute("colwidth");
        col += cols;
      }
      for (let i = 0; i < taken.length; i++) if (taken[i] > 0) taken[i]--;
    }
  }
  return { html: doc.body.innerHTML, columns };
}

const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The writer gives every table a grid of equal columns, and Word readers lay
// a table out by its grid: the grid takes the columns' widths.
export function setTableGrids(documentXml: string, columns: number[][]): string {
  const xml = new DOMParser().parseFromString(documentXml, "application/xml");
  if (xml.getElementsByTagName("parsererror").length) return documentXml;
  const tables = [...xml.getElementsByTagNameNS(W, "tbl")];
  let changed = false;
  tables.forEach((tbl, i) => {
    const want = columns[i];
    const grid = [...tbl.children].find((c) => c.localName === "tblGrid");
    const cols = grid ? [...grid.children].filter((c) => c.localName === "gridCol") : [];
    if (!want || want.length !== cols.length) return;
    cols.forEach((c, j) => c.setAttributeNS(W, "w:w", String(want[j])));
    changed = true;
  });
  if (!changed) return documentXml;
  // Word files carry the declaration; some serialisers write it, some leave it out.
  const declaration = /^\s*<\?xml[^>]*\?>/;
  const head = declaration.exec(documentXml)?.[0].trim() ?? "";
  return head + new XMLSerializer().serializeToString(xml).replace(declaration, "");
}
