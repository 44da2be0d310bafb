// Deck edits and the rules around the current slide, element placement and
// the presentation's keys. Pure functions, shared by the editor and tests.
import { newSlide, SLIDE_H, SLIDE_W, type DeckFile, type Slide, type SlideElement } from "../formats";

function uuid(): string {
  return crypto.randomUUID();
}

// The slide shown: the one at the index, or the last when it lies beyond.
export function shownIndex(deck: DeckFile, index: number): number {
  return Math.max(0, Math.min(index, deck.slides.length - 1));
}

export type NewElementKind = "text" | "rect" | "ellipse" | "line" | "image";

export function newElement(kind: NewElementKind, src = ""): SlideElement {
  const id = uuid();
  switch (kind) {
    case "text":
      return { id, type: "text", x: 120, y: 220, w: 720, h: 120, html: "<p>Text</p>", fontSize: 28, align: "left" };
    case "rect":
    case "ellipse":
      return { id, type: "shape", x: 360, y: 200, w: 240, h: 160, shape: kind, fill: "#c9def7", stroke: "#131210" };
    case "line":
      return { id, type: "shape", x: 360, y: 200, w: 240, h: 40, shape: "line", stroke: "#131210" };
    case "image":
      return { id, type: "image", x: 300, y: 120, w: 360, h: 300, src };
  }
}

// Each operation changes `deck` (a fresh copy) and answers the new current
// slide index.

export function addSlide(deck: DeckFile, current: number): number {
  deck.slides.splice(current + 1, 0, newSlide());
  return current + 1;
}

export function duplicateSlide(deck: DeckFile, current: number): number {
  const copy: Slide = structuredClone(deck.slides[current]);
  copy.id = uuid();
  copy.elements = (copy.elements ?? []).map((el) => ({ ...el, id: uuid() }));
  deck.slides.splice(current + 1, 0, copy);
  return current + 1;
}

export function moveSlide(deck: DeckFile, current: number, by: -1 | 1): number {
  const to = current + by;
  if (to < 0 || to >= deck.slides.length) return current;
  const s = deck.slides;
  [s[current], s[to]] = [s[to], s[current]];
  return to;
}

// The last slide stays.
export function deleteSlide(deck: DeckFile, current: number): number {
  if (deck.slides.length <= 1) return current;
  deck.slides.splice(current, 1);
  return Math.max(0, current - 1);
}

// Stacking: the list order is the drawing order.
export function restack(slide: Slide, id: string, to: "front" | "back") {
  const i = slide.elements.findIndex((e) => e.id === id);
  if (i < 0) return;
  const [el] = slide.elements.splice(i, 1);
  if (to === "front") slide.elements.push(el);
  else slide.elements.unshift(el);
}

// A box moved or resized with the mouse stays inside the canvas, in whole
// canvas pixels.
export function clampMove(box: { x: number; y: number; w: number; h: number }) {
  const x = Math.min(Math.max(0, box.x), Math.max(0, SLIDE_W - box.w));
  const y = Math.min(Math.max(0, box.y), Math.max(0, SLIDE_H - box.h));
  return { x: Math.round(x), y: Math.round(y) };
}

export type Edge = { left?: boolean; right?: boolean; top?: boolean; bottom?: boolean };

// The smallest box a mouse resize leaves.
export const MIN_SIZE = 8;

// Resizes from the given edges by a pointer movement (canvas pixels).
export function resizeBox(start: { x: number; y: number; w: number; h: number }, edge: Edge, dx: number, dy: number) {
  let { x, y, w, h } = start;
  if (edge.left) {
    const nx = Math.min(Math.max(0, x + dx), x + w - MIN_SIZE);
    w += x - nx;
    x = nx;
  }
  if (edge.right) w = Math.min(Math.max(MIN_SIZE, w + dx), SLIDE_W - x);
  if (edge.top) {
    const ny = Math.min(Math.max(0, y + dy), y + h - MIN_SIZE);
    h += y - ny;
    y = ny;
  }
  if (edge.bottom) h = Math.min(Math.max(MIN_SIZE, h + dy), SLIDE_H - y);
  return { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) };
}

// The presentation's keys: the next index, or "exit", or null for a key
// that does nothing. The presentation stops at both ends.
export function presentationKey(key: string, index: number, count: number): number | "exit" | null {
  if (key === "Escape") return "exit";
  if (key === "ArrowRight" || key === " " || key === "Spacebar") return Math.min(count - 1, index + 1);
  if (key === "ArrowLeft") return Math.max(0, index - 1);
  return null;
}

export function presentationHint(index: number, count: number): string {
  return `${index + 1} / ${count} · ← → to move · Esc to exit`;
}

// The stage's scale: the canvas fits the area with 20 px around it.
export function stageScale(areaW: number, areaH: number): number {
  const s = Math.min((areaW - 40) / SLIDE_W, (areaH - 40) / SLIDE_H);
  return Math.max(0.15, Math.min(1, s));
}
