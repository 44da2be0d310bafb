// The main views, the navigation's rules and the masthead's labels.
import {
  IconCalendar,
  IconChecklist,
  IconDocument,
  IconHouse,
  IconMortarboard,
  IconTerminal,
  type IconProps,
} from "../lib/icons";
import type { Config } from "../lib/types";
import type { JSX } from "react";

export type TabId = "dashboard" | "calendar" | "todo" | "documents" | "study" | "agents";

export interface TabRow {
  id: TabId;
  label: string;
  icon: (props: IconProps) => JSX.Element;
}

export const TABS: readonly TabRow[] = [
  { id: "dashboard", label: "Dashboard", icon: IconHouse },
  { id: "calendar", label: "Calendar", icon: IconCalendar },
  { id: "todo", label: "To-Do", icon: IconChecklist },
  { id: "documents", label: "Documents", icon: IconDocument },
  { id: "study", label: "Study", icon: IconMortarboard },
  { id: "agents", label: "Terminal", icon: IconTerminal },
];

// The Terminal tab also carries the free AI chat, so it stays listed for
// users who chose free models even with the terminal turned off.
export function terminalTabVisible(config: Pick<Config, "terminalEnabled" | "aiChoice"> | null): boolean {
  return config?.terminalEnabled === true || config?.aiChoice === "free";
}

export function visibleTabs(config: Pick<Config, "terminalEnabled" | "aiChoice"> | null): TabRow[] {
  const showTerminal = terminalTabVisible(config);
  return TABS.filter((t) => t.id !== "agents" || showTerminal);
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
  return TABS.find((t) => t.id === state.tab)?.label ?? "Local Edition";
}
