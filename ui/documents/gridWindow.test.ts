import { describe, expect, it } from "vitest";
import { gridWindow } from "./gridWindow";

describe("gridWindow", () => {
  // 1000 px wide: 8 columns of 116.25 px tiles, a row every 126.25 px.
  it.each([
    ["the top of the folder", 2000, 1000, 0, 900, { first: 0, last: 80, before: 0, after: 240 * 126.25 }],
    ["the band above the grid (folders over it)", 2000, 1000, -600, 900, { first: 0, last: 40, before: 0, after: 245 * 126.25 }],
    ["scrolled to the middle", 2000, 1000, 100 * 126.25, 900, { first: 98 * 8, last: 110 * 8, before: 98 * 126.25, after: 140 * 126.25 }],
    ["past the end", 2000, 1000, 1e6, 900, { first: 2000, last: 2000, before: 250 * 126.25, after: 0 }],
    ["a last row part full", 2005, 1000, 250 * 126.25, 300, { first: 248 * 8, last: 2005, before: 248 * 126.25, after: 0 }],
    ["narrower than one tile", 10, 50, 0, 900, { first: 0, last: 10, before: 0, after: 0 }],
  ])("%s", (_what, count, width, top, height, want) => {
    const got = gridWindow(count, width, top, height);
    expect({ ...got, before: Math.round(got.before * 100) / 100, after: Math.round(got.after * 100) / 100 }).toEqual({
      ...want,
      before: Math.round(want.before * 100) / 100,
      after: Math.round(want.after * 100) / 100,
    });
  });
});
