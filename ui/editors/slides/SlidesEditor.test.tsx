import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { installHandlers, textFileHandlers, type FakeCore } from "../../lib/fakeCore";
import type { WorkspaceEntry } from "../../lib/types";
import type { DeckFile } from "../formats";
import SlidesEditor from "./SlidesEditor";

const ROOT = "/home/sam/Tallyleaf";
const REL = "Talks/Cells.tlslides";

function entry(rel: string): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: false, ext: "tlslides", size: 1, modified: 0, children: null };
}

const text = (id: string, html: string, x = 40) => ({ id, type: "text", x, y: 40, w: 300, h: 80, html, fontSize: 28 });
const deckFile = (...slides: Array<{ id: string; elements: unknown[] }>) =>
  JSON.stringify({ kind: "tallyleaf/slides", v: 1, size: { w: 960, h: 540 }, slides: slides.map((s) => ({ background: "#ffffff", ...s })) });

// What jsdom lacks: layout (so nothing to observe; the stage keeps its first
// scale) and pointer events.
beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  // Pointer events with their mouse fields (button, position).
  globalThis.PointerEvent ??= class extends MouseEvent {} as unknown as typeof PointerEvent;
});

let core: FakeCore | null = null;
afterEach(() => {
  cleanup();
  core?.uninstall();
  core = null;
});

function workspace(files: Record<string, string>) {
  const writes: string[] = [];
  core = installHandlers({
    ...textFileHandlers(files, (relPath) => writes.push(relPath)),
    rename_entry: (a) => {
      const from = a.relPath as string;
      const to = from.replace(/[^/]*$/, a.newName as string);
      files[to] = files[from];
      delete files[from];
      return null;
    },
  });
  return writes;
}

async function open(rel = REL) {
  render(<SlidesEditor entry={entry(rel)} workspaceDir={ROOT} onBack={() => {}} />);
  await waitFor(() => expect(screen.getByTestId("slide-canvas")).toBeTruthy());
}

const saved = (files: Record<string, string>): DeckFile => JSON.parse(files[REL]);
const status = () => document.querySelector(".ed-status")?.getAttribute("data-status");
const canvasTexts = () => [...document.querySelectorAll("[data-testid=slide-canvas] .sl-text")].map((e) => e.textContent);
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("slides editor", () => {
  it("duplicates with fresh ids, moves and deletes slides, and saves the deck 600 ms later", async () => {
    const files = { [REL]: deckFile({ id: "s1", elements: [text("a", "<p>One</p>")] }, { id: "s2", elements: [text("b", "<p>Two</p>")] }) };
    workspace(files);
    await open();
    expect(screen.getAllByRole("button", { name: /^Slide \d$/ })).toHaveLength(2);
    expect(canvasTexts()).toEqual(["One"]);

    click("Duplicate");
    expect(screen.getAllByRole("button", { name: /^Slide \d$/ })).toHaveLength(3);
    // The copy is shown, right after the original.
    expect(screen.getByRole("button", { name: "Slide 2" }).getAttribute("aria-current")).toBe("true");
    expect(canvasTexts()).toEqual(["One"]);
    await waitFor(() => expect(status()).toBe("saved"), { timeout: 2000 });
    let deck = saved(files);
    expect(deck.slides.map((s) => (s.elements[0] as { html?: string }).html)).toEqual(["<p>One</p>", "<p>One</p>", "<p>Two</p>"]);
    expect(deck.slides[1].id).not.toBe("s1");
    expect(deck.slides[1].elements[0].id).not.toBe("a");

    fireEvent.click(screen.getByTitle("Move down"));
    expect(screen.getByRole("button", { name: "Slide 3" }).getAttribute("aria-current")).toBe("true");
    click("Delete slide");
    // The slide before the deleted one becomes current.
    expect(screen.getByRole("button", { name: "Slide 2" }).getAttribute("aria-current")).toBe("true");
    expect(canvasTexts()).toEqual(["Two"]);
    await waitFor(() => expect(saved(files).slides.map((s) => s.id)).toEqual(["s1", "s2"]), { timeout: 2000 });
  });

  it("edits a text in place and sets its box and font size in the properties", async () => {
    const files = { [REL]: deckFile({ id: "s1", elements: [text("a", "<p>Title</p>")] }) };
    workspace(files);
    await open();
    const box = document.querySelector('[data-element-id="a"]') as HTMLElement;
    fireEvent.pointerDown(box, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerUp(box, { button: 0, clientX: 10, clientY: 10 });
    const editing = await screen.findByRole("textbox", { name: "Text" });
    editing.innerHTML = "<p>Mitosis</p>";
    fireEvent.blur(editing);

    const w = screen.getByLabelText("W") as HTMLInputElement;
    fireEvent.change(w, { target: { value: "420" } });
    fireEvent.blur(w);
    const size = screen.getByLabelText("Font size") as HTMLInputElement;
    fireEvent.change(size, { target: { value: "44" } });
    fireEvent.blur(size);
    click("center");
    expect(box.style.width).toBe("420px");

    await waitFor(() => expect(saved(files).slides[0].elements[0]).toMatchObject({ html: "<p>Mitosis</p>", w: 420, fontSize: 44, align: "center" }), {
      timeout: 2000,
    });
  });

  it("a plain click selects a shape without moving or rounding it; a drag moves it to whole pixels", async () => {
    const shape = { id: "r", type: "shape", x: 10.4, y: 20.6, w: 100.5, h: 50, shape: "rect" };
    const files = { [REL]: deckFile({ id: "s1", elements: [shape] }) };
    const writes = workspace(files);
    await open();
    const box = document.querySelector('[data-element-id="r"]') as HTMLElement;
    fireEvent.pointerDown(box, { button: 0, clientX: 50, clientY: 50 });
    fireEvent.pointerUp(box, { button: 0, clientX: 50, clientY: 50 });
    expect(box.classList.contains("is-selected")).toBe(true);
    await new Promise((r) => setTimeout(r, 800));
    expect(writes).toEqual([]);
    expect(box.style.left).toBe("10.4px");
    fireEvent.pointerDown(box, { button: 0, clientX: 50, clientY: 50 });
    fireEvent.pointerMove(box, { button: 0, clientX: 60, clientY: 50 });
    fireEvent.pointerUp(box, { button: 0, clientX: 60, clientY: 50 });
    await waitFor(() => expect(saved(files).slides[0].elements[0]).toMatchObject({ y: 21, w: 100.5 }), { timeout: 2000 });
    expect(Number.isInteger(saved(files).slides[0].elements[0].x)).toBe(true);
  });

  it("keeps text typed in place when a press on the canvas ends the editing (no blur comes then)", async () => {
    const files = { [REL]: deckFile({ id: "s1", elements: [text("a", "<p>Title</p>")] }) };
    workspace(files);
    await open();
    const box = document.querySelector('[data-element-id="a"]') as HTMLElement;
    fireEvent.pointerDown(box, { button: 0 });
    const editing = await screen.findByRole("textbox", { name: "Text" });
    editing.innerHTML = "<p>Osmosis</p>";
    fireEvent.input(editing);
    fireEvent.pointerDown(screen.getByTestId("slide-canvas"), { button: 0 });
    expect(screen.queryByRole("textbox", { name: "Text" })).toBeNull();
    expect(canvasTexts()).toEqual(["Osmosis"]);
    await waitFor(() => expect(saved(files).slides[0].elements[0]).toMatchObject({ html: "<p>Osmosis</p>" }), { timeout: 2000 });
  });

  it("presents from the current slide: arrows and space move, the ends stop, Esc leaves", async () => {
    const files = { [REL]: deckFile(...["A", "B", "C"].map((t, i) => ({ id: `s${i}`, elements: [text(`e${i}`, `<p>${t}</p>`)] }))) };
    workspace(files);
    await open();
    click("Slide 2");
    click("Present");
    const hint = () => document.querySelector(".sl-present__hint")?.textContent;
    const key = (k: string) => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true })));
    expect(hint()).toBe("2 / 3 · ← → to move · Esc to exit");
    for (const [k, want] of [
      ["ArrowRight", "3 / 3"],
      [" ", "3 / 3"],
      ["ArrowLeft", "2 / 3"],
      ["ArrowLeft", "1 / 3"],
      ["ArrowLeft", "1 / 3"],
      ["x", "1 / 3"],
    ]) {
      key(k);
      expect(hint()?.startsWith(want + " ·"), `${k} → ${want}, got ${hint()}`).toBe(true);
    }
    key("Escape");
    expect(screen.queryByTestId("presentation")).toBeNull();
    expect(screen.getByTestId("slide-canvas")).toBeTruthy();
  });

  it("keeps an unreadable deck beside the new one before the first save", async () => {
    const files: Record<string, string> = { [REL]: "{ not json" };
    workspace(files);
    await open();
    click("Rectangle");
    await waitFor(() => expect(files["Talks/Cells.tlslides.unreadable"]).toBe("{ not json"), { timeout: 2000 });
    await waitFor(() => expect(saved(files).slides[0].elements.map((e) => e.type)).toEqual(["text", "shape"]));
    expect(document.querySelector(".toast")?.textContent).toContain("the original is kept as Cells.tlslides.unreadable");
  });
});
