// The window's frame: boot splash, setup wizard or shell, and the tour.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { CoreApi } from "../lib/coreApi";
import { useConfig } from "../lib/config";
import { Backdrop } from "./Backdrop";
import { Masthead } from "./Masthead";
import { Sidebar } from "./Sidebar";
import {
  ArcadePanel,
  CalendarPage,
  DashboardPage,
  DocumentsPage,
  runTour,
  SettingsPage,
  SetupWizard,
  StudyPage,
  TerminalPage,
  TodoPage,
  WhatsNewDialog,
  type PageProps,
} from "./slots";
import { terminalTabVisible, viewLabel, visibleTabs, type TabId } from "./tabs";
import { UpdateBanner } from "./UpdateBanner";

// Gives the shell time to lay out the page the tour starts on.
export const TOUR_DELAY_MS = 300;

const TAB_PAGES: ReadonlyArray<[TabId, (p: PageProps) => ReactNode]> = [
  ["dashboard", DashboardPage],
  ["calendar", CalendarPage],
  ["todo", TodoPage],
  ["documents", DocumentsPage],
  ["study", StudyPage],
  ["agents", TerminalPage],
];

function Page({ id, active, children }: { id: string; active: boolean; children: ReactNode }) {
  return (
    <section className={"page" + (active ? " is-active" : "")} data-page={id} hidden={!active}>
      {children}
    </section>
  );
}

export function AppShell() {
  const { config, refresh } = useConfig();
  const [tab, setTab] = useState<TabId>("dashboard");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [arcadeOpen, setArcadeOpen] = useState(false);
  // A ref, not state: two presses within one render must still see it set.
  const touring = useRef(false);

  const navigate = useCallback((next: TabId) => {
    setSettingsOpen(false);
    setArcadeOpen(false);
    setTab(next);
  }, []);

  const startTour = useCallback(() => {
    if (touring.current) return;
    touring.current = true;
    setSettingsOpen(false);
    setTab("dashboard");
    window.setTimeout(async () => {
      try {
        await runTour({ setTab: navigate });
      } catch (e) {
        console.error("tour failed:", e);
      }
      touring.current = false;
      try {
        await CoreApi.patchConfig({ tutorialComplete: true });
        await refresh();
      } catch (e) {
        console.error("could not store that the tour was seen:", e);
      }
    }, TOUR_DELAY_MS);
  }, [navigate, refresh]);

  const setupComplete = config?.setupComplete === true;
  const tutorialComplete = config?.tutorialComplete === true;
  useEffect(() => {
    if (setupComplete && !tutorialComplete) startTour();
  }, [setupComplete, tutorialComplete, startTour]);

  // Leaving the Terminal tab on screen after it was switched off would show a
  // page the navigation no longer lists.
  const terminalVisible = terminalTabVisible(config);
  const wasVisible = useRef(terminalVisible);
  useEffect(() => {
    if (wasVisible.current && !terminalVisible && !touring.current) setTab((t) => (t === "agents" ? "dashboard" : t));
    wasVisible.current = terminalVisible;
  }, [terminalVisible]);

  const tabs = useMemo(() => visibleTabs(config), [config]);

  if (!config) return <div className="boot-splash">Tallyleaf</div>;
  if (!setupComplete) return <SetupWizard onFinish={startTour} />;

  const toggleSettings = () => {
    setArcadeOpen(false);
    setSettingsOpen((open) => !open);
  };
  const openSettings = () => {
    setArcadeOpen(false);
    setSettingsOpen(true);
  };
  const toggleArcade = () => {
    setSettingsOpen(false);
    setArcadeOpen((open) => !open);
  };
  const tabShown = !settingsOpen && !arcadeOpen;

  return (
    <div className="app-shell">
      <Backdrop />
      <Masthead
        viewLabel={viewLabel({ settingsOpen, arcadeOpen, tab })}
        settingsOpen={settingsOpen}
        onHelp={startTour}
        onGear={toggleSettings}
      />
      <UpdateBanner />
      <WhatsNewDialog />
      <div className="shell-body">
        <Sidebar
          tabs={tabs}
          highlighted={tabShown ? tab : null}
          workspaceDir={config.workspaceDir}
          onSelectTab={navigate}
          onChangeFolder={openSettings}
          onToggleArcade={toggleArcade}
        />
        <main className="main-area">
          <Page id="settings" active={settingsOpen}>
            <SettingsPage active={settingsOpen} onReplayTour={startTour} />
          </Page>
          <Page id="arcade" active={arcadeOpen}>
            <ArcadePanel active={arcadeOpen} onClose={() => setArcadeOpen(false)} />
          </Page>
          {TAB_PAGES.map(([id, View]) => {
            const active = tabShown && tab === id;
            return (
              <Page key={id} id={id} active={active}>
                <View active={active} navigate={navigate} />
              </Page>
            );
          })}
        </main>
      </div>
    </div>
  );
}
