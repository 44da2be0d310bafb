// "Get Claude Code": how to install it and start it. Also used by the Study tab.
import { useEffect, useRef, useState } from "react";
import { IconCheck, IconCopy, IconPlay } from "../lib/icons";
import { Platform } from "../lib/platform";
import "./terminal.css";
import { useEscape } from "../lib/useEscape";

export const NODE_DOWNLOAD_URL = "https://nodejs.org/en/download";
export const CLAUDE_CODE_DOCS_URL = "https://docs.anthropic.com/en/docs/claude-code/overview";
export const INSTALL_COMMAND = "npm install -g @anthropic-ai/claude-code";

const COPIED_MS = 1500;

export async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  // Older web views: copy through a selected text field.
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.appendChild(field);
  field.select();
  const ok = document.execCommand("copy");
  field.remove();
  if (!ok) throw new Error("copy failed");
}

function openUrl(url: string) {
  Platform.openUrl(url).catch((e) => console.error("opening a link failed:", e));
}

export function ClaudeCodeHelpDialog({ onRun, onClose }: { onRun: (command: string) => void; onClose: () => void }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef(0);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  useEscape(onClose);

  const copy = () => {
    copyText(INSTALL_COMMAND).then(
      () => {
        setCopied(true);
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };

  return (
    <div className="tt-backdrop" onClick={onClose}>
      <div
        className="tt-dialog tt-help"
        role="dialog"
        aria-modal="true"
        aria-labelledby="tt-help-title"
        onClick={(e) => e.stopPropagation()}
      >
        <h2 id="tt-help-title" className="tt-dialog__title">
          Get Claude Code
        </h2>
        <p className="tt-dialog__lede">
          Claude Code is a separate product from Anthropic, billed by them — Tallyleaf doesn't include it. Once it's
          installed you can type <code>claude</code> in this terminal and it can read and change the files in your
          Tallyleaf folder.
        </p>
        <ol className="tt-steps">
          <li>
            <span className="tt-steps__title">Install Node.js (18 or newer)</span>
            <button type="button" className="tt-link" onClick={() => openUrl(NODE_DOWNLOAD_URL)}>
              {NODE_DOWNLOAD_URL.replace(/^https:\/\//, "")} →
            </button>
          </li>
          <li>
            <span className="tt-steps__title">Install Claude Code</span>
            <code className="tt-code">{INSTALL_COMMAND}</code>
            <span className="tt-steps__actions">
              <button type="button" className="tt-button" onClick={copy}>
                {copied ? <IconCheck size={15} /> : <IconCopy size={15} />}
                {copied ? "Copied" : "Copy"}
              </button>
              <button type="button" className="tt-button" onClick={() => onRun(INSTALL_COMMAND)}>
                <IconPlay size={15} />
                Run in terminal
              </button>
            </span>
          </li>
          <li>
            <span className="tt-steps__title">Start it</span>
            <code className="tt-code">claude</code>
            <span className="tt-steps__actions">
              <button type="button" className="tt-button" onClick={() => onRun("claude")}>
                <IconPlay size={15} />
                Run in terminal
              </button>
            </span>
          </li>
        </ol>
        <div className="tt-dialog__footer">
          <button type="button" className="tt-link" onClick={() => openUrl(CLAUDE_CODE_DOCS_URL)}>
            Full docs →
          </button>
          <button type="button" className="tt-button tt-button--primary" onClick={onClose}>
            Done
          </button>
        </div>
      </div>
    </div>
  );
}
