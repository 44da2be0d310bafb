import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Autosave, type SaveStatus } from "./autosave";

// A disk whose writes finish only when the test says so.
function harness() {
  let content = "v0";
  const statuses: SaveStatus[] = [];
  const errors: unknown[] = [];
  const writes: Array<{ content: string; resolve: () => void; reject: (e: unknown) => void }> = [];
  let disk: string | null = null;
  let inFlight = 0;
  let maxInFlight = 0;
  const saver = new Autosave<string>({
    delayMs: 700,
    snapshot: () => content,
    write: (c) =>
      new Promise<void>((resolve, reject) => {
        inFlight++;
        maxInFlight = Math.max(maxInFlight, inFlight);
        writes.push({
          content: c,
          resolve: () => {
            inFlight--;
            disk = c;
            resolve();
          },
          reject: (e) => {
            inFlight--;
            reject(e);
          },
        });
      }),
    onStatus: (s) => statuses.push(s),
    onError: (e) => errors.push(e),
  });
  return {
    saver,
    statuses,
    errors,
    writes,
    edit(text: string) {
      content = text;
      saver.changed();
    },
    disk: () => disk,
    maxInFlight: () => maxInFlight,
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("autosave", () => {
  it("saves once, 700 ms after the last of a run of changes", async () => {
    const h = harness();
    h.edit("ignored before loading");
    h.saver.loaded();
    expect(h.statuses).toEqual(["saved"]);
    for (const t of ["a", "ab", "abc"]) {
      h.edit(t);
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(h.writes).toHaveLength(0);
    expect(h.saver.current).toBe("dirty");
    await vi.advanceTimersByTimeAsync(200);
    expect(h.writes.map((w) => w.content)).toEqual(["abc"]);
    expect(h.saver.current).toBe("saving");
    h.writes[0].resolve();
    await flush();
    expect(h.statuses).toEqual(["saved", "dirty", "saving", "saved"]);
    expect(h.disk()).toBe("abc");
  });

  it("keeps one write in flight and only the newest waiting", async () => {
    const h = harness();
    h.saver.loaded();
    h.edit("one");
    await vi.advanceTimersByTimeAsync(700);
    for (const t of ["two", "three", "four"]) {
      h.edit(t);
      await vi.advanceTimersByTimeAsync(700);
    }
    expect(h.writes.map((w) => w.content)).toEqual(["one"]);
    expect(h.saver.current).toBe("saving");
    h.writes[0].resolve();
    await flush();
    expect(h.writes.map((w) => w.content)).toEqual(["one", "four"]);
    expect(h.saver.current).toBe("saving");
    h.writes[1].resolve();
    await flush();
    expect(h.maxInFlight()).toBe(1);
    expect(h.disk()).toBe("four");
    expect(h.saver.current).toBe("saved");
  });

  it("stays Unsaved when the document changed during the write", async () => {
    const h = harness();
    h.saver.loaded();
    h.edit("a");
    await vi.advanceTimersByTimeAsync(700);
    h.edit("ab");
    h.writes[0].resolve();
    await flush();
    expect(h.saver.current).toBe("dirty");
    await vi.advanceTimersByTimeAsync(700);
    h.writes[1].resolve();
    await flush();
    expect(h.disk()).toBe("ab");
    expect(h.saver.current).toBe("saved");
  });

  it("reports a failed write, stays Unsaved and tries again on the next change", async () => {
    const h = harness();
    h.saver.loaded();
    h.edit("a");
    await vi.advanceTimersByTimeAsync(700);
    h.writes[0].reject("No space left on device (os error 28)");
    await flush();
    expect(h.errors).toEqual(["No space left on device (os error 28)"]);
    expect(h.saver.current).toBe("dirty");
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.writes).toHaveLength(1);
    h.edit("ab");
    await vi.advanceTimersByTimeAsync(700);
    h.writes[1].resolve();
    await flush();
    expect(h.disk()).toBe("ab");
    expect(h.saver.current).toBe("saved");
  });

  it("a failed older write does not hide a newer one waiting", async () => {
    const h = harness();
    h.saver.loaded();
    h.edit("a");
    await vi.advanceTimersByTimeAsync(700);
    h.edit("ab");
    await vi.advanceTimersByTimeAsync(700);
    h.writes[0].reject("disk full");
    await flush();
    expect(h.writes.map((w) => w.content)).toEqual(["a", "ab"]);
    h.writes[1].resolve();
    await flush();
    expect(h.disk()).toBe("ab");
    expect(h.saver.current).toBe("saved");
  });

  it.each([
    ["without a change writes nothing", [] as string[], []],
    ["right after typing writes at once", ["a", "ab"], ["ab"]],
  ])("leaving %s", async (_, edits, written) => {
    const h = harness();
    h.saver.loaded();
    for (const t of edits) h.edit(t);
    const closed = h.saver.close();
    expect(h.writes.map((w) => w.content)).toEqual(written);
    h.writes.forEach((w) => w.resolve());
    await closed;
    await vi.advanceTimersByTimeAsync(2000);
    expect(h.writes.map((w) => w.content)).toEqual(written);
  });

  it("leaving during a write queues the newest content behind it", async () => {
    const h = harness();
    h.saver.loaded();
    h.edit("a");
    await vi.advanceTimersByTimeAsync(700);
    h.edit("ab");
    let done = false;
    const closed = h.saver.close().then(() => (done = true));
    await flush();
    expect(done).toBe(false);
    h.writes[0].resolve();
    await flush();
    expect(h.writes.map((w) => w.content)).toEqual(["a", "ab"]);
    h.writes[1].resolve();
    await closed;
    expect(h.disk()).toBe("ab");
  });
});
