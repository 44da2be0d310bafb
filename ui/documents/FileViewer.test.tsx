import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installHandlers, type FakeCore, type Handler } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import * as pdfWorker from "pdfjs-dist/legacy/build/pdf.worker.mjs";
import { FileViewer } from "./FileViewer";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

function entry(name: string, size = 1): WorkspaceEntry {
  const dot = name.lastIndexOf(".");
  return { name, rel_path: `Notes/${name}`, is_dir: false, ext: dot > 0 ? name.slice(dot + 1) : "", size, modified: 0, children: null };
}

function show(name: string, handlers: Record<string, Handler> = {}, size = 1) {
  core = installHandlers(handlers);
  render(<FileViewer entry={entry(name, size)} workspaceDir="/home/sam/W" onBack={() => {}} />);
}

const body = () => document.querySelector(".docs-body")!;
const badge = () => screen.getByTestId("file-badge").textContent;

describe("FileViewer", () => {
  it.each([
    ["README", "File", "No in-app preview for this file yet.", "Open in the default app"],
    ["essay.doc", "Word", "No in-app preview for .doc yet.", "Open in the default app"],
    ["talk.mkv", "Video", "MKV video can't preview here — the format isn't supported by the app's player.", "Open in your video player"],
  ])("%s shows a note and a way out", (name, label, note, button) => {
    show(name);
    expect(badge()).toBe(label);
    expect(body().querySelector("p")!.textContent).toBe(note);
    expect(screen.getByRole("button", { name: button })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
  });

  it("shows HTML in a frame that runs no script, and PDF in a plain one", () => {
    show("page.html");
    const frame = body().querySelector("iframe")!;
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("src")).toBe("tallyleaf-asset://localhost/home/sam/W/Notes/page.html");
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
  });

  describe("with the web view's own PDF viewer", () => {
    // No Web Workers here: pdf.js's documented main-thread worker stands in.
    (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = pdfWorker;
    beforeEach(() => Object.defineProperty(navigator, "pdfViewerEnabled", { value: true, configurable: true }));
    afterEach(() => Reflect.deleteProperty(navigator, "pdfViewerEnabled"));

    it("shows a PDF in its plain frame", () => {
      show("notes.pdf", {}, 2 << 20);
      expect(body().querySelector("iframe")!.hasAttribute("sandbox")).toBe(false);
      expect(screen.queryByRole("group", { name: "PDF view" })).toBeNull();
    });

    it("opens a big PDF as pages, with that viewer a click away", () => {
      show("slides.pdf", {}, 50 << 20);
      expect(body().querySelector("iframe")).toBeNull();
      expect(screen.getByRole("button", { name: "Pages" }).getAttribute("aria-pressed")).toBe("true");
      fireEvent.click(screen.getByRole("button", { name: "Full viewer" }));
      expect(body().querySelector("iframe")!.getAttribute("src")).toBe("tallyleaf-asset://localhost/home/sam/W/Notes/slides.pdf");
    });
  });

  it("splits a CSV with quoted commas, doubled quotes and line breaks correctly", async () => {
    show("grades.csv", { read_text_file: () => 'name,note\r\n"Smith, Ann","said ""hi"""\n\n"two\nlines",x\n' });
    await waitFor(() => expect(body().querySelector("table")).not.toBeNull());
    const cells = [...body().querySelectorAll("tr")].map((r) => [...r.children].map((c) => c.textContent));
    expect(cells).toEqual([["name", "note"], ["Smith, Ann", 'said "hi"'], ["two\nlines", "x"]]);
  });

  it("renders Markdown sanitised first and shows it raw on request", async () => {
    const text = '# Plan\n\n<img src=x onerror="alert(1)"><script>alert(2)</script>[x](javascript:alert(3))';
    show("plan.markdown", { read_text_file: () => text });
    await waitFor(() => expect(body().querySelector("h1")?.textContent).toBe("Plan"));
    const html = body().innerHTML;
    expect(html).not.toMatch(/onerror|<script|javascript:/);
    fireEvent.click(screen.getByRole("button", { name: "Raw" }));
    expect(body().querySelector("pre")!.textContent).toBe(text);
  });

  it("shows a note's own pictures through the asset route and never loads remote ones", async () => {
    const text = "![diagram](img/cell%201.png) ![out](../../../etc/x.png) ![web](https://example.org/t.png)";
    show("plan.md", { read_text_file: () => text });
    await waitFor(() => expect(body().querySelectorAll("img")).toHaveLength(3));
    const [own, outside, remote] = [...body().querySelectorAll("img")];
    expect(own.getAttribute("src")).toBe("tallyleaf-asset://localhost/home/sam/W/Notes/img/cell%201.png");
    expect(outside.hasAttribute("src")).toBe(false);
    expect(remote.hasAttribute("src")).toBe(false);
    expect(remote.getAttribute("alt")).toBe("remote picture not loaded");
    expect(body().innerHTML).not.toContain("example.org");
  });

  it("numbers the lines of code", async () => {
    show("main.py", { read_text_file: () => "def f():\n    return 1\n" });
    await waitFor(() => expect(body().querySelector(".docs-code-text .hljs-keyword")).not.toBeNull());
    expect(body().querySelector(".docs-gutter")!.textContent).toBe("1\n2\n3\n");
  });

  // One unbroken word of a few megabytes keeps the page's layout busy for
  // minutes; such text is offered to another program instead.
  it.each([
    ["notes.md", "x".repeat(2_000_000)],
    ["log.txt", "ok ".repeat(10) + "y".repeat(40_000)],
    ["huge.txt", "word ".repeat(700_000)],
  ])("%s beyond the preview limits is too large to preview, with a way out", async (name, text) => {
    show(name, { read_text_file: () => text, "plugin:open_path": () => null });
    expect((await screen.findByText("This file is too large to preview.")).tagName).toBe("P");
    expect(body().querySelector(".docs-doc, .docs-code, pre")).toBeNull();
    expect(screen.queryByRole("button", { name: "Edit" })).toBeNull();
    const open = screen.getAllByRole("button", { name: "Open externally" });
    expect(open).toHaveLength(2);
    fireEvent.click(open[1]);
    await waitFor(() => expect(core!.callsOf("plugin:open_path")).toEqual([{ path: `/home/sam/W/Notes/${name}` }]));
  });

  it("shows a read failure as the error view", async () => {
    show("big.log", { read_text_file: () => { throw "file too large to preview (12 MB)"; } });
    expect((await screen.findByRole("alert")).textContent).toBe("Couldn't open this file: file too large to preview (12 MB)");
  });

  it("saves with Ctrl+S, and keeps the typing on screen when a save fails", async () => {
    let stored = "first";
    let failNext = true;
    show("todo.txt", {
      read_text_file: () => stored,
      write_text_file: ({ contents }) => {
        if (failNext) {
          failNext = false;
          throw "Permission denied (os error 13)";
        }
        stored = contents as string;
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    const area = screen.getByRole("textbox") as HTMLTextAreaElement;
    fireEvent.change(area, { target: { value: "first\nsecond" } });
    fireEvent.keyDown(area, { key: "s", ctrlKey: true });
    expect((await screen.findByRole("alert")).textContent).toBe("Couldn't save: Permission denied (os error 13)");
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("first\nsecond");
    expect(stored).toBe("first");

    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Saved ✓");
    expect(stored).toBe("first\nsecond");
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(body().querySelector(".docs-gutter")!.textContent).toBe("1\n2\n");
  });
});
