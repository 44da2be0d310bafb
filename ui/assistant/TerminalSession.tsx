// One shell: a terminal widget bound to one core session.
import { FitAddon } from "@xterm/addon-fit";
import { Terminal, type ITerminalOptions } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef, useState } from "react";
import { listen, type Unlisten } from "../lib/bridge";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { utf8Length } from "./terminalModel";

export interface SessionHandle {
  write(text: string): void;
  focus(): void;
}

export interface TerminalSessionProps {
  sessionKey: number;
  active: boolean;
  register: (key: number, handle: SessionHandle | null) => void;
  onExit: (key: number) => void;
  onActivity: (key: number) => void;
}

export const TERMINAL_FONT = "'Space Mono', 'JetBrains Mono', Consolas, monospace";

const OPTIONS: ITerminalOptions = {
  convertEol: true,
  fontSize: 13.5,
  fontFamily: TERMINAL_FONT,
  lineHeight: 1.35,
  cursorStyle: "bar",
  cursorBlink: true,
  theme: {
    background: "#0d0d0c",
    foreground: "#f4f4f2",
    cursor: "#ffffff",
    cursorAccent: "#0d0d0c",
    selectionBackground: "#ffffff33",
    black: "#1c1c1a",
    red: "#e34948",
    green: "#1baf7a",
    yellow: "#eda100",
    blue: "#5598e7",
    magenta: "#e87ba4",
    cyan: "#4a3aa7",
    white: "#f4f4f2",
    brightBlack: "#898781",
  },
};

const GLOW_MS = 900;
// Acknowledgements are batched: one call per this many bytes shown, or
// shortly after output stops.
const ACK_BATCH = 64 * 1024;
const ACK_DELAY_MS = 20;
// Events that arrive while the session's id is still unknown are kept (up to
// this many) and replayed once it is known, so a prompt that outruns the
// command's answer is not lost.
const EARLY_EVENTS = 2000;

type Early = ["output", { id: number; chunk: string }] | ["exit", unknown];

export function TerminalSession({ sessionKey, active, register, onExit, onActivity }: TerminalSessionProps) {
  const surfaceRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
  const [glow, setGlow] = useState(false);
  const callbacks = useRef({ register, onExit, onActivity });
  callbacks.current = { register, onExit, onActivity };

  useEffect(() => {
    const surface = surfaceRef.current!;
    const term = new Terminal(OPTIONS);
    const fit = new FitAddon();
    term.loadAddon(fit);
    term.open(surface);
    termRef.current = term;

    let disposed = false;
    let id: number | null = null;
    let spawning = false;
    let early: Early[] = [];
    let frame = 0;
    let reported = "";
    let fitted = false;
    let unacked = 0;
    let ackTimer = 0;
    let glowTimer = 0;
    const unlisteners: Unlisten[] = [];

    const fitNow = () => {
      if (disposed || surface.clientWidth < 2 || surface.clientHeight < 2) return;
      try {
        // Undefined until the widget knows its glyph size.
        if (!fit.proposeDimensions()) return;
        fit.fit();
      } catch {
        return;
      }
      fitted = true;
      const size = `${term.rows} ${term.cols}`;
      if (id !== null && size !== reported) {
        reported = size;
        const frame = surface.parentElement;
        CoreApi.ptyResize(id, term.rows, term.cols).then(
          // The size the shell now has, for anyone checking from outside.
          () => frame && !disposed && (frame.dataset.ptySize = size),
          () => {},
        );
      }
    };
    const scheduleFit = () => {
      if (disposed) return;
      if (frame) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = 0;
        fitNow();
      });
    };

    const flushAck = () => {
      if (ackTimer) window.clearTimeout(ackTimer);
      ackTimer = 0;
      if (id !== null && unacked > 0 && !disposed) CoreApi.ptyAck(id, unacked).catch(() => {});
      unacked = 0;
    };
    const shown = (bytes: number) => {
      unacked += bytes;
      if (unacked >= ACK_BATCH) flushAck();
      else if (!ackTimer) ackTimer = window.setTimeout(flushAck, ACK_DELAY_MS);
    };

    const markActivity = () => {
      setGlow(true);
      window.clearTimeout(glowTimer);
      glowTimer = window.setTimeout(() => setGlow(false), GLOW_MS);
      callbacks.current.onActivity(sessionKey);
    };

    const showOutput = (chunk: string) => {
      term.write(chunk, () => shown(utf8Length(chunk)));
      markActivity();
    };
    const showExit = () => {
      term.write("\r\n\x1b[90m[session ended]\x1b[0m\r\n");
      callbacks.current.onExit(sessionKey);
    };

    const onOutput = (p: { id: number; chunk: string }) => {
      if (disposed) return;
      if (id === null) {
        if (spawning && early.length < EARLY_EVENTS) early.push(["output", p]);
        return;
      }
      if (p.id === id) showOutput(p.chunk);
    };
    const onExitEvent = (payload: unknown) => {
      if (disposed) return;
      if (id === null) {
        if (spawning && early.length < EARLY_EVENTS) early.push(["exit", payload]);
        return;
      }
      if (payload === id) showExit();
    };

    // The glyph size may be known only once something has been drawn; fit
    // then rather than waiting for a resize or a font change.
    const renders = term.onRender(() => {
      if (!fitted) scheduleFit();
    });
    const data = term.onData((text) => {
      if (id !== null) CoreApi.ptyWrite(id, text).catch(() => {});
    });
    // Ctrl+Shift+C and Ctrl+Shift+V copy and paste, as in other Linux
    // terminals (plain Ctrl+C and Ctrl+V belong to the program).
    term.attachCustomKeyEventHandler((e) => {
      if (e.type !== "keydown" || !e.ctrlKey || !e.shiftKey || e.altKey || e.metaKey) return true;
      const key = e.key.toLowerCase();
      if (key === "c" && term.hasSelection()) {
        navigator.clipboard?.writeText(term.getSelection()).catch(() => {});
        return false;
      }
      if (key === "v") {
        navigator.clipboard
          ?.readText()
          .then((text) => {
            if (!disposed && text) term.paste(text);
          })
          .catch(() => {});
        return false;
      }
      return true;
    });

    callbacks.current.register(sessionKey, {
      write: (text) => {
        if (id !== null) CoreApi.ptyWrite(id, text).catch(() => {});
      },
      focus: () => term.focus(),
    });

    // The widget measures its glyphs when it opens; once the real face has
    // loaded it must measure again.
    const refreshFont = () => {
      if (disposed) return;
      term.options.fontFamily = "monospace";
      term.options.fontFamily = TERMINAL_FONT;
      scheduleFit();
    };
    let fontSettled = false;
    const firstFontRefresh = () => {
      if (fontSettled) return;
      fontSettled = true;
      refreshFont();
    };
    const fontTimer = window.setTimeout(firstFontRefresh, 3000);
    const fonts = document.fonts;
    if (fonts) {
      Promise.all([fonts.load("13.5px 'Space Mono'"), fonts.ready]).then(firstFontRefresh, firstFontRefresh);
      fonts.addEventListener("loadingdone", refreshFont);
    }

    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(scheduleFit);
    observer?.observe(surface);
    window.addEventListener("resize", scheduleFit);

    // Subscribe first, then start the shell: nothing it prints is missed.
    (async () => {
      try {
        const subs = await Promise.all([listen("pty-output", onOutput), listen("pty-exit", onExitEvent)]);
        if (disposed) {
          subs.forEach((u) => u());
          return;
        }
        unlisteners.push(...subs);
        spawning = true;
        const newId = await CoreApi.ptySpawn();
        spawning = false;
        if (disposed) {
          // Removed while starting: close it now rather than leave it
          // holding one of the five slots.
          CoreApi.ptyClose(newId).catch(() => {});
          return;
        }
        id = newId;
        const replay = early;
        early = [];
        for (const [kind, payload] of replay) {
          if (kind === "output") {
            if (payload.id === id) showOutput(payload.chunk);
          } else if (payload === id) showExit();
        }
        scheduleFit();
      } catch (e) {
        spawning = false;
        early = [];
        if (!disposed) term.write("\r\n[failed to start shell: " + errorText(e) + "]\r\n");
      }
    })();

    return () => {
      disposed = true;
      if (frame) cancelAnimationFrame(frame);
      window.clearTimeout(fontTimer);
      window.clearTimeout(glowTimer);
      window.clearTimeout(ackTimer);
      fonts?.removeEventListener("loadingdone", refreshFont);
      observer?.disconnect();
      window.removeEventListener("resize", scheduleFit);
      unlisteners.forEach((u) => u());
      data.dispose();
      renders.dispose();
      if (id !== null) CoreApi.ptyClose(id).catch(() => {});
      callbacks.current.register(sessionKey, null);
      termRef.current = null;
      term.dispose();
    };
  }, [sessionKey]);

  useEffect(() => {
    if (!active) return;
    // Every shell refits (a hidden one may have missed a size change) and the
    // shown one takes the keyboard.
    const f = requestAnimationFrame(() => {
      window.dispatchEvent(new Event("resize"));
      termRef.current?.focus();
    });
    return () => cancelAnimationFrame(f);
  }, [active]);

  return (
    <div
      className={"tt-session" + (glow ? " is-glowing" : "")}
      data-tour={active ? "terminal-body" : undefined}
      data-session-key={sessionKey}
      hidden={!active}
    >
      <div className="tt-session__surface" ref={surfaceRef} />
    </div>
  );
}
