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
// The widget is given output a piece at a time, at most this much ahead of
// what it has drawn; the rest waits here, where a Ctrl+C can skip it.
export const PIECE = 4 * 1024;
export const AHEAD = 16 * 1024;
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
  // Output not yet given to the widget, with the stream offset of its first
  // byte; `skipTo` is the offset of the last Ctrl+C's mark (see skipUnshown).
  const waiting: { chunk: string | Uint8Array; at: number; bytes: number }[] = [];
  let received = 0;
  let ahead = 0;
  let skipTo = 0;
  const sizeOf = (chunk: string | Uint8Array) => (typeof chunk === "string" ? utf8Length(chunk) : chunk.byteLength);
  // The exit is shown after the last of the output.
  let exitShown = false;
  let exitWaiting = false;
  const showExit = () => {
    if (waiting.length) exitWaiting = true;
    else if (!exitShown) {
      exitShown = true;
      sink.exited();
    }
  };
  const feed = () => {
    while (waiting.length && ahead < AHEAD && !disposed) {
      const next = waiting[0];
      let piece = next.chunk;
      if (typeof piece !== "string" && piece.byteLength > PIECE) {
        next.chunk = piece.subarray(PIECE);
        piece = piece.subarray(0, PIECE);
        next.at += PIECE;
        next.bytes -= PIECE;
      } else waiting.shift();
      const bytes = typeof piece === "string" ? next.bytes : piece.byteLength;
      ahead += bytes;
      sink.output(piece, () => {
        ahead -= bytes;
        drawnBytes(bytes);
        feed();
      });
    }
    if (exitWaiting && !waiting.length) {
      exitWaiting = false;
      showExit();
    }
  };
  // What came before the mark and is not drawn yet goes, as the terminal
  // itself drops what it holds on an interrupt. Cut after a line end, so
  // neither a character nor an escape sequence is split; skipped bytes count
  // as handled for the pacing.
  const skipUnshown = () => {
    while (waiting.length && waiting[0].at < skipTo) {
      const w = waiting[0];
      const upTo = skipTo - w.at;
      let cut: number;
      if (typeof w.chunk === "string") {
        cut = upTo >= w.bytes ? w.bytes : 0;
        if (cut === 0) {
          // Only whole lines of text before the mark.
          const line = w.chunk.lastIndexOf("\n", upTo - 1);
          if (line >= 0 && utf8Length(w.chunk.slice(0, line + 1)) <= upTo) {
            const rest = w.chunk.slice(line + 1);
            cut = w.bytes - utf8Length(rest);
            w.chunk = rest;
          }
        }
      } else {
        cut = upTo >= w.bytes ? w.bytes : w.chunk.lastIndexOf(10, upTo - 1) + 1;
        if (cut > 0 && cut < w.bytes) w.chunk = w.chunk.subarray(cut);
      }
      if (cut <= 0) break;
      drawnBytes(cut);
      if (cut >= w.bytes) {
        waiting.shift();
        continue;
      }
      w.at += cut;
      w.bytes -= cut;
      break;
    }
  };
  const show = (chunk: string | Uint8Array) => {
    const bytes = sizeOf(chunk);
    waiting.push({ chunk, at: received, bytes });
    received += bytes;
    if (skipTo > waiting[0].at) skipUnshown();
    feed();
  };

  // A streamed session's output ends before its exit is reported.
  let streaming = false;
  let exitAfterStream = false;
  let stopOutput: (() => void) | undefined;
  const exited = () => {
    if (streaming) exitAfterStream = true;
    else showExit();
  };
  const onStream = (chunk: Uint8Array | null) => {
    if (disposed) return;
    if (chunk) return show(chunk);
    streaming = false;
    if (exitAfterStream) showExit();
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
      if (id === null || disposed) return;
      // Asked before the write is sent, so the mark counts only output from
      // before the interrupt.
      if (text.includes("\x03"))
        CoreApi.ptyInterruptMark(id)
          .then((mark) => {
            if (typeof mark !== "number" || disposed || mark <= skipTo) return;
            skipTo = mark;
            skipUnshown();
            feed();
          })
          .catch(() => {});
      CoreApi.ptyWrite(id, text).catch(() => {});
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
