// The one list of the main tabs: id, label, icon, page and when it is
// listed. Adding a tab is one entry here. Every page but the first one shown
// (the Dashboard) is a lazy import, so its code stays out of the script that
// runs before the window's first frame; the shell waits for it inside
// Suspense. The arcade panel and the Study Break cabinet plug in at the bottom.
import { lazy, type ComponentType, type JSX } from "react";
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
import { DashboardPage } from "../planner/DashboardPage";
import type { ArcadePanelProps, PageProps, StudyBreakCabinetProps, TabId } from "./pageTypes";
import { ArcadePanelEntry, StudyBreakEntry } from "../arcade/entries";

export type VisibilityConfig = Pick<Config, "terminalEnabled" | "aiChoice">;

export interface PageEntry {
  id: TabId;
  label: string;
  icon: (props: IconProps) => JSX.Element;
  page: ComponentType<PageProps>;
  // Listed only when this answers true; always listed without it.
  visible?: (config: VisibilityConfig | null) => boolean;
}

// The Terminal tab also carries the free AI chat, so it stays listed for
// users who chose free models even with the terminal turned off.
export function terminalTabVisible(config: VisibilityConfig | null): boolean {
  return config?.terminalEnabled === true || config?.aiChoice === "free";
}

// A component loaded on first render, for entries whose code should stay out
// of the start-up script: `lazyPage(() => import("../x/XPage").then((m) => m.XPage))`.
export function lazyPage<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  return lazy(() => load().then((c) => ({ default: c })));
}

export const PAGES: readonly PageEntry[] = [
  // Dashboard
  { id: "dashboard", label: "Dashboard", icon: IconHouse, page: DashboardPage },
  // Calendar
  { id: "calendar", label: "Calendar", icon: IconCalendar, page: lazyPage(() => import("../planner/CalendarPage").then((m) => m.CalendarPage)) },
  // To-Do
  { id: "todo", label: "To-Do", icon: IconChecklist, page: lazyPage(() => import("../planner/TodoPage").then((m) => m.TodoPage)) },
  // Documents
  { id: "documents", label: "Documents", icon: IconDocument, page: lazyPage(() => import("../documents/DocumentsPage").then((m) => m.DocumentsPage)) },
  // Study
  { id: "study", label: "Study", icon: IconMortarboard, page: lazyPage(() => import("../study/StudyTab").then((m) => m.StudyTab)) },
  // Terminal
  { id: "agents", label: "Terminal", icon: IconTerminal, page: lazyPage(() => import("../assistant/TerminalPage").then((m) => m.TerminalPage)), visible: terminalTabVisible },
];

// The arcade panel, shown in place of the tabs.
export const ArcadePanel: ComponentType<ArcadePanelProps> = ArcadePanelEntry;

// The Study Break cabinet in the sidebar.
export const StudyBreakCabinet: ComponentType<StudyBreakCabinetProps> = StudyBreakEntry;

