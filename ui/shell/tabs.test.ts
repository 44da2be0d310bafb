import { describe, expect, it } from "vitest";
import { semesterLabel, tabAnchor, viewLabel, visibleTabs } from "./tabs";

describe("semesterLabel", () => {
  it.each([
    [2026, 0, "Spring 2026"],
    [2025, 4, "Spring 2025"],
    [2025, 5, "Summer 2025"],
    [2025, 7, "Summer 2025"],
    [2025, 8, "Fall 2025"],
    [2025, 9, "Fall 2025"],
    [2025, 11, "Fall 2025"],
  ])("%i month %i reads %s", (year, month, want) => {
    // The last evening of the month, so a time-zone slip would show.
    const lastDay = new Date(year, month + 1, 0, 23, 59);
    expect(semesterLabel(new Date(year, month, 1, 0, 1))).toBe(want);
    expect(semesterLabel(lastDay)).toBe(want);
  });
});

describe("tab visibility", () => {
  it.each([
    [true, "claude", true],
    [false, "claude", false],
    [false, null, false],
    [false, "free", true],
    [true, "free", true],
  ])("terminalEnabled %s, aiChoice %s → Terminal listed: %s", (terminalEnabled, aiChoice, listed) => {
    const ids = visibleTabs({ terminalEnabled, aiChoice }).map((t) => t.id);
    expect(ids).toEqual(
      ["dashboard", "calendar", "todo", "documents", "study", "agents"].filter((id) => listed || id !== "agents"),
    );
  });

  it("anchors the Terminal button as tab-terminal", () => {
    expect(["dashboard", "todo", "agents"].map((id) => tabAnchor(id as never))).toEqual([
      "tab-dashboard",
      "tab-todo",
      "tab-terminal",
    ]);
  });
});

describe("view label", () => {
  it.each([
    [{ settingsOpen: true, arcadeOpen: false, tab: "todo" }, "Settings"],
    [{ settingsOpen: false, arcadeOpen: true, tab: "todo" }, "Arcade"],
    [{ settingsOpen: false, arcadeOpen: false, tab: "agents" }, "Terminal"],
    [{ settingsOpen: false, arcadeOpen: false, tab: "nowhere" }, "Local Edition"],
  ])("%o → %s", (state, want) => {
    expect(viewLabel(state as never)).toBe(want);
  });
});
