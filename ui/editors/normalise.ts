// What an editor shows of a file it loaded: every member of the three
// formats checked for its type and shape, a wrong one replaced by its
// default. Members the editor does not know ride along untouched. `changed`
// says that something was replaced, so the loader keeps the original aside
// before the first save writes the repaired value over it.
import {
  newDocumentFile,
  newGraphFile,
  newSlide,
  seriesPalette,
  type ChartType,
  type DeckFile,
  type DocNode,
  type GraphFile,
  type Slide,
  type SlideElement,
} from "./formats";

export interface Normalised<T> {
  value: T;
  changed: boolean;
}

type Obj = Record<string, unknown>;

function isObject(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// Far beyond any canvas or axis, yet small enough that layout and sums stay finite.
const COORD_LIMIT = 1e6;

// An absent member takes its default quietly (nothing of the file is lost);
// a present one of the wrong kind marks the value changed.
class Repair {
  changed = false;

  wrong(v: unknown): void {
    if (v !== undefined) this.changed = true;
  }

  string(v: unknown, fallback: string): string {
    if (typeof v === "string") return v;
    this.wrong(v);
    return fallback;
  }

  number(v: unknown, fallback: number, min = -COORD_LIMIT, max = COORD_LIMIT): number {
    if (typeof v !== "number" || !Number.isFinite(v)) {
      this.wrong(v);
      return fallback;
    }
    if (v < min || v > max) {
      this.changed = true;
      return Math.min(max, Math.max(min, v));
    }
    return v;
  }

  oneOf<T extends string>(v: unknown, allowed: readonly T[], fallback: T): T {
    if (allowed.includes(v as T)) return v as T;
    this.wrong(v);
    return fallback;
  }

  object(v: unknown): Obj | null {
    if (isObject(v)) return v;
    this.wrong(v);
    return null;
  }

  list(v: unknown): unknown[] | null {
    if (Array.isArray(v)) return v;
    this.wrong(v);
    return null;
  }

  // An optional member keeps its absence; a present one of the wrong kind is dropped.
  optional(target: Obj, key: string, ok: (v: unknown) => boolean): void {
    if (!(key in target)) return;
    if (ok(target[key])) return;
    delete target[key];
    this.changed = true;
  }
}

// ---- Deck ----------------------------------------------------------------

const ELEMENT_TYPES = ["text", "shape", "image"] as const;
const isString = (v: unknown) => typeof v === "string";

function element(r: Repair, raw: unknown): SlideElement | null {
  if (!isObject(raw) || !ELEMENT_TYPES.includes(raw.type as (typeof ELEMENT_TYPES)[number])) {
    r.changed = true;
    return null;
  }
  const el: Obj = { ...raw };
  el.id = r.string(raw.id, crypto.randomUUID());
  el.x = r.number(raw.x, 0);
  el.y = r.number(raw.y, 0);
  el.w = r.number(raw.w, 100, 0);
  el.h = r.number(raw.h, 100, 0);
  if (el.type === "text") {
    el.html = r.string(raw.html, "");
    r.optional(el, "fontSize", (v) => typeof v === "number" && Number.isFinite(v) && v > 0 && v <= 1000);
    r.optional(el, "color", isString);
    r.optional(el, "align", (v) => v === "left" || v === "center" || v === "right");
  } else if (el.type === "shape") {
    r.optional(el, "shape", (v) => v === "rect" || v === "ellipse" || v === "line");
    r.optional(el, "fill", isString);
    r.optional(el, "stroke", isString);
  } else {
    el.src = r.string(raw.src, "");
  }
  return el as unknown as SlideElement;
}

function slide(r: Repair, raw: unknown): Slide {
  const s = r.object(raw);
  if (!s) return newSlide();
  const out: Obj = { ...s };
  out.id = r.string(s.id, crypto.randomUUID());
  out.background = r.string(s.background, "#ffffff");
  const elements = r.list(s.elements) ?? [];
  out.elements = elements.map((e) => element(r, e)).filter((e): e is SlideElement => e !== null);
  return out as unknown as Slide;
}

// `deck.slides` is a non-empty array here (the loader starts a new deck otherwise).
export function normaliseDeck(deck: DeckFile): Normalised<DeckFile> {
  const r = new Repair();
  const value: DeckFile = { ...deck, slides: deck.slides.map((s) => slide(r, s)) };
  return { value, changed: r.changed };
}

// ---- Graph ---------------------------------------------------------------

const CHART_TYPES: readonly ChartType[] = ["bar", "line", "area", "pie", "doughnut", "scatter"];

function cell(r: Repair, v: unknown): string {
  if (typeof v === "string") return v;
  r.changed = true;
  return typeof v === "number" && Number.isFinite(v) ? String(v) : "";
}

// `graph` is the defaults overlaid by the file's top-level members.
export function normaliseGraph(graph: GraphFile): Normalised<GraphFile> {
  const r = new Repair();
  const d = newGraphFile();
  const value: GraphFile = { ...graph };
  value.mode = r.oneOf(graph.mode, ["data", "math"], "data");

  const data = r.object(graph.data) ?? d.data;
  value.data = {
    ...data,
    type: r.oneOf(data.type, CHART_TYPES, "bar"),
    rows: (r.list(data.rows) ?? d.data.rows).map((row: unknown) => (r.list(row) ?? []).map((c) => cell(r, c))),
  };

  const math = r.object(graph.math) ?? d.math;
  const exprs = r.list(math.exprs) ?? d.math.exprs;
  const win = r.object(math.window) ?? d.math.window;
  const window = {
    ...win,
    xmin: r.number(win.xmin, d.math.window.xmin),
    xmax: r.number(win.xmax, d.math.window.xmax),
    ymin: r.number(win.ymin, d.math.window.ymin),
    ymax: r.number(win.ymax, d.math.window.ymax),
  };
  value.math = {
    ...math,
    exprs: exprs
      .map((e: unknown, i: number) => {
        const o = r.object(e);
        if (!o) return null;
        return { ...o, text: r.string(o.text, ""), color: r.string(o.color, seriesPalette[i % seriesPalette.length]) };
      })
      .filter((e): e is { text: string; color: string } => e !== null),
    window,
    samples: r.number(math.samples, d.math.samples, 1, 100000),
  };

  const style = r.object(graph.style) ?? d.style;
  const colors = r.list(style.colors) ?? d.style.colors;
  value.style = {
    ...style,
    title: r.string(style.title, ""),
    xLabel: r.string(style.xLabel, ""),
    yLabel: r.string(style.yLabel, ""),
    legend: typeof style.legend === "boolean" ? style.legend : (r.wrong(style.legend), true),
    colors: colors.map((c: unknown, i: number) => r.string(c, seriesPalette[i % seriesPalette.length])),
  };
  return { value, changed: r.changed };
}

// ---- Document ------------------------------------------------------------

const isInt = (min: number, max: number) => (v: unknown) => Number.isInteger(v) && (v as number) >= min && (v as number) <= max;
// Attributes that are not text (or null); every other attribute of the
// engine is text or null, and a value of another kind would break drawing.
const ATTR_KINDS: Record<string, (v: unknown) => boolean> = {
  level: isInt(1, 6),
  start: isInt(-1e9, 1e9),
  colspan: isInt(1, 1000),
  rowspan: isInt(1, 1000),
  checked: (v) => typeof v === "boolean",
  colwidth: (v) => v === null || (Array.isArray(v) && v.every((n) => typeof n === "number" && Number.isFinite(n) && n >= 0 && n <= COORD_LIMIT)),
};
const isText = (v: unknown) => v === null || typeof v === "string";

// The attributes that have the engine's kind; the others take their defaults.
function attrs(r: Repair, raw: Obj): Obj {
  const out: Obj = {};
  for (const [k, v] of Object.entries(raw)) {
    if ((ATTR_KINDS[k] ?? isText)(v)) out[k] = v;
    else r.changed = true;
  }
  return out;
}

function docNode(r: Repair, raw: unknown): DocNode | null {
  if (!isObject(raw) || typeof raw.type !== "string") {
    r.changed = true;
    return null;
  }
  const node: Obj = { ...raw };
  r.optional(node, "attrs", isObject);
  if (isObject(node.attrs)) node.attrs = attrs(r, node.attrs);
  if (raw.type === "text" && (typeof raw.text !== "string" || raw.text === "")) {
    r.changed = true;
    return null;
  }
  if (raw.type !== "text") r.optional(node, "text", isString);
  if ("content" in node) {
    if (Array.isArray(node.content)) node.content = node.content.map((c) => docNode(r, c)).filter((c) => c !== null);
    else r.optional(node, "content", () => false);
  }
  if ("marks" in node) {
    if (Array.isArray(node.marks)) {
      node.marks = node.marks
        .filter((m) => {
          const ok = isObject(m) && typeof m.type === "string" && (m.attrs === undefined || isObject(m.attrs));
          if (!ok) r.changed = true;
          return ok;
        })
        .map((m: Obj) => (isObject(m.attrs) ? { ...m, attrs: attrs(r, m.attrs) } : m));
    } else r.optional(node, "marks", () => false);
  }
  return node as unknown as DocNode;
}

// `doc` is an object whose type is "doc" here.
export function normaliseDocTree(doc: DocNode): Normalised<DocNode> {
  const r = new Repair();
  const value = docNode(r, doc) as DocNode;
  if (!Array.isArray(value.content) || value.content.length === 0) {
    r.changed = true;
    value.content = newDocumentFile().doc.content;
  }
  return { value, changed: r.changed };
}

// The tree without nodes and marks the engine does not know (a file from a
// newer version, a hand edit), so the rest of the document still shows.
export function withKnownTypes(doc: DocNode, nodes: ReadonlySet<string>, marks: ReadonlySet<string>): Normalised<DocNode> {
  let changed = false;
  const walk = (n: DocNode): DocNode | null => {
    if (!nodes.has(n.type)) {
      changed = true;
      return null;
    }
    const out: DocNode = { ...n };
    if (n.content) out.content = n.content.map(walk).filter((c): c is DocNode => c !== null);
    if (n.marks) {
      out.marks = n.marks.filter((m) => marks.has(m.type));
      if (out.marks.length !== n.marks.length) changed = true;
    }
    return out;
  };
  return { value: walk(doc) ?? newDocumentFile().doc, changed };
}
