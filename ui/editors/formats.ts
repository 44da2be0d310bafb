// The editors' own file formats (tldoc, tlslides, tlgraph): what a new file
// holds, how files are read, written and named, and what an editor starts
// from when a file cannot be used.
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { normaliseDeck, normaliseDocTree, normaliseGraph } from "./normalise";

export type EditorExt = "tldoc" | "tlslides" | "tlgraph";

export const EDITOR_KINDS: Record<EditorExt, { kind: string; label: string; baseName: string }> = {
  tldoc: { kind: "tallyleaf/doc", label: "Document", baseName: "Document" },
  tlslides: { kind: "tallyleaf/slides", label: "Slideshow", baseName: "Slideshow" },
  tlgraph: { kind: "tallyleaf/graph", label: "Graph", baseName: "Graph" },
};

export function isEditorExt(ext: string | null | undefined): ext is EditorExt {
  return ext === "tldoc" || ext === "tlslides" || ext === "tlgraph";
}

// The rich-text engine's JSON node.
export interface DocNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: DocNode[];
  text?: string;
  marks?: Array<{ type: string; attrs?: Record<string, unknown> }>;
}

export interface DocumentFile {
  kind: string;
  v: number;
  doc: DocNode;
}

export interface SlideElementBase {
  id: string;
  type: "text" | "shape" | "image";
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface TextElement extends SlideElementBase {
  type: "text";
  html: string;
  fontSize?: number;
  color?: string;
  align?: "left" | "center" | "right";
}
export interface ShapeElement extends SlideElementBase {
  type: "shape";
  shape?: "rect" | "ellipse" | "line";
  fill?: string;
  stroke?: string;
}
export interface ImageElement extends SlideElementBase {
  type: "image";
  src: string;
}
export type SlideElement = TextElement | ShapeElement | ImageElement;

export interface Slide {
  id: string;
  background: string;
  elements: SlideElement[];
}

// A deck is written back as it was loaded, so unknown members ride along.
export interface DeckFile {
  kind?: unknown;
  v?: unknown;
  size?: unknown;
  slides: Slide[];
  [extra: string]: unknown;
}

export type ChartType = "bar" | "line" | "area" | "pie" | "doughnut" | "scatter";

export interface GraphFile {
  kind: string;
  v: number;
  mode: "data" | "math";
  data: { type: ChartType; rows: string[][] };
  math: {
    exprs: Array<{ text: string; color: string }>;
    window: { xmin: number; xmax: number; ymin: number; ymax: number };
    samples: number;
  };
  style: { title: string; xLabel: string; yLabel: string; legend: boolean; colors: string[] };
  [extra: string]: unknown;
}

// The fixed slide canvas, whatever a deck's `size` says.
export const SLIDE_W = 960;
export const SLIDE_H = 540;

// Blue, orange, aqua, yellow, magenta, green, violet, red.
export const seriesPalette: readonly string[] = Object.freeze([
  "#2f5fc4",
  "#d9601f",
  "#148a72",
  "#cf9200",
  "#b8447e",
  "#2c7326",
  "#5340a6",
  "#bc2016",
]);

function uuid(): string {
  return crypto.randomUUID();
}

export function newDocumentFile(): DocumentFile {
  return { kind: "tallyleaf/doc", v: 1, doc: { type: "doc", content: [{ type: "paragraph" }] } };
}

export function newSlide(): Slide {
  return { id: uuid(), background: "#ffffff", elements: [] };
}

export function newDeckFile(): DeckFile {
  const slide = newSlide();
  slide.elements.push({
    id: uuid(),
    type: "text",
    x: 80,
    y: 200,
    w: 800,
    h: 140,
    html: "<p>Click to edit the title</p>",
    align: "center",
    fontSize: 44,
  });
  return { kind: "tallyleaf/slides", v: 1, size: { w: SLIDE_W, h: SLIDE_H }, slides: [slide] };
}

export function newGraphFile(): GraphFile {
  return {
    kind: "tallyleaf/graph",
    v: 1,
    mode: "data",
    data: {
      type: "bar",
      rows: [
        ["", "Series 1"],
        ["A", "3"],
        ["B", "7"],
        ["C", "5"],
        ["D", "9"],
      ],
    },
    math: {
      exprs: [{ text: "x^2", color: "#2f5fc4" }],
      window: { xmin: -10, xmax: 10, ymin: -10, ymax: 10 },
      samples: 400,
    },
    style: { title: "", xLabel: "", yLabel: "", legend: true, colors: [...seriesPalette] },
  };
}

// What a new file of the kind holds, as written to disk.
export function newEditorFileText(ext: EditorExt): string {
  const value = ext === "tldoc" ? newDocumentFile() : ext === "tlslides" ? newDeckFile() : newGraphFile();
  return JSON.stringify(value, null, 2);
}

export async function readEditorFile(relPath: string): Promise<unknown> {
  const text = await CoreApi.readTextFile(relPath);
  return JSON.parse(text);
}

export async function writeEditorFile(relPath: string, value: unknown): Promise<void> {
  await CoreApi.writeTextFile(relPath, JSON.stringify(value, null, 2));
}

// Drops a final ".ext" (no dot or slash inside it) and appends the new one.
export function replaceExtension(path: string, ext: string): string {
  return path.replace(/\.[^./\\]+$/, "") + "." + ext;
}

export function fileBaseName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? path : path.slice(i + 1);
}

// ---- Loading -------------------------------------------------------------

// What an editor starts from. `unreadable` is set when the file held
// something that the first save would destroy without a trace (text that is
// not JSON, a file the core would not read, members the editor drops); the
// saver returned by `editorFileSaver` moves that original aside first.
export interface LoadedEditorFile<T> {
  value: T;
  fresh: boolean;
  unreadable: boolean;
}

type ReadOutcome =
  | { ok: true; value: unknown }
  // The text was there but not JSON, or reading failed for a reason other
  // than the file being absent.
  | { ok: false; keep: boolean };

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function isMissing(err: unknown): boolean {
  return /\(os error 2\)$/.test(errorText(err));
}

async function readOutcome(relPath: string): Promise<ReadOutcome> {
  let text: string;
  try {
    text = await CoreApi.readTextFile(relPath);
  } catch (e) {
    return { ok: false, keep: !isMissing(e) };
  }
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    // An empty file has nothing worth keeping.
    return { ok: false, keep: text.trim() !== "" };
  }
}

// Members other than these are the file's own content, lost when the editor
// starts from a new file instead.
function hasOtherMembers(obj: Record<string, unknown>, known: string[]): boolean {
  return Object.keys(obj).some((k) => !known.includes(k));
}

export async function loadDocumentFile(relPath: string): Promise<LoadedEditorFile<DocNode>> {
  const r = await readOutcome(relPath);
  if (r.ok && isObject(r.value)) {
    const doc = r.value.doc;
    // A `doc` the engine cannot take (not a tree rooted at "doc") would
    // break the editor; treat it as absent.
    if (isObject(doc) && doc.type === "doc") {
      const n = normaliseDocTree(doc as unknown as DocNode);
      return { value: n.value, fresh: false, unreadable: n.changed };
    }
    const drops = doc !== undefined || hasOtherMembers(r.value, ["kind", "v"]);
    return { value: newDocumentFile().doc, fresh: true, unreadable: drops };
  }
  return { value: newDocumentFile().doc, fresh: true, unreadable: r.ok ? r.value !== null : r.keep };
}

export async function loadDeckFile(relPath: string): Promise<LoadedEditorFile<DeckFile>> {
  const r = await readOutcome(relPath);
  if (r.ok && isObject(r.value)) {
    const slides = r.value.slides;
    if (Array.isArray(slides) && slides.length > 0) {
      const n = normaliseDeck(r.value as DeckFile);
      return { value: n.value, fresh: false, unreadable: n.changed };
    }
    const drops = hasOtherMembers(r.value, ["kind", "v", "size", "slides"]) || (slides !== undefined && !Array.isArray(slides));
    return { value: newDeckFile(), fresh: true, unreadable: drops };
  }
  return { value: newDeckFile(), fresh: true, unreadable: r.ok ? r.value !== null : r.keep };
}

export async function loadGraphFile(relPath: string): Promise<LoadedEditorFile<GraphFile>> {
  const r = await readOutcome(relPath);
  if (r.ok && isObject(r.value)) {
    // Each top-level member replaces the default whole; extra members stay.
    const value = { ...newGraphFile() } as GraphFile;
    for (const [k, v] of Object.entries(r.value)) (value as Record<string, unknown>)[k] = v;
    const n = normaliseGraph(value);
    return { value: n.value, fresh: false, unreadable: n.changed };
  }
  return { value: newGraphFile(), fresh: true, unreadable: r.ok ? r.value !== null : r.keep };
}

// ---- Keeping an unreadable original --------------------------------------

// Moves the file aside as "<name>.unreadable" (or "<name>.2.unreadable", …)
// so that a save over it destroys nothing. Answers the new name, or null when
// the file is gone and there is nothing to keep.
export async function keepUnreadableOriginal(relPath: string): Promise<string | null> {
  const name = fileBaseName(relPath);
  for (let n = 1; n < 100; n++) {
    const aside = n === 1 ? `${name}.unreadable` : `${name}.${n}.unreadable`;
    try {
      await CoreApi.renameEntry(relPath, aside);
      return aside;
    } catch (e) {
      if (isMissing(e)) return null;
      if (errorText(e) !== "a file with that name already exists") throw e;
    }
  }
  throw new Error(`could not keep the unreadable original of ${name}`);
}

// The one way an editor writes its file: before the first write over a file
// that could not be used, the original is moved aside; if that fails the
// write does not happen and the error reaches the caller.
export function editorFileSaver<T>(relPath: string, loaded: { unreadable: boolean }): (value: T) => Promise<void> {
  let pendingKeep = loaded.unreadable;
  return async (value: T) => {
    if (pendingKeep) {
      await keepUnreadableOriginal(relPath);
      pendingKeep = false;
    }
    await writeEditorFile(relPath, value);
  };
}
