import { describe, expect, it } from "vitest";
import { packSheet, unpackSheet } from "../lib/readers/sheetPack";
import { rowWindow, windowCells } from "./sheetWindow";

describe("rowWindow", () => {
  it.each([
    // total, scrollTop, viewport, rowHeight, overscan, expected
    ["top of a long sheet", 8000, 0, 260, 26, 5, { start: 0, end: 16 }],
    ["scrolled into the middle", 8000, 2600, 260, 26, 5, { start: 95, end: 116 }],
    ["at the very end", 100, 2340, 260, 26, 5, { start: 84, end: 100 }],
    ["scrolled past the end of a shorter sheet", 50, 100000, 260, 26, 5, { start: 34, end: 50 }],
    ["fewer rows than fit", 3, 0, 800, 26, 5, { start: 0, end: 3 }],
    ["negative scroll from overscrolling", 8000, -40, 260, 26, 5, { start: 0, end: 16 }],
  ])("%s", (_, total, top, viewport, h, overscan, want) => {
    expect(rowWindow(total, top, viewport, h, overscan)).toEqual(want);
  });
});

describe("windowCells", () => {
  // Row 0: A spans two columns; rows 1-3: B spans three rows in column 0.
  const rows = [
    ["A", "", "x"],
    ["B", "1", "2"],
    ["", "3", "4"],
    ["", "5", "6"],
    ["z", "7", "<b>8</b>"],
  ];
  const merges = [
    { r: 0, c: 0, rows: 1, cols: 2 },
    { r: 1, c: 0, rows: 3, cols: 1 },
  ];
  const show = (start: number, end: number) =>
    windowCells(unpackSheet(packSheet({ name: "S", rows, merges, html: "", csv: "" })), merges, start, end).map((row) =>
      row.map((c) => (c.rowSpan > 1 || c.colSpan > 1 ? `${c.text}[${c.rowSpan}x${c.colSpan}]` : c.text)),
    );

  it.each([
    ["the whole sheet", 0, 5, [["A[1x2]", "x"], ["B[3x1]", "1", "2"], ["3", "4"], ["5", "6"], ["z", "7", "<b>8</b>"]]],
    ["a merge cut at the window's end", 0, 2, [["A[1x2]", "x"], ["B", "1", "2"]]],
    ["a merge that starts above the window", 2, 5, [["B[2x1]", "3", "4"], ["5", "6"], ["z", "7", "<b>8</b>"]]],
    ["past the last row", 4, 9, [["z", "7", "<b>8</b>"]]],
  ])("%s", (_, start, end, want) => {
    expect(show(start as number, end as number)).toEqual(want);
  });
});
