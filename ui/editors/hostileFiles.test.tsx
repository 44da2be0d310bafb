// Every member of the three editor formats, in turn, missing, null, of the
// wrong type, absurdly large or nested wrong: each editor still shows the
// file and takes an edit.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import type { ComponentType } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installHandlers, textFileHandlers, type FakeCore } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import DocumentEditor from "./document/DocumentEditor";
import GraphEditor from "./graph/GraphEditor";
import SlidesEditor from "./slides/SlidesEditor";

const HUGE = "__huge__";
type Json = null | boolean | number | string | Json[] | { [k: string]: Json };

// `1e999` parses as Infinity and `-1e999` as -Infinity: what a hand-edited
// file can hold that JSON.stringify never writes.
const VARIANTS: Array<[string, (v: Json) => Json | undefined]> = [
  ["missing", () => undefined],
  ["null", () => null],
  ["wrong type", (v) => (typeof v === "string" ? 7 : "x")],
  ["huge", () => HUGE],
  ["nested wrong", (v) => (Array.isArray(v) ? [null, "x", [{}]] : { a: [null] })],
];

type Path = Array<string | number>;

function paths(v: Json, at: Path = []): Path[] {
  const out: Path[] = at.length ? [at] : [];
  if (Array.isArray(v)) v.forEach((c, i) => out.push(...paths(c, [...at, i])));
  else if (v && typeof v === "object") for (const [k, c] of Object.entries(v)) out.push(...paths(c, [...at, k]));
  return out;
}

function mutated(sample: Json, path: Path, change: (v: Json) => Json | undefined): string {
  const copy = structuredClone(sample) as Record<string | number, Json>;
  let parent = copy;
  for (const k of path.slice(0, -1)) parent = parent[k] as Record<string | number, Json>;
  const key = path[path.length - 1];
  const next = change(parent[key]);
  if (next === undefined) {
    if (Array.isArray(parent)) parent.splice(key as number, 1);
    else delete parent[key];
  } else parent[key] = next;
  return JSON.stringify(copy).replaceAll(`"${HUGE}"`, path.length % 2 ? "1e999" : "-1e999");
}

function cases(sample: Json): Array<[string, string]> {
  return paths(sample).flatMap((p) => VARIANTS.map(([label, change]) => [`${p.join(".")} ${label}`, mutated(sample, p, change)] as [string, string]));
}

const DECK: Json = {
  kind: "tallyleaf/slides",
  v: 1,
  size: { w: 960, h: 540 },
  slides: [
    {
      id: "s1",
      background: "#ffffff",
      elements: [
        { id: "t", type: "text", x: 80, y: 200, w: 800, h: 140, html: "<p>Title</p>", fontSize: 44, color: "#131210", align: "center" },
        { id: "r", type: "shape", x: 10, y: 10, w: 100, h: 50, shape: "rect", fill: "#c9def7", stroke: "#131210" },
        { id: "i", type: "image", x: 300, y: 120, w: 360, h: 300, src: "Talks/cell.png" },
      ],
    },
  ],
};

const GRAPH: Json = {
  kind: "tallyleaf/graph",
  v: 1,
  mode: "data",
  data: { type: "line", rows: [["", "Mass"], ["Mon", "3"]] },
  math: { exprs: [{ text: "x^2", color: "#2f5fc4" }], window: { xmin: -10, xmax: 10, ymin: -10, ymax: 10 }, samples: 400 },
  style: { title: "Growth", xLabel: "day", yLabel: "g", legend: true, colors: ["#2f5fc4"] },
};
// The same graph drawn as equations, so the math section is read too.
const MATH_GRAPH: Json = { ...(GRAPH as Record<string, Json>), mode: "math" };

const DOC: Json = {
  kind: "tallyleaf/doc",
  v: 1,
  doc: {
    type: "doc",
    content: [
      { type: "heading", attrs: { level: 2, textAlign: null }, content: [{ type: "text", text: "Cells" }] },
      {
        type: "paragraph",
        content: [
          { type: "text", text: "Bold ", marks: [{ type: "bold" }] },
          { type: "text", text: "link", marks: [{ type: "link", attrs: { href: "https://example.org" } }] },
        ],
      },
      { type: "bulletList", content: [{ type: "listItem", content: [{ type: "paragraph", content: [{ type: "text", text: "one" }] }] }] },
    ],
  },
};

function entry(rel: string, ext: string): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: false, ext, size: 1, modified: 0, children: null };
}

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  globalThis.PointerEvent ??= class extends MouseEvent {} as unknown as typeof PointerEvent;
});

let core: FakeCore | null = null;
afterEach(() => {
  cleanup();
  core?.uninstall();
  core = null;
  vi.restoreAllMocks();
});

async function show(View: ComponentType<{ entry: WorkspaceEntry; workspaceDir: string; onBack: () => void }>, rel: string, ext: string, text: string) {
  const files: Record<string, string> = { [rel]: text };
  core = installHandlers({
    ...textFileHandlers(files),
    rename_entry: (a) => {
      const from = a.relPath as string;
      files[from.replace(/[^/]*$/, a.newName as string)] = files[from];
      delete files[from];
      return null;
    },
  });
  // jsdom draws no chart; the chart library's complaint is not the editor's fault.
  vi.spyOn(console, "error").mockImplementation(() => {});
  render(<View entry={entry(rel, ext)} workspaceDir="/home/sam/W" onBack={() => {}} />);
  await waitFor(() => expect(document.querySelector("[data-status]")?.getAttribute("data-status")).toBe("saved"));
  return files;
}

describe("editors open hostile files and take an edit", () => {
  it.each(cases(DECK))("deck: %s", async (_label, text) => {
    await show(SlidesEditor, "Talks/Cells.tlslides", "tlslides", text);
    await waitFor(() => expect(screen.getByTestId("slide-canvas")).toBeTruthy());
    const before = document.querySelectorAll("[data-testid=slide-canvas] .sl-shape, [data-testid=slide-canvas] svg").length;
    fireEvent.click(screen.getByRole("button", { name: "Rectangle" }));
    expect(document.querySelectorAll("[data-testid=slide-canvas] .sl-shape, [data-testid=slide-canvas] svg").length).toBeGreaterThan(before);
  });

  it.each([...cases(GRAPH), ...cases(MATH_GRAPH).filter(([l]) => l.startsWith("math")).map(([l, t]) => [`math ${l}`, t] as [string, string])])("graph: %s", async (_label, text) => {
    await show(GraphEditor, "Labs/Growth.tlgraph", "tlgraph", text);
    await waitFor(() => expect(document.querySelector("[data-testid=graph-canvas]")).toBeTruthy());
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Edited" } });
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Edited");
  });

  it.each(cases(DOC))("document: %s", async (_label, text) => {
    await show(DocumentEditor, "Notes/Essay.tldoc", "tldoc", text);
    const editor = (document.querySelector(".ProseMirror") as unknown as { editor: Editor }).editor;
    act(() => void editor.commands.insertContent("typed"));
    expect(editor.getText()).toContain("typed");
  });

  it("saves a repaired deck over the file only after keeping the original aside", async () => {
    const broken = JSON.stringify({ slides: [{ id: "s", background: "#ffffff" }, null], notes: "mine" });
    const files = await show(SlidesEditor, "Talks/Cells.tlslides", "tlslides", broken);
    fireEvent.click(screen.getByRole("button", { name: "Rectangle" }));
    await waitFor(() => expect(files["Talks/Cells.tlslides.unreadable"]).toBe(broken), { timeout: 3000 });
    const saved = JSON.parse(files["Talks/Cells.tlslides"]);
    expect(saved.notes).toBe("mine");
    expect(saved.slides).toHaveLength(2);
    expect(saved.slides[0].elements.map((e: { shape?: string }) => e.shape)).toEqual(["rect"]);
  });
});
