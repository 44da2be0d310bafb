import { afterEach, describe, expect, it } from "vitest";
import { emitForTest } from "../lib/bridge";
import { deferred, installHandlers, type FakeCore } from "../lib/fakeCore";
import { ACK_BATCH, AHEAD, connectPty as connectReal, type PtyConnection, type PtySink } from "./ptyConnection";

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
      seen.push(typeof chunk === "string" ? chunk : new TextDecoder().decode(chunk));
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

// Connects, disposes the connection while its spawn is pending, then lets the
// spawn answer with `id`.
async function disposedWhileStarting(install: (spawn: () => unknown) => FakeCore, id: number) {
  const spawned = deferred<number>();
  const c = install(() => spawned.promise);
  const { seen, sink } = recorder();
  const conn = connectPty(sink);
  await settle();
  conn.dispose();
  spawned.resolve(id);
  await settle();
  return { c, seen };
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

  it("closes a session that was disposed while starting once its id arrives, and nothing else", async () => {
    const { c, seen } = await disposedWhileStarting(pty, 9);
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

describe("connectPty, with output delivered as bytes", () => {
  const bytes = (text: string) => new TextEncoder().encode(text);
  const deliver = (id: number, chunk: Uint8Array | null) => window.__tallyleafPtyOutput!(id, chunk);
  afterEach(() => {
    delete window.__tallyleafPtyBytes;
  });

  function streamedPty(spawn: () => unknown) {
    window.__tallyleafPtyBytes = true;
    return pty(spawn);
  }

  it("keeps bytes that outrun the spawn's answer, acknowledges bytes, and reports the exit after the output's end", async () => {
    const spawned = deferred<number>();
    const c = streamedPty(() => spawned.promise);
    const { seen, sink } = recorder();
    connectPty(sink);
    await settle();
    deliver(5, bytes("$ "));
    deliver(6, bytes("another session"));
    expect(seen).toEqual([]);
    spawned.resolve(5);
    await settle();
    deliver(5, bytes("grüße"));
    // The exit event can overtake the last of the output.
    emitForTest("pty-exit", 5);
    deliver(5, bytes(" ✓"));
    expect(seen).toEqual(["$ ", "<started 5>", "grüße", " ✓"]);
    deliver(5, null);
    expect(seen.at(-1)).toBe("<exit>");
    await new Promise((r) => setTimeout(r, 60));
    expect(c.callsOf("pty_ack")).toEqual([{ id: 5, bytes: 2 + 7 + 4 }]);
  });

  // A widget that draws only when told: what it was given, and the callbacks
  // of what it has not drawn yet.
  function slowWidget() {
    const seen: string[] = [];
    const held: (() => void)[] = [];
    const sink: PtySink = {
      output: (chunk, drawn) => {
        seen.push(typeof chunk === "string" ? chunk : new TextDecoder().decode(chunk));
        held.push(drawn);
      },
      exited: () => seen.push("<exit>"),
      failed: (m) => seen.push("<failed " + m + ">"),
      started: () => {},
    };
    const drawAll = () => {
      while (held.length) held.shift()!();
    };
    return { seen, sink, drawAll };
  }

  it.each([
    // The terminal drops output on Ctrl+C: what the widget was not given of
    // the output before the mark is skipped, cut after a line end.
    { name: "skips undrawn output before the mark", mark: 200_018 as number | null, skipped: true },
    // A program reading raw keys: Ctrl+C is a key like any other.
    { name: "keeps everything when the terminal does not drop output", mark: null, skipped: false },
  ])("Ctrl+C under a flood $name, and acknowledges every byte", async ({ mark, skipped }) => {
    window.__tallyleafPtyBytes = true;
    core = installHandlers({
      pty_spawn: () => 3,
      pty_ack: () => null,
      pty_write: () => null,
      pty_close: () => null,
      pty_interrupt_mark: () => mark,
    });
    const w = slowWidget();
    const conn = connectPty(w.sink);
    await settle();
    const flood = "y\n".repeat(50_000); // 100,000 bytes a chunk
    deliver(3, bytes(flood));
    deliver(3, bytes(flood));
    // The mark falls inside the last line ("y", byte 200,018): the cut keeps it.
    deliver(3, bytes("tail of the flood\ny"));
    const given = w.seen.join("").length;
    expect(given).toBe(AHEAD);
    conn.write("\x03");
    await settle();
    deliver(3, bytes("^C\nPROMPT> "));
    for (let i = 0; i < 100 && w.seen.at(-1) !== "^C\nPROMPT> "; i++) {
      w.drawAll();
      await settle();
    }
    const drawn = w.seen.join("");
    const total = 200_000 + "tail of the flood\ny".length + "^C\nPROMPT> ".length;
    const end = skipped ? "y^C\nPROMPT> " : "flood\ny^C\nPROMPT> ";
    expect(drawn.slice(skipped ? AHEAD : -end.length)).toBe(end);
    expect(drawn.length).toBe(skipped ? AHEAD + "y^C\nPROMPT> ".length : total);
    // The mark is asked for before the key is sent.
    expect(core.calls.map((x) => x.cmd).filter((x) => x.startsWith("pty_interrupt") || x === "pty_write")).toEqual([
      "pty_interrupt_mark",
      "pty_write",
    ]);
    await new Promise((r) => setTimeout(r, 60));
    const acked = core.callsOf("pty_ack").reduce((n, a) => n + Number(a.bytes), 0);
    expect(acked).toBe(total);
  });

  it("shows the exit after output still waiting for the widget", async () => {
    streamedPty(() => 4);
    const w = slowWidget();
    connectPty(w.sink);
    await settle();
    deliver(4, bytes("x".repeat(AHEAD * 2)));
    deliver(4, null);
    emitForTest("pty-exit", 4);
    expect(w.seen).not.toContain("<exit>");
    for (let i = 0; i < 20 && w.seen.at(-1) !== "<exit>"; i++) w.drawAll();
    expect(w.seen.indexOf("<exit>")).toBe(w.seen.length - 1);
    expect(w.seen.join("").length).toBe(AHEAD * 2 + "<exit>".length);
  });

  it("drops what a session disposed while starting still prints", async () => {
    const { c, seen } = await disposedWhileStarting(streamedPty, 8);
    deliver(8, bytes("late"));
    deliver(8, null);
    expect(c.callsOf("pty_close")).toEqual([{ id: 8 }]);
    expect(seen).toEqual([]);
    // Nothing of it waits for a later listener of the same id.
    c.uninstall();
    const again = recorder();
    streamedPty(() => 8);
    connectPty(again.sink);
    await settle();
    expect(again.seen).toEqual(["<started 8>"]);
  });
});
