import { describe, expect, it } from "vitest";
import {
  addShell,
  closeShell,
  composerLine,
  initialMode,
  initialShellTabs,
  noticeSeenAtStart,
  terminalView,
  utf8Length,
  type ShellTabs,
} from "./terminalModel";

const tabs = (keys: number[], active: number, next: number): ShellTabs => ({ keys, active, next });

describe("shell tabs", () => {
  it.each([
    ["closing the shown middle tab shows the one that moves into its place", tabs([0, 1, 2, 3, 4], 2, 5), 2, tabs([0, 1, 3, 4], 3, 5)],
    ["closing the shown last tab shows the new last one", tabs([0, 1, 2], 2, 3), 2, tabs([0, 1], 1, 3)],
    ["closing another tab keeps the shown one", tabs([0, 1, 2], 0, 3), 1, tabs([0, 2], 0, 3)],
    ["closing the only tab starts a fresh one", tabs([4], 4, 5), 4, tabs([5], 5, 6)],
    ["an unknown key changes nothing", tabs([0, 1], 1, 2), 7, tabs([0, 1], 1, 2)],
  ])("%s", (_, before, key, after) => {
    expect(closeShell(before, key)).toEqual(after);
  });

  it("adds up to five shells, each shown as it is added, and then no more", () => {
    let t = initialShellTabs;
    for (let i = 0; i < 4; i++) t = addShell(t);
    expect(t).toEqual(tabs([0, 1, 2, 3, 4], 4, 5));
    expect(addShell(t)).toBe(t);
    // Keys are never handed out twice, even after closing.
    t = addShell(closeShell(t, 4));
    expect(t.keys).toEqual([0, 1, 2, 3, 5]);
  });
});

describe("which view and mode", () => {
  it.each([
    [{ terminalEnabled: false }, true, "disabled"],
    [{ terminalEnabled: false }, false, "disabled"],
    [{ terminalEnabled: true }, false, "warning"],
    [{ terminalEnabled: true }, true, "terminal"],
    [{}, true, "terminal"],
  ] as const)("%o with notice seen %s shows %s", (config, seen, view) => {
    expect(terminalView(config, seen)).toBe(view);
  });

  it.each([
    [{ terminalNoticeSeen: false }, false],
    [{ terminalNoticeSeen: true }, true],
    [{}, true],
  ])("notice seen at start for %o: %s", (config, seen) => {
    expect(noticeSeenAtStart(config)).toBe(seen);
  });

  it.each([
    ["free", "mistral"],
    ["claude", "terminal"],
    [null, "terminal"],
  ] as const)("aiChoice %s opens in %s mode", (aiChoice, mode) => {
    expect(initialMode({ aiChoice })).toBe(mode);
  });
});

describe("composer", () => {
  it.each([
    ["ls", "ls\r"],
    ["   ls -la", "   ls -la\r"],
    ["echo hi  ", "echo hi  \r"],
    ["", null],
    ["   \t ", null],
  ])("%j sends %j", (text, line) => {
    expect(composerLine(text)).toBe(line);
  });
});

describe("acknowledged bytes", () => {
  it.each(["plain", "grüße", "€ and ✓", "emoji 😀 here", "\u001b[90m[session ended]\u001b[0m", "", "\uFFFD"])(
    "%j counts as its UTF-8 length",
    (text) => {
      expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
    },
  );
});
