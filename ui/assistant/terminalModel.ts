// The Terminal tab's rules that need no window: shell tabs, which view is
// shown, the composer, and how much output the page has shown.
import type { Config } from "../lib/types";

export const MAX_SHELL_TABS = 5;

export type TerminalMode = "terminal" | "mistral";
export type TerminalView = "disabled" | "warning" | "terminal";

export interface ShellTabs {
  keys: number[];
  active: number;
  next: number;
}

export const initialShellTabs: ShellTabs = { keys: [0], active: 0, next: 1 };

// Closing the last shell starts a fresh one; closing the shown one shows the
// shell that moves into its place (or the new last one).
export function closeShell(tabs: ShellTabs, key: number): ShellTabs {
  const at = tabs.keys.indexOf(key);
  if (at < 0) return tabs;
  const keys = tabs.keys.filter((k) => k !== key);
  if (keys.length === 0) return { keys: [tabs.next], active: tabs.next, next: tabs.next + 1 };
  const active = tabs.active === key ? keys[Math.min(at, keys.length - 1)] : tabs.active;
  return { keys, active, next: tabs.next };
}

export function addShell(tabs: ShellTabs): ShellTabs {
  if (tabs.keys.length >= MAX_SHELL_TABS) return tabs;
  return { keys: [...tabs.keys, tabs.next], active: tabs.next, next: tabs.next + 1 };
}

export function activateShell(tabs: ShellTabs, key: number): ShellTabs {
  return tabs.keys.includes(key) ? { ...tabs, active: key } : tabs;
}

export function shellLabel(position: number): string {
  return "Shell " + (position + 1);
}

export function initialMode(config: Pick<Config, "aiChoice"> | null): TerminalMode {
  return config?.aiChoice === "free" ? "mistral" : "terminal";
}

// A missing terminalEnabled counts as on, a missing notice mark as seen.
export function terminalView(
  config: Partial<Pick<Config, "terminalEnabled">> | null,
  noticeSeen: boolean,
): TerminalView {
  if (config?.terminalEnabled === false) return "disabled";
  if (!noticeSeen) return "warning";
  return "terminal";
}

export function noticeSeenAtStart(config: Partial<Pick<Config, "terminalNoticeSeen">> | null): boolean {
  return config?.terminalNoticeSeen !== false;
}

// What the composer sends for its text: the text as typed (leading spaces
// and all) and a carriage return, or nothing when it is blank.
export function composerLine(text: string): string | null {
  return text.trim() === "" ? null : text + "\r";
}

// Output is acknowledged to the core in UTF-8 bytes, the unit it counts in.
export function utf8Length(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        n += 4;
        i++;
      } else n += 3;
    } else n += 3;
  }
  return n;
}
