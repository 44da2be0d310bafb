import { afterEach, describe, expect, it } from "vitest";
import { emitForTest } from "../lib/bridge";
import { deferred, installHandlers, type FakeCore } from "../lib/fakeCore";
import { ACK_BATCH, DRAW_AHEAD_BYTES, DRAW_AHEAD_LINES, connectPty as connectReal, type PtyConnection, type PtySink } from "./ptyConnection";

let core: FakeCore | null = null;
// Listeners are shared by the whole page, so every test ends its connections.
const open: PtyConnection[] = [];
const connectPty = (sink: PtySink) => {
  const c = connectReal(sink);
  open.push(c);
  return c;
};
afterEach(() => {
  open.splice(0).forEach((c) => c.dispose());
  core?.uninstall();
});

const settle = () => new Promise((r) => setTimeout(r, 0));

// A sink that records what the widget would draw; output counts as drawn at once.
function recorder() {
  const seen: string[] = [];
  const sink: PtySink = {
    output: (chunk, drawn) => {
      seen.push(chunk);
      drawn();
    },
    exited: () => seen.push("<exit>"),
    failed: (m) => seen.push("<failed " + m + ">"),
    started: (id) => seen.push("<started " + id + ">"),
  };
  return { seen, sink };
}

function pty(spawn: () => unknown) {
  core = installHandlers({
    pty_spawn: spawn,
    pty_ack: () => null,
    pty_write: () => null,
    pty_close: () => null,
    pty_resize: () => null,
  });
  return core;
}

describe("connectPty", () => {
  it("replays what its session printed before the spawn answered, in order, and ignores other sessions", async () => {
    const spawned = deferred<number>();
    pty(() => spawned.promise);
    const { seen, sink } = recorder();
    connectPty(sink);
    await settle();
    emitForTest("pty-output", { id: 7, chunk: "$ " });
    emitForTest("pty-output", { id: 3, chunk: "other" });
    emitForTest("pty-output", { id: 7, chunk: "ls\r\n" });
    expect(seen).toEqual([]);
    spawned.resolve(7);
    await settle();
    emitForTest("pty-output", { id: 7, chunk: "a.txt" });
    emitForTest("pty-exit", 3);
    emitForTest("pty-exit", 7);
    expect(seen).toEqual(["$ ", "ls\r\n", "<started 7>", "a.txt", "<exit>"]);
  });

  it("acknowledges drawn bytes in batches: at once past the batch size, otherwise shortly after", async () => {
    const c = pty(() => 4);
    const { sink } = recorder();
    connectPty(sink);
    await settle();
    emitForTest("pty-output", { id: 4, chunk: "é".repeat(10) });
    emitForTest("pty-output", { id: 4, chunk: "x" });
    expect(c.callsOf("pty_ack")).toEqual([]);
    await new Promise((r) => setTimeout(r, 60));
    expect(c.callsOf("pty_ack")).toEqual([{ id: 4, bytes: 21 }]);
    emitForTest("pty-output", { id: 4, chunk: "y".repeat(ACK_BATCH) });
    expect(c.callsOf("pty_ack")).toEqual([
      { id: 4, bytes: 21 },
      { id: 4, bytes: ACK_BATCH },
    ]);
  });

  it("acknowledges output on arrival while little waits to be drawn, the rest once drawn, each byte once", async () => {
    const c = pty(() => 5);
    // A widget that draws only when told.
    const waiting: Array<() => void> = [];
    const sink: PtySink = { output: (_chunk, drawn) => waiting.push(drawn), exited() {}, failed() {}, started() {} };
    connectPty(sink);
    await settle();
    const acked = () => c.callsOf("pty_ack").reduce((n, a) => n + (a as { bytes: number }).bytes, 0);
    const later = () => new Promise((r) => setTimeout(r, 60));
    const chunk = "z".repeat(ACK_BATCH);
    for (let i = 0; i < DRAW_AHEAD_BYTES / ACK_BATCH; i++) emitForTest("pty-output", { id: 5, chunk });
    expect(acked()).toBe(DRAW_AHEAD_BYTES);
    // Past the window nothing more is acknowledged until it is drawn.
    emitForTest("pty-output", { id: 5, chunk });
    emitForTest("pty-output", { id: 5, chunk: "é" });
    waiting.shift()!();
    await later();
    expect(acked()).toBe(DRAW_AHEAD_BYTES);
    while (waiting.length) waiting.shift()!();
    await later();
    expect(acked()).toBe(DRAW_AHEAD_BYTES + ACK_BATCH + 2);
    // Once drawn, the page has room again.
    emitForTest("pty-output", { id: 5, chunk });
    expect(acked()).toBe(DRAW_AHEAD_BYTES + 2 * ACK_BATCH + 2);
    waiting.shift()!();

    // Short lines cost the widget as much as long ones: a flood of them gets
    // only as many lines ahead.
    const yes = "y\n".repeat(DRAW_AHEAD_LINES / 2);
    emitForTest("pty-output", { id: 5, chunk: yes });
    emitForTest("pty-output", { id: 5, chunk: yes });
    emitForTest("pty-output", { id: 5, chunk: yes });
    await later();
    expect(acked()).toBe(DRAW_AHEAD_BYTES + 2 * ACK_BATCH + 2 + 2 * yes.length);
    while (waiting.length) waiting.shift()!();
    await later();
    expect(acked()).toBe(DRAW_AHEAD_BYTES + 2 * ACK_BATCH + 2 + 3 * yes.length);
  });

  it("closes a session that was disposed while starting once its id arrives, and nothing else", async () => {
    const spawned = deferred<number>();
    const c = pty(() => spawned.promise);
    const { seen, sink } = recorder();
    const conn = connectPty(sink);
    await settle();
    conn.dispose();
    spawned.resolve(9);
    await settle();
    emitForTest("pty-output", { id: 9, chunk: "late" });
    expect(c.callsOf("pty_close")).toEqual([{ id: 9 }]);
    expect(seen).toEqual([]);
  });

  it("sends a size once per change and writes only once started; a refused spawn is reported", async () => {
    const c = pty(() => 2);
    const { sink } = recorder();
    const conn = connectPty(sink);
    conn.write("early");
    expect(await conn.resize(24, 80)).toBe(false);
    await settle();
    conn.write("ls\r");
    expect(await conn.resize(24, 80)).toBe(true);
    expect(await conn.resize(24, 80)).toBe(false);
    expect(await conn.resize(30, 100)).toBe(true);
    expect(c.callsOf("pty_write")).toEqual([{ id: 2, data: "ls\r" }]);
    expect(c.callsOf("pty_resize")).toEqual([
      { id: 2, rows: 24, cols: 80 },
      { id: 2, rows: 30, cols: 100 },
    ]);
    conn.dispose();
    expect(c.callsOf("pty_close")).toEqual([{ id: 2 }]);

    c.uninstall();
    pty(() => {
      throw new Error("five shells are already running");
    });
    const failed = recorder();
    connectPty(failed.sink);
    await settle();
    await settle();
    expect(failed.seen).toEqual(["<failed five shells are already running>"]);
  });
});
