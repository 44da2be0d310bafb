import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen } from "./bridge";
import { CoreApi } from "./coreApi";
import { installFakeCore, type FakeCore } from "./fakeCore";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

describe("command client", () => {
  it("sends the name, the argument keys and the run's key, and returns the result", async () => {
    core = installFakeCore(undefined, { read_text_file: (a) => `text of ${a.relPath}` });
    await expect(CoreApi.readTextFile("Math/notes.md")).resolves.toBe("text of Math/notes.md");
    await expect(CoreApi.createTextFile("Math", "a.md")).rejects.toBe("unknown command: create_text_file");
    await invoke("get_config");
    expect(core.calls).toEqual([
      { cmd: "read_text_file", args: { relPath: "Math/notes.md" } },
      { cmd: "create_text_file", args: { relParent: "Math", name: "a.md", contents: null } },
      { cmd: "get_config", args: {} },
    ]);
  });

  it("fails with the core's error text", async () => {
    core = installFakeCore(undefined, {
      trash_entry: () => {
        throw "No such file or directory (os error 2)";
      },
    });
    await expect(CoreApi.trashEntry("gone.txt")).rejects.toBe("No such file or directory (os error 2)");
  });

  it("fails plainly outside the program", async () => {
    await expect(invoke("get_config")).rejects.toThrow("not available");
  });
});

describe("events", () => {
  it("delivers a batch in order to every listener until it unsubscribes", async () => {
    const seen: string[] = [];
    const offA = await listen<number>("data-changed", (p) => seen.push(`a${p}`));
    const offB = await listen<number>("data-changed", (p) => seen.push(`b${p}`));
    const offOther = await listen("fs-changed", () => seen.push("fs"));
    window.__tallyleafDispatch!([
      ["data-changed", 1],
      ["fs-changed", null],
      ["data-changed", 2],
    ]);
    offA();
    window.__tallyleafDispatch!([["data-changed", 3]]);
    offB();
    offOther();
    window.__tallyleafDispatch!([["data-changed", 4], ["fs-changed", null]]);
    expect(seen).toEqual(["a1", "b1", "fs", "a2", "b2", "b3"]);
  });

  it("keeps delivering when one listener throws", async () => {
    const seen: unknown[] = [];
    const offBad = await listen("pty-exit", () => {
      throw new Error("boom");
    });
    const offGood = await listen("pty-exit", (p) => seen.push(p));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    window.__tallyleafDispatch!([["pty-exit", { id: 1 }], ["pty-exit", { id: 2 }]]);
    expect(error).toHaveBeenCalledTimes(2);
    error.mockRestore();
    offBad();
    offGood();
    expect(seen).toEqual([{ id: 1 }, { id: 2 }]);
  });
});
