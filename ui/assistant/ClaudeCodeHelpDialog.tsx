// "Get Claude Code": how to install it and start it. Also used by the Study tab.
import { useEffect, useRef, useState } from "react";
import { IconCheck, IconCopy, IconPlay } from "../lib/icons";
import { Button, Dialog } from "../kit";
import { openExternal } from "../lib/open";
import "./terminal.css";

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

export function ClaudeCodeHelpDialog({ onRun, onClose }: { onRun: (command: string) => void; onClose: () => void }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef(0);
  useEffect(() => () => window.clearTimeout(timer.current), []);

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
    <Dialog
      title="Get Claude Code"
      className="tt-dialog tt-help"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="tt-link" onClick={() => openExternal(CLAUDE_CODE_DOCS_URL)}>
            Full docs →
          </button>
          <Button variant="primary" onClick={onClose}>
            Done
          </Button>
        </>
      }
    >
      <p className="tt-dialog__lede">
        Claude Code is a separate product from Anthropic, billed by them — Tallyleaf doesn't include it. Once it's
        installed you can type <code>claude</code> in this terminal and it can read and change the files in your
        Tallyleaf folder.
      </p>
      <ol className="tt-steps">
        <li>
          <span className="tt-steps__title">Install Node.js (18 or newer)</span>
          <button type="button" className="tt-link" onClick={() => openExternal(NODE_DOWNLOAD_URL)}>
            {NODE_DOWNLOAD_URL.replace(/^https:\/\//, "")} →
          </button>
        </li>
        <li>
          <span className="tt-steps__title">Install Claude Code</span>
          <code className="tt-code">{INSTALL_COMMAND}</code>
          <span className="tt-steps__actions">
            <Button icon={copied ? <IconCheck size={15} /> : <IconCopy size={15} />} onClick={copy}>
              {copied ? "Copied" : "Copy"}
            </Button>
            <Button icon={<IconPlay size={15} />} onClick={() => onRun(INSTALL_COMMAND)}>
              Run in terminal
            </Button>
          </span>
        </li>
        <li>
          <span className="tt-steps__title">Start it</span>
          <code className="tt-code">claude</code>
          <span className="tt-steps__actions">
            <Button icon={<IconPlay size={15} />} onClick={() => onRun("claude")}>
              Run in terminal
            </Button>
          </span>
        </li>
      </ol>
    </Dialog>
  );
}
