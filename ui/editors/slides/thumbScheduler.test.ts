import { describe, expect, it } from "vitest";
import { ThumbScheduler } from "./thumbScheduler";

// The page's side of it: the strip's observer reports what we say comes
// near or leaves, and animation frames run when the test says so.
function strip(perFrame: number) {
  const frames: Array<() => void> = [];
  let report: (entries: Array<{ target: Element; isIntersecting: boolean }>) => void = () => {};
  const observed = new Set<Element>();
  class Observer {
    constructor(cb: typeof report) {
      report = cb;
    }
    observe(el: Element) {
      observed.add(el);
    }
    unobserve(el: Element) {
      observed.delete(el);
    }
    disconnect() {
      observed.clear();
    }
  }
  const drawn: string[] = [];
  let batches = 0;
  const s = new ThumbScheduler(null, {
    perFrame,
    frame: (run) => frames.push(run),
    batch: (draws) => {
      batches++;
      draws();
    },
    observer: Observer as unknown as typeof IntersectionObserver,
  });
  const thumbs = Array.from({ length: 10 }, (_, i) => {
    const el = document.createElement("div");
    el.id = `t${i}`;
    const undo = s.watch(el, () => drawn.push(el.id));
    return { el, undo };
  });
  const near = (ids: number[], on = true) => report(ids.map((i) => ({ target: thumbs[i].el, isIntersecting: on })));
  const frame = () => {
    const now = frames.splice(0);
    now.forEach((run) => run());
    return now.length;
  };
  return { s, thumbs, near, frame, drawn, observed, frames, batches: () => batches };
}

describe("thumbnail scheduler", () => {
  it("draws what comes near a few per frame, in the order it came, until all are drawn", () => {
    const t = strip(3);
    expect(t.drawn).toEqual([]);
    t.near([0, 1, 2, 3, 4, 5, 6]);
    expect(t.drawn).toEqual([]);
    // One frame asked for, however many reports arrive before it.
    t.near([7]);
    expect(t.frames).toHaveLength(1);
    t.frame();
    expect(t.drawn).toEqual(["t0", "t1", "t2"]);
    expect(t.batches()).toBe(1);
    t.frame();
    t.frame();
    expect(t.drawn).toEqual(["t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"]);
    // Nothing left: no more frames asked for, and drawn ones are no longer watched.
    expect(t.frame()).toBe(0);
    expect([...t.observed].map((e) => e.id)).toEqual(["t8", "t9"]);
    // A drawn thumbnail coming near again is not drawn twice.
    t.near([0, 8]);
    t.frame();
    expect(t.drawn.slice(8)).toEqual(["t8"]);
  });

  it("skips one that left the view before its turn and draws it when it comes back", () => {
    const t = strip(2);
    t.near([0, 1, 2, 3]);
    t.near([2], false);
    t.frame();
    t.frame();
    expect(t.drawn).toEqual(["t0", "t1", "t3"]);
    expect(t.frame()).toBe(0);
    t.near([2]);
    t.frame();
    expect(t.drawn).toEqual(["t0", "t1", "t3", "t2"]);
  });

  it("draws nothing for a thumbnail gone from the strip or after the strip closed", () => {
    const t = strip(5);
    t.near([0, 1, 2]);
    t.thumbs[1].undo();
    t.frame();
    expect(t.drawn).toEqual(["t0", "t2"]);
    t.near([3, 4]);
    t.s.close();
    t.frame();
    expect(t.drawn).toEqual(["t0", "t2"]);
    expect(t.observed.size).toBe(0);
  });
});
