import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emitForTest } from "../lib/bridge";
import { deferred, installFakeCore, type FakeCore } from "../lib/fakeCore";
import type { SearchHit } from "../lib/types";
import { SEARCH_DEBOUNCE_MS, SearchDialog } from "./SearchDialog";

let core: FakeCore;
afterEach(() => {
  core?.uninstall();
  vi.useRealTimers();
});

async function settle(ms = SEARCH_DEBOUNCE_MS + 10) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const HITS: SearchHit[] = [
  { rel_path: "Readings/reader.pdf", page: 7, snippet: "oxidative phosphorylation happens in the mitochondrion" },
  { rel_path: "Notes/bio.md", snippet: "<img src=x onerror=alert(1)> mitochondrion notes" },
  { rel_path: "Readings/reader.pdf", page: 2, snippet: "see the mitochondrion" },
];

describe("SearchDialog", () => {
  beforeEach(() => vi.useFakeTimers());

  it("asks once the typing pauses, groups by file, marks safely and opens the chosen hit", async () => {
    core = installFakeCore(undefined, {
      search_status: () => ({ state: "ready", indexed: 3, total: 3, skipped: [] }),
      search_workspace: () => ({ hits: HITS }),
    });
    const onOpen = vi.fn();
    render(<SearchDialog onClose={() => {}} onOpen={onOpen} />);
    const input = screen.getByRole("combobox");
    for (const t of ["m", "mi", "mito"]) fireEvent.change(input, { target: { value: t } });
    await settle();
    expect(core.callsOf("search_workspace")).toEqual([{ query: "mito", limit: 60 }]);

    const groups = screen.getAllByRole("group").map((g) => g.getAttribute("aria-label"));
    expect(groups).toEqual(["Readings/reader.pdf", "Notes/bio.md"]);
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual([
      "Page 7oxidative phosphorylation happens in the mitochondrion",
      "Page 2see the mitochondrion",
      "<img src=x onerror=alert(1)> mitochondrion notes",
    ]);
    // The file's text is text: no element came from it.
    expect(document.querySelector(".search-snippet img")).toBeNull();
    expect([...document.querySelectorAll("mark")].map((m) => m.textContent)).toEqual([
      "mitochondrion",
      "mitochondrion",
      "mitochondrion",
    ]);

    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(options[2].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input, { key: "ArrowDown" });
    expect(screen.getAllByRole("option")[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input, { key: "ArrowUp" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onOpen).toHaveBeenCalledWith(HITS[1]);
  });

  it("drops an answer to older text that arrives late", async () => {
    const slow = deferred<unknown>();
    core = installFakeCore(undefined, {
      search_status: () => ({ state: "ready", indexed: 0, total: 0, skipped: [] }),
      search_workspace: ({ query }) =>
        query === "kreb" ? slow.promise : { hits: [{ rel_path: "new.md", snippet: "krebs cycle" }] },
    });
    render(<SearchDialog onClose={() => {}} onOpen={() => {}} />);
    const input = screen.getByRole("combobox");
    fireEvent.change(input, { target: { value: "kreb" } });
    await settle();
    fireEvent.change(input, { target: { value: "krebs cycle" } });
    await settle();
    slow.resolve({ hits: [{ rel_path: "old.md", snippet: "kreb" }] });
    await settle(1);
    expect(screen.getAllByRole("group").map((g) => g.getAttribute("aria-label"))).toEqual(["new.md"]);
  });

  it("shows a quiet progress line while indexing, gone when done", async () => {
    core = installFakeCore(undefined, {
      search_status: () => ({ state: "indexing", indexed: 40, total: 120, skipped: [] }),
      search_workspace: () => ({ hits: [] }),
    });
    render(<SearchDialog onClose={() => {}} onOpen={() => {}} />);
    await settle(1);
    expect(screen.getByRole("status").textContent).toBe("Indexing 40 of 120 files…");
    await act(async () => emitForTest("search-progress", { indexed: 120, total: 120 }));
    await settle(1);
    expect(screen.queryByRole("status")).toBeNull();
  });
});
