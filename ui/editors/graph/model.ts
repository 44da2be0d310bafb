// What a graph draws: the series of a data table, the samples of the
// equations, and the table edits. Pure functions, shared by the editor and
// its tests.
import { parseDelimited } from "../../documents/viewerModel";
import { seriesPalette, type ChartType, type GraphFile } from "../formats";
import type { Equation } from "./equations";

export const CHART_TYPES: ChartType[] = ["bar", "line", "area", "pie", "doughnut", "scatter"];

export function seriesColors(graph: GraphFile): readonly string[] {
  const c = graph.style?.colors;
  return Array.isArray(c) && c.length > 0 ? c : seriesPalette;
}

export function colorAt(colors: readonly string[], i: number): string {
  return colors[i % colors.length];
}

// A cell's number: surrounding spaces ignored; empty, missing or not a
// number counts as 0.
export function cellValue(cell: string | undefined): number {
  const t = (cell ?? "").trim();
  if (t === "") return 0;
  const n = Number(t);
  return Number.isFinite(n) ? n : 0;
}

export interface DataSeries {
  name: string;
  // Bar, line, area, pie, doughnut: one value per category. Scatter: points.
  values: number[];
  points?: Array<{ x: number; y: number }>;
  color: string;
  // Pie and doughnut colour each slice.
  sliceColors?: string[];
}

export interface DataChart {
  labels: string[];
  series: DataSeries[];
}

export function dataChart(graph: GraphFile): DataChart {
  const rows = Array.isArray(graph.data?.rows) ? graph.data.rows : [];
  const header = rows[0] ?? [""];
  const body = rows.slice(1);
  const labels = body.map((r) => r[0] ?? "");
  const colors = seriesColors(graph);
  const type = graph.data?.type;
  if (type === "pie" || type === "doughnut") {
    return {
      labels,
      series: [
        {
          name: header.length > 1 ? header[1] : "Series 1",
          values: body.map((r) => cellValue(r[1])),
          color: colorAt(colors, 0),
          sliceColors: body.map((_, k) => colorAt(colors, k)),
        },
      ],
    };
  }
  const count = Math.max(1, header.length - 1);
  const series: DataSeries[] = [];
  for (let l = 0; l < count; l++) {
    const values = body.map((r) => cellValue(r[l + 1]));
    series.push({
      name: header.length > l + 1 ? header[l + 1] : `Series ${l + 1}`,
      values,
      points: type === "scatter" ? body.map((r, k) => ({ x: cellValue(r[0]), y: values[k] })) : undefined,
      color: colorAt(colors, l),
    });
  }
  return { labels, series };
}

export function clampSamples(samples: number): number {
  const n = Number.isFinite(samples) ? Math.round(samples) : 400;
  return Math.max(20, Math.min(2000, n));
}

// Point lists whose sampling the deadline stopped.
const cutShort = new WeakSet<object>();

// Whether these points were stopped by the deadline before the window's end.
export function wasCut(points: object): boolean {
  return cutShort.has(points);
}

// N + 1 samples over the window, both ends included. A non-finite value is
// kept as a gap (y NaN); a failed evaluation adds no point. `deadline` (a
// performance.now() time) stops the sampling of a runaway expression.
export function sampleEquation(
  eq: Equation,
  window: { xmin: number; xmax: number },
  samples: number,
  deadline = Infinity,
  now: () => number = () => performance.now(),
): Array<{ x: number; y: number }> {
  const n = clampSamples(samples);
  const { xmin, xmax } = window;
  const out: Array<{ x: number; y: number }> = [];
  for (let k = 0; k <= n; k++) {
    // Checking the clock every 64 samples keeps it cheap.
    if ((k & 63) === 0 && k > 0 && now() > deadline) {
      cutShort.add(out);
      break;
    }
    const x = xmin + ((xmax - xmin) * k) / n;
    let y: number;
    try {
      y = eq(x);
    } catch {
      continue;
    }
    out.push({ x, y: Number.isFinite(y) ? y : NaN });
  }
  return out;
}

// ---- The data table --------------------------------------------------------

export function tableColumns(rows: string[][]): number {
  return Math.max(2, ...rows.map((r) => r.length));
}

export function setCell(rows: string[][], r: number, c: number, text: string): string[][] {
  const cols = tableColumns(rows);
  return rows.map((row, i) => {
    if (i !== r) return row;
    const next = [...row];
    while (next.length < cols) next.push("");
    next[c] = text;
    return next;
  });
}

export function addRow(rows: string[][]): string[][] {
  return [...rows, Array.from({ length: tableColumns(rows) }, () => "")];
}

export function addColumn(rows: string[][]): string[][] {
  return rows.map((r) => [...r, ""]);
}

// The header and one data row always remain.
export function removeRow(rows: string[][]): string[][] {
  return rows.length > 2 ? rows.slice(0, -1) : rows;
}

// Removes column C − 1 from every row that reaches it; two columns remain.
export function removeColumn(rows: string[][]): string[][] {
  const cols = tableColumns(rows);
  if (cols <= 2) return rows;
  return rows.map((r) => (r.length >= cols ? r.slice(0, cols - 1) : r));
}

// ---- CSV loading ------------------------------------------------------------

// The chosen absolute path as a workspace path. A file outside the
// workspace is refused: stripping a folder from the middle of its path could
// name another file inside the workspace.
export function workspaceRelative(absPath: string, workspaceDir: string): string {
  const p = absPath.replace(/\\/g, "/");
  const root = workspaceDir.replace(/\\/g, "/").replace(/\/+$/, "") + "/";
  if (!p.startsWith(root)) throw new Error("the file is not inside the workspace folder");
  return p.slice(root.length).replace(/^\//, "");
}

// Rows of a CSV or TSV file: quotes as in RFC 4180, cells trimmed, blank
// lines dropped.
export function tableFromDelimited(text: string, path: string): string[][] {
  const sep = path.toLowerCase().endsWith(".tsv") ? "\t" : ",";
  return parseDelimited(text, sep)
    .map((r) => r.map((c) => c.trim()))
    .filter((r) => !(r.length === 1 && r[0] === ""));
}
