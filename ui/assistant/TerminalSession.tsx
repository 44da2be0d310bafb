// One shell: a terminal widget bound to one core session.
import { FitAddon } from "@xterm/addon-fit";
import { Terminal, type ITerminalOptions } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef, useState } from "react";
import { connectPty } from "./ptyConnection";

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
    let started = false;
    let frame = 0;
    let fitted = false;
    let glowTimer = 0;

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
      if (!started) return;
      const size = `${term.rows} ${term.cols}`;
      const box = surface.parentElement;
      // The size the shell now has, for anyone checking from outside.
      void pty.resize(term.rows, term.cols).then((took) => took && box && !disposed && (box.dataset.ptySize = size));
    };
    const scheduleFit = () => {
      if (disposed) return;
      if (frame) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = 0;
        fitNow();
      });
    };

    const markActivity = () => {
      setGlow(true);
      window.clearTimeout(glowTimer);
      glowTimer = window.setTimeout(() => setGlow(false), GLOW_MS);
      callbacks.current.onActivity(sessionKey);
    };

    const pty = connectPty({
      output: (chunk, drawn) => {
        term.write(chunk, drawn);
        markActivity();
      },
      exited: () => {
        term.write("\r\n\x1b[90m[session ended]\x1b[0m\r\n");
        callbacks.current.onExit(sessionKey);
      },
      failed: (message) => term.write("\r\n[failed to start shell: " + message + "]\r\n"),
      started: () => {
        started = true;
        scheduleFit();
      },
    });

    // The glyph size may be known only once something has been drawn; fit
    // then rather than waiting for a resize or a font change.
    const renders = term.onRender(() => {
      if (!fitted) scheduleFit();
    });
    const data = term.onData((text) => pty.write(text));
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
      write: (text) => pty.write(text),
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

    return () => {
      disposed = true;
      if (frame) cancelAnimationFrame(frame);
      window.clearTimeout(fontTimer);
      window.clearTimeout(glowTimer);
      fonts?.removeEventListener("loadingdone", refreshFont);
      observer?.disconnect();
      window.removeEventListener("resize", scheduleFit);
      pty.dispose();
      data.dispose();
      renders.dispose();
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
