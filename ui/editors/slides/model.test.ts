import { describe, expect, it } from "vitest";
import { newDeckFile, newSlide, type DeckFile } from "../formats";
import {
  addSlide,
  clampMove,
  deleteSlide,
  duplicateSlide,
  moveSlide,
  newElement,
  presentationHint,
  presentationKey,
  resizeBox,
  restack,
  stageScale,
} from "./model";

function deckOf(n: number): DeckFile {
  const d = newDeckFile();
  d.slides = Array.from({ length: n }, () => {
    const s = newSlide();
    s.elements.push(newElement("text"), newElement("rect"));
    return s;
  });
  return d;
}

describe("slide strip", () => {
  it("duplicate on slide 2 of 3 inserts a copy with fresh ids at 3", () => {
    const d = deckOf(3);
    const orig = structuredClone(d.slides[1]);
    expect(duplicateSlide(d, 1)).toBe(2);
    expect(d.slides).toHaveLength(4);
    const copy = d.slides[2];
    expect(copy.id).not.toBe(orig.id);
    expect(copy.elements.map((e) => e.id)).not.toContain(orig.elements[0].id);
    expect(new Set(copy.elements.map((e) => e.id)).size).toBe(2);
    expect(copy.elements.map(({ id: _, ...rest }) => rest)).toEqual(orig.elements.map(({ id: _, ...rest }) => rest));
    expect(d.slides[1]).toEqual(orig);
  });

  it.each([
    ["up on the first", 0, -1, 0],
    ["down on the last", 2, 1, 2],
    ["down from the first", 0, 1, 1],
    ["up from the last", 2, -1, 1],
  ] as const)("moving %s", (_, from, by, to) => {
    const d = deckOf(3);
    const ids = d.slides.map((s) => s.id);
    expect(moveSlide(d, from, by)).toBe(to);
    expect(d.slides[to].id).toBe(ids[from]);
    expect(d.slides[from].id).toBe(ids[to]);
  });

  it.each([
    [3, 0, 0, 2],
    [3, 2, 1, 2],
    [1, 0, 0, 1],
  ])("deleting on %s slides at %s leaves %s current", (n, at, current, left) => {
    const d = deckOf(n);
    const next = d.slides[1]?.id;
    expect(deleteSlide(d, at)).toBe(current);
    expect(d.slides).toHaveLength(left);
    if (n === 3 && at === 0) expect(d.slides[0].id).toBe(next);
  });

  it("adds a blank slide after the current one", () => {
    const d = deckOf(2);
    expect(addSlide(d, 0)).toBe(1);
    expect(d.slides[1].elements).toEqual([]);
    expect(d.slides[1].background).toBe("#ffffff");
  });
});

describe("elements", () => {
  it("a new rectangle on top goes behind all with Send back", () => {
    const s = deckOf(1).slides[0];
    const r = newElement("rect");
    s.elements.push(r);
    restack(s, r.id, "back");
    expect(s.elements[0].id).toBe(r.id);
    restack(s, r.id, "front");
    expect(s.elements.at(-1)!.id).toBe(r.id);
  });

  it.each([
    [{ x: -50.4, y: 10.6, w: 100, h: 100 }, { x: 0, y: 11 }],
    [{ x: 900.2, y: 500, w: 100, h: 100 }, { x: 860, y: 440 }],
    [{ x: 12.5, y: 7.49, w: 100, h: 100 }, { x: 13, y: 7 }],
  ])("a drag to %j stops at %j", (box, at) => {
    expect(clampMove(box)).toEqual(at);
  });

  it("resizes within the canvas to whole pixels", () => {
    const b = { x: 100, y: 100, w: 200, h: 100 };
    expect(resizeBox(b, { right: true, bottom: true }, 10000, 10000)).toEqual({ x: 100, y: 100, w: 860, h: 440 });
    expect(resizeBox(b, { left: true, top: true }, -500, -500)).toEqual({ x: 0, y: 0, w: 300, h: 200 });
    expect(resizeBox(b, { left: true }, 1000, 0)).toEqual({ x: 292, y: 100, w: 8, h: 100 });
    expect(resizeBox(b, { right: true }, 0.6, 0)).toEqual({ x: 100, y: 100, w: 201, h: 100 });
  });
});

describe("presentation", () => {
  it.each([
    ["ArrowRight", 4, 4],
    [" ", 2, 3],
    ["ArrowRight", 0, 1],
    ["ArrowLeft", 0, 0],
    ["ArrowLeft", 3, 2],
    ["Escape", 2, "exit"],
    ["a", 2, null],
  ] as const)("%j on slide index %s of 5 gives %s", (key, at, next) => {
    expect(presentationKey(key, at, 5)).toBe(next);
  });

  it("hints the position", () => {
    expect(presentationHint(4, 5)).toBe("5 / 5 · ← → to move · Esc to exit");
  });

  it.each([
    [1040, 580, 1],
    [520, 310, 0.5],
    [100, 100, 0.15],
  ])("stage %s × %s scales by %s", (w, h, s) => {
    expect(stageScale(w, h)).toBeCloseTo(s);
  });
});
