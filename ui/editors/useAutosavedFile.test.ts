import { describe, expect, it } from "vitest";
import { keepUnchanged } from "./useAutosavedFile";

describe("keepUnchanged", () => {
  const deck = () => ({
    kind: "tallyleaf/slides",
    slides: [
      { id: "a", elements: [{ id: "t", x: 1, html: "<p>A</p>" }] },
      { id: "b", elements: [{ id: "u", x: 2 }] },
    ],
  });

  it("keeps every part a change did not touch, and only those", () => {
    const prev = deck();
    const next = deck();
    next.slides[1].elements[0].x = 3;
    const out = keepUnchanged(prev, next);
    expect(out).toEqual(next);
    expect(out).not.toBe(prev);
    expect(out.slides[0]).toBe(prev.slides[0]);
    expect(out.slides[1]).not.toBe(prev.slides[1]);
    expect(out.slides[1].elements[0]).not.toBe(prev.slides[1].elements[0]);
  });

  type Deck = ReturnType<typeof deck> & Record<string, unknown>;
  it.each<[string, (d: Deck) => unknown, boolean]>([
    ["nothing changed", () => {}, true],
    ["a slide added", (d) => d.slides.push({ id: "c", elements: [] }), false],
    ["a slide removed", (d) => d.slides.pop(), false],
    ["slides swapped", (d) => d.slides.reverse(), false],
    ["a member added", (d) => (d.extra = 1), false],
    ["a value turned into null", (d) => ((d as Record<string, unknown>).kind = null), false],
  ])("%s", (_, change, same) => {
    const prev = deck();
    const next = deck() as Deck;
    change(next);
    const want = structuredClone(next);
    const out = keepUnchanged(prev, next);
    expect(out).toEqual(want);
    expect(out === prev).toBe(same);
  });
});
