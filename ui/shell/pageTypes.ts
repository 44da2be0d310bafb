// The contract between the shell and the pages it shows. Imports no page, so
// pages can import it without a cycle.

export type TabId = "dashboard" | "calendar" | "todo" | "documents" | "study" | "agents";

export interface PageProps {
  // True while this page is the one shown.
  active: boolean;
  // Makes another tab current (closes settings and the arcade panel).
  navigate: (tab: TabId) => void;
}

export interface TourOptions {
  // Switches the shell's current tab while the tour runs.
  setTab: (tab: TabId) => void;
}

export interface ArcadePanelProps {
  active: boolean;
  onClose: () => void;
}

// The Study Break cabinet in the sidebar; its bar button calls onOpenPanel,
// which opens the arcade panel, or closes it when it is open.
export interface StudyBreakCabinetProps {
  onOpenPanel: () => void;
}
