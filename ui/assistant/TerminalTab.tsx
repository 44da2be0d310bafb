// The Terminal tab: up to five shells in the workspace folder with a
// composer and help for starting Claude Code, and the free AI chat as a
// second mode.
import { lazy, Suspense, useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useConfig } from "../lib/config";
import { IconDownload, IconPlay, IconPlus, IconSend, IconSparkles, IconTrash } from "../lib/icons";
import { FreeAiPanel } from "./FreeAiPanel";
import { ClaudeCodeHelpDialog } from "./ClaudeCodeHelpDialog";
import {
  activateShell,
  addShell,
  closeShell,
  composerLine,
  initialMode,
  initialShellTabs,
  MAX_SHELL_TABS,
  noticeSeenAtStart,
  shellLabel,
  terminalView,
  type ShellTabs,
  type TerminalMode,
} from "./terminalModel";
import type { SessionHandle } from "./TerminalSession";
import "./terminal.css";
import { Button, Dialog, Tabs } from "../kit";

// The terminal widget is loaded when the first shell is shown.
const TerminalSession = lazy(() => import("./TerminalSession").then((m) => ({ default: m.TerminalSession })));

const GLOW_MS = 900;

export function TerminalTab({ active }: { active: boolean }) {
  const { config, patch } = useConfig();
  const [mode, setMode] = useState<TerminalMode>(() => initialMode(config));
  const [aiPanelCreated, setAiPanelCreated] = useState(() => config?.aiChoice === "free");
  const [noticeSeen, setNoticeSeen] = useState(() => noticeSeenAtStart(config));
  const [tabs, setTabs] = useState<ShellTabs>(initialShellTabs);
  const [glow, setGlow] = useState(false);
  const [composer, setComposer] = useState("");
  const [helpOpen, setHelpOpen] = useState(false);
  const [switchOpen, setSwitchOpen] = useState(false);
  const handles = useRef(new Map<number, SessionHandle>());
  const glowTimer = useRef(0);
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;

  const view = terminalView(config, noticeSeen);
  // Shells start only once the terminal view is actually on screen, and
  // start afresh after the terminal has been turned off and on again.
  const [started, setStarted] = useState(false);
  const onScreen = active && mode === "terminal" && view === "terminal";
  useEffect(() => {
    if (onScreen) setStarted(true);
  }, [onScreen]);
  useEffect(() => {
    if (view !== "terminal") {
      setStarted(false);
      setTabs(initialShellTabs);
    }
  }, [view]);
  useEffect(() => () => window.clearTimeout(glowTimer.current), []);
  // Coming back to the tab puts the keyboard in the shown shell.
  useEffect(() => {
    if (!onScreen) return;
    const f = requestAnimationFrame(() => handles.current.get(tabsRef.current.active)?.focus());
    return () => cancelAnimationFrame(f);
  }, [onScreen]);

  const register = useCallback((key: number, handle: SessionHandle | null) => {
    if (handle) handles.current.set(key, handle);
    else handles.current.delete(key);
  }, []);
  const onExit = useCallback((key: number) => setTabs((t) => closeShell(t, key)), []);
  const onActivity = useCallback((key: number) => {
    if (key !== tabsRef.current.active) return;
    setGlow(true);
    window.clearTimeout(glowTimer.current);
    glowTimer.current = window.setTimeout(() => setGlow(false), GLOW_MS);
  }, []);

  const runCommand = useCallback((text: string) => {
    const handle = handles.current.get(tabsRef.current.active);
    if (!handle) return;
    handle.write(text + "\r");
    handle.focus();
  }, []);

  const sendComposer = () => {
    if (composerLine(composer) === null) return;
    runCommand(composer);
    setComposer("");
  };
  const onComposerKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      sendComposer();
    }
  };

  const gotIt = () => {
    patch({ terminalNoticeSeen: true }).then(
      () => setNoticeSeen(true),
      (e) => console.error("saving the terminal notice failed:", e),
    );
  };

  const switchToFreeAi = () => {
    setSwitchOpen(false);
    setAiPanelCreated(true);
    setMode("mistral");
  };

  return (
    <div className="tt-tab">
      <div className="tt-mode" data-mode="terminal" hidden={mode !== "terminal"}>
        {view === "disabled" && (
          <div className="tt-notice">
            <span className="tt-notice__icon">
              <IconSparkles size={28} />
            </span>
            <h2 className="tt-notice__title">The terminal is turned off</h2>
            <p className="tt-notice__text">You can turn it back on in Settings.</p>
          </div>
        )}
        {view === "warning" && (
          <div className="tt-notice">
            <span className="tt-notice__icon">
              <IconPlay size={28} />
            </span>
            <h2 className="tt-notice__title">Heads up — this is a real terminal</h2>
            <p className="tt-notice__text">
              Commands you run here execute on your computer, in your Tallyleaf folder, just like any command prompt.
              Only run things you understand.
            </p>
            <Button variant="primary" onClick={gotIt}>
              Got it
            </Button>
            <button type="button" className="tt-link tt-notice__help" onClick={() => setHelpOpen(true)}>
              New to Claude Code? How to install it →
            </button>
          </div>
        )}
        {view === "terminal" && (
          <div className="tt-view">
            <header className="tt-header">
              <span className="tt-avatar">
                <IconSparkles size={20} />
              </span>
              <div className="tt-header__titles">
                <h2 className="tt-header__title">Terminal</h2>
                <span className="tt-status">
                  <span className={"tt-status__dot" + (glow ? " is-lit" : "")} aria-hidden="true" />
                  running in your folder
                </span>
              </div>
              <div className="tt-chips">
                <button type="button" className="tt-chip" onClick={() => setSwitchOpen(true)}>
                  <IconSparkles size={15} />
                  Switch to free AI
                </button>
                <button type="button" className="tt-chip" onClick={() => setHelpOpen(true)}>
                  <IconDownload size={15} />
                  How to get Claude Code
                </button>
                <button type="button" className="tt-chip" onClick={() => runCommand("claude")}>
                  <IconPlay size={15} />
                  Try Claude Code
                </button>
              </div>
            </header>

            <Tabs
              className="tt-shells"
              label="Shells"
              items={tabs.keys.map((key, position) => ({ id: String(key), label: shellLabel(position) }))}
              selected={String(tabs.active)}
              onSelect={(id) => setTabs((t) => activateShell(t, Number(id)))}
              onClose={tabs.keys.length > 1 ? (id) => setTabs((t) => closeShell(t, Number(id))) : undefined}
              closeLabel={(_, position) => "Close shell " + (position + 1)}
              closeIcon={<IconTrash size={14} />}
              after={
                tabs.keys.length < MAX_SHELL_TABS && (
                  <button
                    type="button"
                    className="tt-shells__add"
                    aria-label="New shell"
                    onClick={() => setTabs((t) => addShell(t))}
                  >
                    <IconPlus size={15} />
                  </button>
                )
              }
            />

            <div className="tt-stack">
              <Suspense fallback={null}>
                {started &&
                  tabs.keys.map((key) => (
                    <TerminalSession
                      key={key}
                      sessionKey={key}
                      active={key === tabs.active}
                      register={register}
                      onExit={onExit}
                      onActivity={onActivity}
                    />
                  ))}
              </Suspense>
            </div>

            <div className="tt-composer">
              <input
                className="tt-composer__input"
                type="text"
                value={composer}
                placeholder="Type a command, or a message if you've launched an assistant…"
                onChange={(e) => setComposer(e.target.value)}
                onKeyDown={onComposerKey}
                spellCheck={false}
                autoComplete="off"
              />
              <button type="button" className="tt-composer__send" aria-label="Send" onClick={sendComposer}>
                <IconSend size={17} />
              </button>
            </div>
          </div>
        )}
      </div>

      {aiPanelCreated && (
        <div className="tt-mode" data-mode="mistral" hidden={mode !== "mistral"}>
          <FreeAiPanel onBack={() => setMode("terminal")} />
        </div>
      )}

      {switchOpen && <SwitchDialog onStay={() => setSwitchOpen(false)} onSwitch={switchToFreeAi} />}
      {helpOpen && <ClaudeCodeHelpDialog onRun={runCommand} onClose={() => setHelpOpen(false)} />}
    </div>
  );
}

function SwitchDialog({ onStay, onSwitch }: { onStay: () => void; onSwitch: () => void }) {
  return (
    <Dialog
      title="Switch to a free AI?"
      className="tt-dialog tt-switch"
      onClose={onStay}
      footer={
        <>
          <Button onClick={onStay}>Stay here</Button>
          <Button variant="primary" onClick={onSwitch}>
            Got it, switch
          </Button>
        </>
      }
    >
      <p className="tt-dialog__lede">
        This is a free chat assistant (Gemini, Groq, OpenRouter, Mistral and others) for when you don't have Claude.
        It's more limited:
      </p>
      <ul className="tt-bullets">
        <li>
          It <strong>can't</strong> read, create or edit files, or change anything in Tallyleaf.
        </li>
        <li>
          It <strong>can't</strong> use Claude in Chrome, UB Learns, or anything outside the app.
        </li>
        <li>
          It <strong>can</strong> tell you what your assignments are, help you do them right in the chat, and read the
          class material you choose.
        </li>
      </ul>
    </Dialog>
  );
}
