// The drawn chart. The renderer's chart is kept and updated in place on
// every change (no animation); a change of chart kind makes a new one.
import { Chart, type ChartConfiguration, type ChartDataset, type Element, type Plugin } from "chart.js/auto";
import { clipArea, getDatasetClipArea, unclipArea } from "chart.js/helpers";
import { forwardRef, memo, useEffect, useImperativeHandle, useRef } from "react";
import type { GraphFile } from "../formats";
import type { Equation } from "./equations";
import { clampSamples, colorAt, dataChart, sampleEquation, seriesColors, wasCut } from "./model";

export interface ChartHandle {
  // The chart as drawn, as a PNG data URL; null when nothing is drawn.
  pngDataUrl: () => string | null;
}

// A runaway equation cannot hold a redraw longer than this.
const REDRAW_BUDGET_MS = 250;
// Said on the chart of a curve the budget cut short.
export const CUT_MARK = "fewer points: drawing took too long";

function titled(text: string | undefined) {
  return { display: !!text, text: text ?? "" };
}

type Points = Array<{ x: number; y: number }>;
type Sampler = (eq: Equation, win: { xmin: number; xmax: number }, samples: number, deadline: number) => Points;

// The points of each equation, kept while its text, the window and the
// sample count stay the same: a key in one equation's field resamples only
// that equation. `redraw` starts a drawing; what it did not ask for goes.
export function cachedSampler(): { sample: Sampler; redraw: () => void } {
  let kept = new Map<Equation, { key: string; points: Points }>();
  let used = new Map<Equation, { key: string; points: Points }>();
  return {
    redraw: () => {
      kept = used;
      used = new Map();
    },
    sample: (eq, win, samples, deadline) => {
      const key = `${win.xmin}|${win.xmax}|${samples}`;
      const hit = used.get(eq) ?? kept.get(eq);
      if (hit && hit.key === key) {
        used.set(eq, hit);
        return hit.points;
      }
      const points = sampleEquation(eq, win, samples, deadline);
      // Points cut short by the time limit are not kept.
      if (performance.now() <= deadline) used.set(eq, { key, points });
      return points;
    },
  };
}

// Math plots only (no visible points). A line whose points, colour and width,
// and the chart's area and axes, are as at its last placing keeps its placed
// points and its drawn image: a key in one equation's field places and
// strokes only that equation's 2,001 points; the other lines are copied from
// their own layer.
export function keepPlacedLines(): Plugin {
  const placed = new WeakMap<object, { data: unknown; key: string }>();
  const layers = new WeakMap<object, { canvas: HTMLCanvasElement; fresh: boolean }>();
  return {
    id: "keepPlacedLines",
    beforeDatasetUpdate(chart, args) {
      const { meta, index } = args;
      const ds = chart.data.datasets[index] as ChartDataset<"line"> | undefined;
      if (!ds || meta.type !== "line") return;
      const a = chart.chartArea;
      const x = chart.scales.x;
      const y = chart.scales.y;
      const key = [a?.left, a?.top, a?.right, a?.bottom, x?.min, x?.max, y?.min, y?.max, ds.borderColor, ds.borderWidth].join("|");
      const last = placed.get(meta);
      placed.set(meta, { data: ds.data, key });
      if (last && last.data === ds.data && last.key === key && meta.data.length === ds.data.length) return false;
      const layer = layers.get(meta);
      if (layer) layer.fresh = false;
    },
    beforeDatasetDraw(chart, args) {
      const { meta, index } = args;
      const line = meta.dataset as (Element & { draw: (ctx: CanvasRenderingContext2D, area: unknown, start: number, count: number) => void; updateControlPoints: (area: unknown, axis: string) => void }) | undefined;
      if (!line || meta.type !== "line") return;
      // A hovered point is drawn by the chart itself.
      if (chart.getActiveElements().some((e) => e.datasetIndex === index)) return;
      const w = chart.canvas.width;
      const h = chart.canvas.height;
      let layer = layers.get(meta);
      if (!layer || layer.canvas.width !== w || layer.canvas.height !== h) {
        const canvas = layer?.canvas ?? document.createElement("canvas");
        canvas.width = w;
        canvas.height = h;
        layer = { canvas, fresh: false };
        layers.set(meta, layer);
      }
      if (!layer.fresh) {
        const clip = getDatasetClipArea(chart, meta);
        const lctx = layer.canvas.getContext("2d");
        if (!lctx) return;
        lctx.setTransform(1, 0, 0, 1, 0, 0);
        lctx.clearRect(0, 0, w, h);
        const r = chart.currentDevicePixelRatio;
        lctx.setTransform(r, 0, 0, r, 0, 0);
        if (clip) clipArea(lctx, clip);
        // As the line controller draws it; its points have no radius.
        const c = meta.controller as unknown as { _drawStart?: number; _drawCount?: number };
        const start = c._drawStart || 0;
        line.updateControlPoints(chart.chartArea, meta.iScale?.axis ?? "x");
        line.draw(lctx, chart.chartArea, start, c._drawCount || meta.data.length - start);
        if (clip) unclipArea(lctx);
        layer.fresh = true;
      }
      const ctx = chart.ctx;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(layer.canvas, 0, 0);
      ctx.restore();
      return false;
    },
  };
}

export function chartConfig(
  graph: GraphFile,
  compiled: Array<Equation | null>,
  sample: Sampler = sampleEquation,
  budgetMs: number = REDRAW_BUDGET_MS,
): ChartConfiguration {
  const style = graph.style ?? { title: "", xLabel: "", yLabel: "", legend: true, colors: [] };
  const plugins = {
    legend: { display: !!style.legend },
    title: { display: !!style.title, text: style.title ?? "" },
    subtitle: { display: false, text: "" },
  };
  const colors = seriesColors(graph);
  if (graph.mode === "math") {
    const m = graph.math;
    const win = m?.window ?? { xmin: -10, xmax: 10, ymin: -10, ymax: 10 };
    const deadline = performance.now() + budgetMs;
    const exprs = Array.isArray(m?.exprs) ? m.exprs : [];
    const samples = clampSamples(Number(m?.samples));
    const cut: number[] = [];
    const datasets = exprs.map((e, i) => {
      const eq = compiled[i];
      const color = e?.color || colorAt(colors, i);
      const data = eq ? sample(eq, { xmin: Number(win.xmin), xmax: Number(win.xmax) }, samples, deadline) : [];
      if (wasCut(data)) cut.push(i + 1);
      return { label: String(e?.text ?? ""), data, color };
    });
    // Said under the title, where it shows whatever the legend does (off, or
    // clipped by a long equation); curves named by their place in the list.
    if (cut.length > 0) {
      const which = cut.length === datasets.length ? "" : ` (${cut.length === 1 ? "curve" : "curves"} ${cut.join(", ")})`;
      plugins.subtitle = { display: true, text: CUT_MARK + which };
    }
    return {
      type: "line",
      data: {
        datasets: datasets.map(({ label, data, color }) => {
          return {
            label,
            data,
            borderColor: color,
            backgroundColor: color,
            borderWidth: 2,
            pointRadius: 0,
            fill: false,
            spanGaps: false,
          };
        }),
      },
      options: {
        animation: false,
        maintainAspectRatio: false,
        // Points are objects already, in ascending x.
        parsing: false,
        normalized: true,
        plugins,
        scales: {
          x: { type: "linear", min: Number(win.xmin), max: Number(win.xmax), title: titled(style.xLabel) },
          y: { type: "linear", min: Number(win.ymin), max: Number(win.ymax), title: titled(style.yLabel) },
        },
      },
    };
  }
  const type = graph.data?.type ?? "bar";
  const { labels, series } = dataChart(graph);
  if (type === "pie" || type === "doughnut") {
    const s = series[0];
    return {
      type,
      data: { labels, datasets: [{ label: s.name, data: s.values, backgroundColor: s.sliceColors }] },
      // Every kind fills the chart's box; a pie centres itself in it.
      options: { animation: false, maintainAspectRatio: false, plugins },
    };
  }
  if (type === "scatter") {
    return {
      type: "scatter",
      data: {
        datasets: series.map((s) => ({
          label: s.name,
          data: s.points ?? [],
          borderColor: s.color,
          backgroundColor: s.color,
          pointRadius: 4,
          showLine: false,
        })),
      },
      options: {
        animation: false,
        maintainAspectRatio: false,
        plugins,
        scales: { x: { type: "linear", title: titled(style.xLabel) }, y: { type: "linear", title: titled(style.yLabel) } },
      },
    };
  }
  const area = type === "area";
  return {
    type: area ? "line" : type,
    data: {
      labels,
      datasets: series.map((s) => ({
        label: s.name,
        data: s.values,
        borderColor: s.color,
        backgroundColor: area ? s.color + "55" : s.color,
        fill: area,
        pointRadius: 3,
      })),
    },
    options: {
      animation: false,
      maintainAspectRatio: false,
      plugins,
      scales: { x: { type: "category", title: titled(style.xLabel) }, y: { type: "linear", title: titled(style.yLabel) } },
    },
  } as ChartConfiguration;
}

// The new data goes into the chart's own dataset objects: the chart keeps
// each dataset's state (its placed points, its layer) by that object, and a
// new object would have every line's 2,001 points built again on each key.
function keepDatasets(chart: Chart, data: ChartConfiguration["data"]) {
  const sets = chart.data.datasets as unknown as Array<Record<string, unknown>>;
  chart.data.labels = data.labels;
  data.datasets.forEach((d, i) => {
    const kept = sets[i];
    if (!kept) {
      sets.push(d as unknown as Record<string, unknown>);
      return;
    }
    for (const k of Object.keys(kept)) if (!(k in d)) delete kept[k];
    Object.assign(kept, d);
  });
  sets.length = data.datasets.length;
}

// The first series as the chart built it (not as the model asked): the
// controller, its element kind, how many it placed, and fill or hole.
function drawnFirstSeries(chart: Chart) {
  const meta = chart.getDatasetMeta(0);
  const first = meta.data[0] as unknown as { constructor: { id?: string } } | undefined;
  const line = meta.dataset as unknown as { options?: { fill?: unknown } } | undefined;
  const ring = meta.controller as unknown as { innerRadius?: number };
  return {
    type: meta.type,
    element: first?.constructor.id ?? null,
    count: meta.data.length,
    fill: !!line?.options?.fill,
    hole: (ring.innerRadius ?? 0) > 0,
  };
}

export const ChartView = memo(
  forwardRef<ChartHandle, { graph: GraphFile; compiled: Array<Equation | null>; budgetMs?: number }>(function ChartView(
    { graph, compiled, budgetMs = REDRAW_BUDGET_MS },
    ref,
  ) {
    const canvas = useRef<HTMLCanvasElement | null>(null);
    const chart = useRef<Chart | null>(null);
    const kind = useRef("");
    const optionsKey = useRef("");
    const sampler = useRef<ReturnType<typeof cachedSampler> | null>(null);
    sampler.current ??= cachedSampler();

    // What was last drawn, and whether a curve of it was cut short.
    const drawn = useRef<{ graph: GraphFile; compiled: Array<Equation | null>; cut: boolean } | null>(null);

    useImperativeHandle(ref, () => ({
      pngDataUrl: () => {
        const shown = chart.current;
        if (!shown) return null;
        const last = drawn.current;
        if (!last?.cut) return shown.toBase64Image("image/png", 1);
        // The picture has every point, however long they take.
        const full = chartConfig(last.graph, last.compiled, sampleEquation, Infinity);
        const off = document.createElement("canvas");
        off.width = shown.width;
        off.height = shown.height;
        const whole = new Chart(off, {
          ...full,
          options: { ...full.options, responsive: false, devicePixelRatio: shown.currentDevicePixelRatio },
        });
        try {
          return whole.toBase64Image("image/png", 1);
        } finally {
          whole.destroy();
        }
      },
    }));

    useEffect(() => {
      const el = canvas.current;
      if (!el) return;
      const points = sampler.current!;
      points.redraw();
      const cfg = chartConfig(graph, compiled, points.sample, budgetMs);
      const cut = (cfg.data.datasets as Array<{ data: object }>).map((d, i) => (wasCut(d.data) ? i : -1)).filter((i) => i >= 0);
      drawn.current = { graph, compiled, cut: cut.length > 0 };
      // The aspect ratio rule differs by mode, and chart kinds do not convert.
      const nextKind = `${graph.mode}:${cfg.type}`;
      try {
        if (chart.current && kind.current === nextKind) {
          keepDatasets(chart.current, cfg.data);
          // New options make the chart resolve every option again; a key in
          // an equation field leaves them as they were.
          const opts = JSON.stringify(cfg.options ?? {});
          if (opts !== optionsKey.current) chart.current.options = cfg.options ?? {};
          optionsKey.current = opts;
          chart.current.update("none");
        } else {
          chart.current?.destroy();
          chart.current = new Chart(el, { ...cfg, plugins: graph.mode === "math" ? [keepPlacedLines()] : [] });
          kind.current = nextKind;
          optionsKey.current = JSON.stringify(cfg.options ?? {});
        }
        // What is drawn, for the window tests: the kind, and per series the
        // points and the gaps.
        el.dataset.chartType = graph.mode === "math" ? "math" : String(graph.data?.type ?? "bar");
        const sets = cfg.data.datasets as Array<{ data: unknown[] }>;
        el.dataset.points = sets.map((d) => d.data.length).join(",");
        el.dataset.cut = cut.join(",");
        el.dataset.drawn = JSON.stringify(drawnFirstSeries(chart.current));
        el.dataset.gaps = sets
          .map((d) => d.data.filter((p) => typeof p === "object" && p !== null && Number.isNaN((p as { y: number }).y)).length)
          .join(",");
      } catch (e) {
        // A hand-edited file with odd values must not take the editor down.
        console.error("drawing the chart failed:", e);
      }
    }, [graph, compiled, budgetMs]);

    // A canvas hidden with its page and shown again can come back as a blank
    // frame in a painter without a GPU, though it still holds the drawing:
    // drawing it again when it comes into view brings the picture back.
    useEffect(() => {
      const el = canvas.current;
      if (!el || typeof IntersectionObserver === "undefined") return;
      let shown = true;
      const seen = new IntersectionObserver((entries) => {
        const now = entries.some((e) => e.isIntersecting);
        if (now && !shown) chart.current?.render();
        shown = now;
      });
      seen.observe(el);
      return () => seen.disconnect();
    }, []);

    useEffect(
      () => () => {
        chart.current?.destroy();
        chart.current = null;
      },
      [],
    );

    return <canvas ref={canvas} data-testid="graph-canvas" />;
  }),
);
