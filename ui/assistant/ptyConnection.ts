// The connection between one terminal widget and one core shell session,
// without the widget. The session's output comes from the window as bytes
// when it can (no JSON, no script call per chunk), otherwise as events; its
// exit comes as an event. So subscribe before spawning, replay what arrived
// before the session's id was known, and report the exit only after the
// output has ended. Shown output is acknowledged in batches so a busy shell is
// paced to what the page has drawn.
import { listen, type Unlisten } from "../lib/bridge";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { canStreamPtyOutput, discardPtyOutput, installPtyOutput, listenPtyOutput } from "../lib/ptyOutput";
import { utf8Length } from "./terminalModel";

// One acknowledgement per this many bytes shown, or shortly after output stops.
export const ACK_BATCH = 64 * 1024;
export const ACK_DELAY_MS = 20;
// Events kept while the session's id is still unknown (a prompt can outrun
// the spawn's answer); anything past this many is dropped.
export const EARLY_EVENTS = 2000;

export interface PtySink {
  // Draws a chunk (UTF-8 bytes, or text); calls `drawn` once it is on screen.
  output(chunk: string | Uint8Array, drawn: () => void): void;
  exited(): void;
  failed(message: string): void;
  // The session's id is known and early output has been replayed.
  started(id: number): void;
}

export interface PtyConnection {
  write(text: string): void;
  // Sends a size once per change; resolves true when the shell took it.
  resize(rows: number, cols: number): Promise<boolean>;
  // Unsubscribes and closes the session, also one still starting.
  dispose(): void;
}

type Early = ["output", { id: number; chunk: string }] | ["exit", unknown];

export function connectPty(sink: PtySink): PtyConnection {
  let disposed = false;
  let id: number | null = null;
  let spawning = false;
  let early: Early[] = [];
  let unacked = 0;
  let ackTimer: ReturnType<typeof setTimeout> | undefined;
  let reported = "";
  const unlisteners: Unlisten[] = [];

  const flushAck = () => {
    clearTimeout(ackTimer);
    ackTimer = undefined;
    if (id !== null && unacked > 0 && !disposed) CoreApi.ptyAck(id, unacked).catch(() => {});
    unacked = 0;
  };
  const drawnBytes = (bytes: number) => {
    unacked += bytes;
    if (unacked >= ACK_BATCH) flushAck();
    else if (ackTimer === undefined) ackTimer = setTimeout(flushAck, ACK_DELAY_MS);
  };
  const show = (chunk: string | Uint8Array) =>
    sink.output(chunk, () => drawnBytes(typeof chunk === "string" ? utf8Length(chunk) : chunk.byteLength));

  // A streamed session's output ends before its exit is reported.
  let streaming = false;
  let exitAfterStream = false;
  let stopOutput: (() => void) | undefined;
  const exited = () => {
    if (streaming) exitAfterStream = true;
    else sink.exited();
  };
  const onStream = (chunk: Uint8Array | null) => {
    if (disposed) return;
    if (chunk) return show(chunk);
    streaming = false;
    if (exitAfterStream) sink.exited();
  };

  const onOutput = (p: { id: number; chunk: string }) => {
    if (disposed) return;
    if (id === null) {
      if (spawning && early.length < EARLY_EVENTS) early.push(["output", p]);
    } else if (p.id === id) show(p.chunk);
  };
  const onExit = (payload: unknown) => {
    if (disposed) return;
    if (id === null) {
      if (spawning && early.length < EARLY_EVENTS) early.push(["exit", payload]);
    } else if (payload === id) exited();
  };

  (async () => {
    try {
      const subs = await Promise.all([listen("pty-output", onOutput), listen("pty-exit", onExit)]);
      if (disposed) {
        subs.forEach((u) => u());
        return;
      }
      unlisteners.push(...subs);
      spawning = true;
      const streamed = canStreamPtyOutput();
      if (streamed) installPtyOutput();
      const newId = await CoreApi.ptySpawn();
      spawning = false;
      if (disposed) {
        // Removed while starting: close it now rather than leave it holding
        // one of the five slots.
        CoreApi.ptyClose(newId).catch(() => {});
        if (streamed) discardPtyOutput(newId);
        return;
      }
      id = newId;
      if (streamed) {
        streaming = true;
        stopOutput = listenPtyOutput(id, onStream);
      }
      const replay = early;
      early = [];
      for (const [kind, payload] of replay) {
        if (kind === "output") {
          if (payload.id === id) show(payload.chunk);
        } else if (payload === id) exited();
      }
      sink.started(id);
    } catch (e) {
      spawning = false;
      early = [];
      if (!disposed) sink.failed(errorText(e));
    }
  })();

  return {
    write(text) {
      if (id !== null && !disposed) CoreApi.ptyWrite(id, text).catch(() => {});
    },
    async resize(rows, cols) {
      const size = `${rows} ${cols}`;
      if (id === null || disposed || size === reported) return false;
      reported = size;
      try {
        await CoreApi.ptyResize(id, rows, cols);
        return !disposed;
      } catch {
        return false;
      }
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      stopOutput?.();
      clearTimeout(ackTimer);
      unlisteners.forEach((u) => u());
      if (id !== null) CoreApi.ptyClose(id).catch(() => {});
    },
  };
}
