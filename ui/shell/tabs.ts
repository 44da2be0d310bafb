// The navigation's rules and the masthead's labels, over the page registry.
import { PAGES, type PageEntry, type VisibilityConfig } from "./pages";
import type { TabId } from "./pageTypes";

export type { TabId };
export type TabRow = PageEntry;

export function visibleTabs(config: VisibilityConfig | null): PageEntry[] {
  return PAGES.filter((p) => !p.visible || p.visible(config));
}

// The tour finds the Terminal button as "tab-terminal".
export function tabAnchor(id: TabId): string {
  return id === "agents" ? "tab-terminal" : `tab-${id}`;
}

export function semesterLabel(today: Date = new Date()): string {
  const month = today.getMonth();
  const season = month <= 4 ? "Spring" : month <= 7 ? "Summer" : "Fall";
  return `${season} ${String(today.getFullYear()).padStart(4, "0")}`;
}

export function viewLabel(state: { settingsOpen: boolean; arcadeOpen: boolean; tab: TabId }): string {
  if (state.settingsOpen) return "Settings";
  if (state.arcadeOpen) return "Arcade";
  return PAGES.find((t) => t.id === state.tab)?.label ?? "Local Edition";
}
