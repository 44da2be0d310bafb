import { describe, expect, it } from "vitest";
import { packSheet, unpackSheet, type PackedSheet } from "./sheetPack";

const text = (rows: string[][], merges: PackedSheet["merges"] = []) => ({ name: "S", rows, merges, html: "", csv: "a,b" });

describe("packed sheets", () => {
  it("give back every row as it was, and each column's widest text within bounds", () => {
    const rows = [["a", "mid text", "x".repeat(90)], ["longer one", "", ""], ["b"], [], ["😀 two", "é"]];
    const sheet = unpackSheet(packSheet(text(rows)));
    expect(sheet.count).toBe(5);
    expect(rows.map((_, r) => sheet.row(r))).toEqual(rows);
    expect(sheet.row(5)).toEqual([]);
    expect(sheet.widths(3, 40)).toEqual([10, 8, 40]);
    expect([sheet.name, sheet.csv]).toEqual(["S", "a,b"]);
    expect(unpackSheet(packSheet(text([]))).count).toBe(0);
  });

  it("keep merges that start on a cell and drop the rest", () => {
    const merges = [
      { r: 0, c: 0, rows: 2, cols: 1 },
      { r: 0, c: 5, rows: 1, cols: 1 },
      { r: 9, c: 0, rows: 1, cols: 1 },
      { r: 1, c: 1, rows: 1e9, cols: -3 },
    ];
    expect(unpackSheet(packSheet(text([["a", "b"], ["", "c"]], merges))).merges).toEqual([
      { r: 0, c: 0, rows: 2, cols: 1 },
      { r: 1, c: 1, rows: 1000, cols: 1 },
    ]);
  });

  // What a worker that went wrong might send: refused, never read past.
  it.each([
    ["offsets that go back", (p: PackedSheet) => ({ ...p, ends: Uint32Array.of(3, 2, 4) })],
    ["offsets past the text", (p: PackedSheet) => ({ ...p, ends: Uint32Array.of(1, 2, 99) })],
    ["rows past the cells", (p: PackedSheet) => ({ ...p, rowEnds: Uint32Array.of(2, 7) })],
    ["offsets that are no typed array", (p: PackedSheet) => ({ ...p, ends: [1, 2, 3] as unknown as Uint32Array })],
  ])("refuse %s", (_what, spoil) => {
    const good = packSheet(text([["ab", "c"], ["d"]]));
    expect(() => unpackSheet(spoil(good))).toThrow("could not be read");
  });
});
