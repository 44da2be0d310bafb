import { all, create } from "mathjs";
import { describe, expect, it } from "vitest";
import { newGraphFile, type GraphFile } from "../formats";
import { compileEquation } from "./equations";
import {
  cellValue,
  dataChart,
  removeColumn,
  removeRow,
  sampleEquation,
  setCell,
  tableFromDelimited,
  workspaceRelative,
} from "./model";

const W = { xmin: -10, xmax: 10 };

function graph(patch: Partial<GraphFile["data"]>): GraphFile {
  const g = newGraphFile();
  g.data = { ...g.data, ...patch };
  return g;
}

describe("sampling equations", () => {
  it.each([
    [5, 21],
    [400, 401],
    [100000, 2001],
    [Number.NaN, 401],
  ])("samples %s give %s points", (samples, points) => {
    expect(sampleEquation(compileEquation("x")!, W, samples)).toHaveLength(points);
  });

  it("includes both window ends and breaks 1/x at 0", () => {
    const pts = sampleEquation(compileEquation("1/x")!, W, 400);
    expect(pts[0]).toEqual({ x: -10, y: -0.1 });
    expect(pts[400].x).toBe(10);
    const mid = pts[200];
    expect(mid.x).toBe(0);
    expect(mid.y).toBeNaN();
    expect(pts.filter((p) => Number.isNaN(p.y))).toHaveLength(1);
  });

  it.each(["2x+", "", "foo(x)", "y", 'import({a: 1})', 'createUnit("x")', "evaluate(\"1\")", "1:1e9", "a = 3", "[1,2]", "x.constructor", '"s"', "sum(1:100000000)"])(
    "refuses %j",
    (text) => {
      expect(compileEquation(text)).toBeNull();
    },
  );

  it.each([
    ["2x", 3, 6],
    ["3(x+1)", 1, 6],
    ["-x^2", 2, -4],
    ["log(x, 2)", 8, 3],
    ["log(e)", 5, 1],
    ["sin(pi/2) + abs(x) + max(1, x) + mod(x, 3) + factorial(x) + floor(cbrt(x))", 4, 1 + 4 + 4 + 1 + 24 + 1],
  ])("evaluates %s at %s", (text, x, y) => {
    expect(compileEquation(text)!(x)).toBeCloseTo(y);
  });

  // The closures must give exactly what the evaluator's own compiled form
  // gives, gaps and complex intermediates included.
  it("agrees exactly with the evaluator", () => {
    const reference = create(all, { number: "number" });
    const texts = [
      "sin(x)", "x^2/10", "cos(2x)*3", "1/x", "sqrt(abs(x))+1+1", "-x^2", "3(x+1)", "x!", "log(x, 2)", "log(-x)",
      "sqrt(x)", "sqrt(x)^2", "abs(sqrt(x))", "nthRoot(x, 3)", "max(1, x, 2)", "min(x)", "hypot(x, 3, 4)", "mod(x, 3)",
      "atan2(x, 2)", "factorial(x)", "gamma(x)", "round(x)", "sign(x) * e^x", "pi + tau + phi + PI + E", "x^0.5 + 1",
      "+x - -x", "tan(x) / sec(x)", "asin(x)", "acosh(x)", "cbrt(x) + square(x) + cube(x)", "log1p(x) + expm1(x)",
    ];
    const xs = [-10, -3.5, -1, -0.25, 0, 0.25, 1, 2, 3, 7.75, 10];
    for (const text of texts) {
      const code = reference.parse(text).compile();
      const eq = compileEquation(text)!;
      for (const x of xs) {
        let want: number;
        try {
          const r = code.evaluate({ x }) as unknown;
          want = typeof r === "number" ? r : NaN;
        } catch {
          expect(() => eq(x), `${text} at ${x}`).toThrow();
          continue;
        }
        expect(eq(x), `${text} at ${x}`).toBe(want);
      }
    }
  });

  // The evaluator is built from a chosen set of functions: each allowed name
  // must be in it and give the full library's result.
  it("has every allowed function and operator, as the full library computes them", () => {
    const reference = create(all, { number: "number" });
    const unary = [
      "sin", "cos", "tan", "sec", "csc", "cot", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh",
      "atanh", "sqrt", "cbrt", "abs", "exp", "expm1", "log", "log10", "log2", "log1p", "floor", "ceil", "round",
      "fix", "sign", "min", "max", "factorial", "gamma", "square", "cube",
    ].map((f) => `${f}(x)`);
    const binary = ["atan2", "nthRoot", "mod", "pow", "hypot", "log", "round"].map((f) => `${f}(x, 3)`);
    const operators = ["x + 2", "x - 2", "2x", "x / 4", "x ^ 3", "-x", "+x", "x % 3", "x!", "pi * PI * e * E * tau * phi"];
    for (const text of [...unary, ...binary, ...operators]) {
      const code = reference.parse(text).compile();
      const eq = compileEquation(text);
      expect(eq, text).not.toBeNull();
      for (const x of [-2.5, 0.5, 3]) {
        let want: number;
        try {
          const r = code.evaluate({ x }) as unknown;
          want = typeof r === "number" ? r : NaN;
        } catch {
          continue;
        }
        expect(eq!(x), `${text} at ${x}`).toBe(want);
      }
    }
  });

  it("leaves a gap where the result is not real", () => {
    const pts = sampleEquation(compileEquation("sqrt(x)")!, { xmin: -1, xmax: 1 }, 20);
    expect(pts[0].y).toBeNaN();
    expect(pts[20].y).toBe(1);
  });

  it("skips samples whose evaluation fails and stops at the deadline", () => {
    const failing = (x: number) => {
      if (x < 0) throw new Error("no");
      return x;
    };
    expect(sampleEquation(failing, W, 20).map((p) => p.x)).toEqual(Array.from({ length: 11 }, (_, k) => k));
    let t = 0;
    const pts = sampleEquation((x) => x, W, 2000, 100, () => (t += 60));
    expect(pts.length).toBeLessThan(2001);
    expect(pts.length).toBeGreaterThan(0);
  });
});

describe("data series", () => {
  it("the default graph is one series over A-D", () => {
    expect(dataChart(newGraphFile())).toEqual({
      labels: ["A", "B", "C", "D"],
      series: [{ name: "Series 1", values: [3, 7, 5, 9], points: undefined, color: "#2f5fc4" }],
    });
  });

  it.each([
    ["abc", 0],
    [" 4 ", 4],
    ["", 0],
    [undefined, 0],
    ["-2.5", -2.5],
  ])("cell %j counts as %s", (cell, n) => {
    expect(cellValue(cell)).toBe(n);
  });

  it("names series from the header, with defaults for a short header", () => {
    const c = dataChart(graph({ rows: [[""], ["A", "1", "2"]] }));
    expect(c.series.map((s) => s.name)).toEqual(["Series 1"]);
    const d = dataChart(graph({ rows: [["", "a", ""], ["A", "1", "2"]] }));
    expect(d.series.map((s) => s.name)).toEqual(["a", ""]);
    expect(dataChart(graph({ rows: [] }))).toEqual({
      labels: [],
      series: [{ name: "Series 1", values: [], points: undefined, color: "#2f5fc4" }],
    });
  });

  it("pie colours each slice and scatter uses cell 0 as x", () => {
    const rows = [["", "v"], ["a", "1"], ["b", "2"]];
    const g = graph({ type: "pie", rows });
    g.style.colors = ["#111111", "#222222"];
    expect(dataChart(g).series[0].sliceColors).toEqual(["#111111", "#222222"]);
    const s = dataChart(graph({ type: "scatter", rows: [["", "v"], ["1.5", "3"], ["x", "4"]] }));
    expect(s.series[0].points).toEqual([
      { x: 1.5, y: 3 },
      { x: 0, y: 4 },
    ]);
    // An empty colour list falls back to the palette; colours wrap around.
    const e = graph({ rows: [["", ...Array.from({ length: 9 }, (_, i) => `s${i}`)]] });
    e.style.colors = [];
    expect(dataChart(e).series[8].color).toBe("#2f5fc4");
  });
});

describe("the data table", () => {
  it("removing a column on ragged rows keeps the short row", () => {
    expect(removeColumn([["a", "b", "c"], ["d", "e"], ["f", "g", "h"]])).toEqual([["a", "b"], ["d", "e"], ["f", "g"]]);
  });

  it("keeps the header and one data row, and two columns", () => {
    const two = [["", "S"], ["A", "1"]];
    expect(removeRow(two)).toBe(two);
    expect(removeColumn(two)).toBe(two);
  });

  it("editing a cell first extends its row", () => {
    expect(setCell([["", "a", "b"], ["A"]], 1, 1, "5")).toEqual([["", "a", "b"], ["A", "5", ""]]);
  });
});

describe("loading CSV and TSV", () => {
  it.each([
    ["a.tsv", "x\t1\r\ny\t2\n\n  \n", [["x", "1"], ["y", "2"]]],
    ["a.csv", 'name, value\n"Smith, J", 4\n', [["name", "value"], ["Smith, J", "4"]]],
  ])("%s", (path, text, rows) => {
    expect(tableFromDelimited(text, path)).toEqual(rows);
  });

  it("accepts only files inside the workspace", () => {
    expect(workspaceRelative("/home/u/ws/Data/a.csv", "/home/u/ws")).toBe("Data/a.csv");
    expect(workspaceRelative("C:\\ws\\a.csv", "C:\\ws")).toBe("a.csv");
    expect(() => workspaceRelative("/tmp/home/u/ws/a.csv", "/home/u/ws")).toThrow(/not inside the workspace/);
    expect(() => workspaceRelative("/home/u/ws2/a.csv", "/home/u/ws")).toThrow();
  });
});
