import { afterEach, describe, expect, it } from "vitest";
import { CoreApi } from "./coreApi";
import { deferred, installHandlers, type FakeCore } from "./fakeCore";
import type { WorkspaceEntry } from "./types";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

const entry = (name: string): WorkspaceEntry => ({ name, rel_path: name, is_dir: false, ext: "md", size: 1, modified: 0, children: null });

// A list_files whose answers the test releases one at a time.
function slowListing() {
  const answers: Array<ReturnType<typeof deferred<WorkspaceEntry[]>>> = [];
  core = installHandlers({
    list_files: () => {
      const d = deferred<WorkspaceEntry[]>();
      answers.push(d);
      return d.promise;
    },
  });
  return answers;
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("workspace listings", () => {
  it("shares one call between requests of the same moment, and one later call between requests made meanwhile", async () => {
    const answers = slowListing();
    const a = CoreApi.listFiles();
    const b = CoreApi.listFiles();
    await settle();
    expect(answers).toHaveLength(1);

    // Asked while the first is under way: that one may have read the folder
    // before the change, so they wait for a second call, sent only when the
    // first answers.
    const c = CoreApi.listFiles();
    const d = CoreApi.listFiles();
    await settle();
    expect(answers).toHaveLength(1);

    answers[0].resolve([entry("one.md")]);
    expect((await a).map((e) => e.name)).toEqual(["one.md"]);
    expect(await b).toBe(await a);
    await settle();
    expect(answers).toHaveLength(2);

    answers[1].resolve([entry("one.md"), entry("two.md")]);
    expect((await c).map((e) => e.name)).toEqual(["one.md", "two.md"]);
    expect(await d).toBe(await c);
  });

  it("answers the same tree object for the same answer, and every caller hears a failure", async () => {
    const answers = slowListing();
    const first = CoreApi.listFiles();
    await settle();
    answers[0].resolve([entry("a.md")]);
    const same = CoreApi.listFiles();
    await first;
    await settle();
    answers[1].resolve([entry("a.md")]);
    expect(await same).toBe(await first);

    const changed = CoreApi.listFiles();
    await settle();
    answers[2].resolve([entry("b.md")]);
    expect((await changed).map((e) => e.name)).toEqual(["b.md"]);

    const x = CoreApi.listFiles();
    const y = CoreApi.listFiles();
    await settle();
    answers[3].reject("no workspace folder set");
    await expect(x).rejects.toBe("no workspace folder set");
    await expect(y).rejects.toBe("no workspace folder set");
    // A failed call does not stop the next one.
    const after = CoreApi.listFiles();
    await settle();
    answers[4].resolve([]);
    await expect(after).resolves.toEqual([]);
  });
});
