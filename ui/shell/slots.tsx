// Where the views of each area plug into the shell. An area that lands
// replaces its placeholder here with its real component; the props are the
// contract between the shell and that area.
import { useConfig } from "../lib/config";
import type { TabId } from "./tabs";
export { DashboardPage } from "../planner/DashboardPage";
export { CalendarPage } from "../planner/CalendarPage";
export { TodoPage } from "../planner/TodoPage";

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

function Placeholder({ label, detail }: { label: string; detail?: string }) {
  return (
    <div className="placeholder" data-placeholder={label}>
      <p>{label} — coming soon</p>
      {detail && <p className="placeholder__detail">{detail}</p>}
    </div>
  );
}

// Names the folder it will list, so a folder change shows here already.
export function DocumentsPage(_: PageProps) {
  const { config } = useConfig();
  return <Placeholder label="Documents" detail={config?.workspaceDir ?? undefined} />;
}
export function StudyPage(_: PageProps) {
  return <Placeholder label="Study" />;
}
export { TerminalPage } from "../assistant/TerminalPage";
export { SettingsPage } from "../onboarding/SettingsPage";
export function ArcadePanel(_: { active: boolean; onClose: () => void }) {
  return <Placeholder label="Arcade" />;
}
// The Study Break cabinet in the sidebar; its bar button calls onOpenPanel,
// which opens the arcade panel, or closes it when it is open.
export function StudyBreakCabinet(_: { onOpenPanel: () => void }) {
  return <Placeholder label="Study Break" />;
}
// Shown instead of the shell until setupComplete is true. onFinish is called
// after the wizard has stored its choices; the shell then starts the tour.
export { SetupWizard } from "../onboarding/SetupWizard";
// Shown under the masthead; decides by itself whether to open.
export { WhatsNewDialog } from "../onboarding/WhatsNewDialog";
// Runs the guided tour; resolves when it ends, however it ends.
export { runTour } from "../onboarding/runTour";
