import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installHandlers, textFileHandlers, type FakeCore } from "../../lib/fakeCore";
import type { WorkspaceEntry } from "../../lib/types";
import type { GraphFile } from "../formats";
import { cachedSampler, chartConfig, CUT_MARK } from "./ChartView";
import { compileEquation } from "./equations";
import { sampleEquation } from "./model";
import GraphEditor from "./GraphEditor";

const ROOT = "/home/sam/Tallyleaf";
const REL = "Labs/Growth.tlgraph";

function entry(rel: string): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: false, ext: "tlgraph", size: 1, modified: 0, children: null };
}

let core: FakeCore | null = null;
afterEach(() => {
  cleanup();
  core?.uninstall();
  core = null;
  vi.restoreAllMocks();
});

function workspace(files: Record<string, string>, picked: string[] | null = null) {
  core = installHandlers({
    ...textFileHandlers(files),
    "plugin:dialog_open": () => picked,
  });
}

async function open() {
  // jsdom draws nothing: the chart's own failure is logged and left alone.
  vi.spyOn(console, "error").mockImplementation(() => {});
  render(<GraphEditor entry={entry(REL)} workspaceDir={ROOT} onBack={() => {}} />);
  await waitFor(() => expect(document.querySelector("[data-testid=graph-canvas]")).toBeTruthy());
}

const saved = (files: Record<string, string>): GraphFile => JSON.parse(files[REL]);
const graphFile = (over: Partial<GraphFile>) => JSON.stringify({ kind: "tallyleaf/graph", v: 1, mode: "data", ...over });

describe("graph editor", () => {
  it("edits the table, loads a CSV from the workspace with quoted commas, and saves 600 ms later", async () => {
    const files: Record<string, string> = {
      [REL]: graphFile({ data: { type: "bar", rows: [["", "Mass"], ["Mon", "3"]] } }),
      "Labs/week.csv": 'day,"mass, g"\nTue,4\n"Wed, late",5\n',
    };
    workspace(files, [`${ROOT}/Labs/week.csv`]);
    await open();
    fireEvent.change(screen.getByLabelText("Row 2 column 2"), { target: { value: "3.5" } });
    fireEvent.click(screen.getByTitle("Add a row"));
    await waitFor(() => expect(saved(files).data.rows).toEqual([["", "Mass"], ["Mon", "3.5"], ["", ""]]), { timeout: 2000 });

    fireEvent.click(screen.getByRole("button", { name: /Load from CSV/ }));
    await waitFor(() => expect((screen.getByLabelText("Row 3 column 1") as HTMLInputElement).value).toBe("Wed, late"));
    await waitFor(() => expect(saved(files).data.rows).toEqual([["day", "mass, g"], ["Tue", "4"], ["Wed, late", "5"]]), { timeout: 2000 });
  });

  it("refuses a file of another kind, and says so", async () => {
    const files: Record<string, string> = { [REL]: graphFile({}) };
    workspace(files, [`${ROOT}/Labs/notes.txt`]);
    await open();
    fireEvent.click(screen.getByRole("button", { name: /Load from CSV/ }));
    await waitFor(() => expect(document.querySelector(".toast")?.textContent).toMatch(/Couldn't read CSV: choose a \.csv or \.tsv file/));
    // The dialog starts beside the graph.
    expect(core!.callsOf("plugin:dialog_open")[0].folder).toBe(`${ROOT}/Labs`);
  });

  it("offers to copy a CSV from outside the workspace next to the graph, then loads the copy", async () => {
    const files: Record<string, string> = { [REL]: graphFile({}) };
    const outside = "/home/sam/Downloads/hours.csv";
    workspace(files, [outside]);
    core!.handlers.import_paths = ({ relDest, paths }) => {
      expect(paths).toEqual([outside]);
      files[`${relDest}/hours.csv`] = "week,hours\n1,6\n";
      return ["hours.csv"];
    };
    await open();
    fireEvent.click(screen.getByRole("button", { name: /Load from CSV/ }));
    const dialog = await screen.findByRole("dialog", { name: "Copy “hours.csv” into your folder?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(core!.callsOf("import_paths")).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: /Load from CSV/ }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Copy and load" }));
    await waitFor(() => expect(saved(files).data.rows).toEqual([["week", "hours"], ["1", "6"]]), { timeout: 2000 });
    expect(core!.callsOf("import_paths")).toEqual([{ relDest: "Labs", paths: [outside] }]);
  });

  it("plots equations: typing in one field saves its text, and a broken one is kept as typed", async () => {
    const files: Record<string, string> = { [REL]: graphFile({ mode: "math", math: { exprs: [{ text: "x^2", color: "#2f5fc4" }], window: { xmin: -10, xmax: 10, ymin: -10, ymax: 10 }, samples: 400 } }) };
    workspace(files);
    await open();
    fireEvent.change(screen.getByLabelText("Equation 1"), { target: { value: "2x+" } });
    // The parser's own words under the field.
    expect(screen.getByLabelText("Equation 1").getAttribute("aria-invalid")).toBe("true");
    expect(document.querySelector(".graph-eq__problem")?.textContent).toMatch(/^Unexpected end of expression/);
    fireEvent.change(screen.getByLabelText("Equation 1"), { target: { value: "2x+" + "1" } });
    expect(document.querySelector(".graph-eq__problem")).toBeNull();
    fireEvent.change(screen.getByLabelText("Equation 1"), { target: { value: "eval(x)" } });
    expect(document.querySelector(".graph-eq__problem")?.textContent).toMatch(/^Only x, numbers/);
    fireEvent.change(screen.getByLabelText("Equation 1"), { target: { value: "2x+" } });
    fireEvent.click(screen.getByRole("button", { name: "Equation" }));
    await waitFor(() => expect(saved(files).math.exprs.map((e) => e.text)).toEqual(["2x+", "x"]), { timeout: 2000 });
    fireEvent.click(screen.getByRole("button", { name: "Data" }));
    await waitFor(() => expect(saved(files).mode).toBe("data"), { timeout: 2000 });
  });
});

describe("the chart's points", () => {
  it("are sampled again only for the equation whose text, window or sample count changed", () => {
    const calls: string[] = [];
    const eq = (name: string) => {
      const f = compileEquation(name)!;
      return (x: number) => (calls.push(name), f(x));
    };
    const a = eq("x");
    const b = eq("2*x");
    const win = { xmin: -1, xmax: 1 };
    const { sample, redraw } = cachedSampler();
    const draw = (eqs: Array<(x: number) => number>, w = win, n = 20) => {
      calls.length = 0;
      redraw();
      const out = eqs.map((e) => sample(e, w, n, Infinity));
      return { out, sampled: [...new Set(calls)] };
    };
    const first = draw([a, b]);
    expect(first.sampled).toEqual(["x", "2*x"]);
    expect(first.out[1]).toHaveLength(21);
    const c = eq("3*x");
    const second = draw([a, c]);
    expect(second.sampled).toEqual(["3*x"]);
    expect(second.out[0]).toBe(first.out[0]);
    expect(draw([a, c], { xmin: -2, xmax: 2 }).sampled).toEqual(["x", "3*x"]);
    expect(draw([a, c], { xmin: -2, xmax: 2 }, 40).sampled).toEqual(["x", "3*x"]);
    // b was dropped from the cache when a drawing went without it.
    expect(draw([b], { xmin: -2, xmax: 2 }, 40).sampled).toEqual(["2*x"]);
  });
});

describe("the redraw budget", () => {
  const graph = (texts: string[], legend = true) =>
    ({
      kind: "tallyleaf/graph",
      v: 1,
      mode: "math",
      data: { type: "bar", rows: [] },
      math: { exprs: texts.map((text) => ({ text, color: "#123456" })), window: { xmin: -10, xmax: 10, ymin: -10, ymax: 10 }, samples: 2000 },
      style: { title: "T", xLabel: "", yLabel: "", legend, colors: [] },
    }) as GraphFile;
  type Drawn = { data: { datasets: Array<{ label: string; data: unknown[] }> }; options: { plugins: { subtitle: { display: boolean; text: string } } } };

  it("marks the curves it cut short under the title; with no limit every point is drawn", () => {
    const texts = ["sin(x)", "x^2"];
    const compiled = texts.map((t) => compileEquation(t));
    // A budget already spent: the sampling stops at its first look at the clock.
    const cut = chartConfig(graph(texts, false), compiled, undefined, -1) as unknown as Drawn;
    expect(cut.data.datasets.map((d) => d.label)).toEqual(["sin(x)", "x^2"]);
    expect(cut.data.datasets[0].data.length).toBeLessThan(2001);
    expect(cut.options.plugins.subtitle).toEqual({ display: true, text: CUT_MARK });
    // Only the second cut: the mark names it.
    let calls = 0;
    const sampleSecondLate = (eq: (x: number) => number, win: { xmin: number; xmax: number }, n: number, deadline: number) =>
      sampleEquation(eq, win, n, ++calls === 2 ? -Infinity : deadline);
    const one = chartConfig(graph(texts), compiled, sampleSecondLate, Infinity) as unknown as Drawn;
    expect(one.data.datasets.map((d) => d.data.length)).toEqual([2001, 64]);
    expect(one.options.plugins.subtitle).toEqual({ display: true, text: `${CUT_MARK} (curve 2)` });

    const full = chartConfig(graph(texts), compiled, undefined, Infinity) as unknown as Drawn;
    expect(full.data.datasets.map((d) => [d.label, d.data.length])).toEqual([
      ["sin(x)", 2001],
      ["x^2", 2001],
    ]);
    expect(full.options.plugins.subtitle.display).toBe(false);
  });

  it("does not mark a curve that ends early for its own reasons", () => {
    // Failed evaluations and gaps leave fewer points without any cut.
    const cfg = chartConfig(graph(["sqrt(x)", "1/x"]), [compileEquation("sqrt(x)"), () => { throw new Error("no"); }], undefined, Infinity) as unknown as Drawn;
    expect(cfg.data.datasets.map((d) => d.label)).toEqual(["sqrt(x)", "1/x"]);
    expect(cfg.data.datasets[1].data).toEqual([]);
    expect(cfg.options.plugins.subtitle.display).toBe(false);
  });
});
