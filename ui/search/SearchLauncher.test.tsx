import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../lib/fakeCore";
import { SearchLauncher } from "./SearchLauncher";
import { openSearch, takeOpenRequest } from "./searchBus";

let core: FakeCore;
afterEach(() => {
  core?.uninstall();
  vi.useRealTimers();
});

describe("SearchLauncher", () => {
  it("opens on Ctrl+K only, and a chosen hit goes to Documents at its page", async () => {
    vi.useFakeTimers();
    core = installFakeCore(undefined, {
      search_status: () => ({ state: "ready", indexed: 1, total: 1, skipped: [] }),
      search_workspace: () => ({ hits: [{ rel_path: "Bio/reader.pdf", page: 7, snippet: "the mitochondrion" }] }),
    });
    const navigate = vi.fn();
    render(<SearchLauncher navigate={navigate} />);
    for (const chord of [{ key: "k" }, { key: "k", ctrlKey: true, shiftKey: true }, { key: "k", altKey: true, ctrlKey: true }]) {
      fireEvent.keyDown(window, chord);
      expect(screen.queryByRole("combobox")).toBeNull();
    }
    fireEvent.keyDown(window, { key: "K", ctrlKey: true });
    const input = screen.getByRole("combobox");
    fireEvent.change(input, { target: { value: "mito" } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(navigate).toHaveBeenCalledWith("documents");
    expect(takeOpenRequest()).toMatchObject({ relPath: "Bio/reader.pdf", at: 7 });
    expect(screen.queryByRole("combobox")).toBeNull();
  });

  it("opens with the text typed in the Documents header", () => {
    core = installFakeCore(undefined, {
      search_status: () => ({ state: "ready", indexed: 0, total: 0, skipped: [] }),
      search_workspace: () => ({ hits: [] }),
    });
    render(<SearchLauncher navigate={() => {}} />);
    act(() => openSearch("q"));
    expect((screen.getByRole("combobox") as HTMLInputElement).value).toBe("q");
  });
});
