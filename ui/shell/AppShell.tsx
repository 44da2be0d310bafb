// The window's frame: boot splash, setup wizard or shell, and the tour.
import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useConfig } from "../lib/config";
import { Platform } from "../lib/platform";
import { Backdrop } from "./Backdrop";
import { ErrorBoundary } from "./ErrorBoundary";
import { Masthead } from "./Masthead";
import { ArcadePanel, lazyPage, PAGES, terminalTabVisible } from "./pages";
import type { TabId } from "./pageTypes";
import { Sidebar } from "./Sidebar";
import { viewLabel, visibleTabs } from "./tabs";
import { useTourGuard } from "./useTourGuard";

// Off the first frame's path: the wizard runs once, the release notes show
// once per version, and Settings opens from the gear.
const SetupWizard = lazyPage(() => import("../onboarding/SetupWizard").then((m) => m.SetupWizard));
const WhatsNewDialog = lazyPage(() => import("../onboarding/WhatsNewDialog").then((m) => m.WhatsNewDialog));
const SettingsPage = lazyPage(() => import("../settings/SettingsPage").then((m) => m.SettingsPage));
// Its check runs after the first paint anyway.
const UpdateBanner = lazyPage(() => import("./UpdateBanner").then((m) => m.UpdateBanner));
// Only an editor closed with a failed save has anything to show here.
const UnsavedFilesNotice = lazyPage(() => import("./UnsavedFilesNotice").then((m) => m.UnsavedFilesNotice));
// Ctrl+K's search box; listens from just after the first paint.
const SearchLauncher = lazyPage(() => import("../search/SearchLauncher").then((m) => m.SearchLauncher));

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
  const navigate = useCallback((next: TabId) => {
    setSettingsOpen(false);
    setArcadeOpen(false);
    setTab(next);
  }, []);

  const { startTour, isRunning } = useTourGuard({
    config,
    refresh,
    prepare: () => {
      setSettingsOpen(false);
      setTab("dashboard");
    },
    setTab: navigate,
  });

  // Leaving the Terminal tab on screen after it was switched off would show a
  // page the navigation no longer lists.
  const terminalVisible = terminalTabVisible(config);
  const wasVisible = useRef(terminalVisible);
  useEffect(() => {
    if (wasVisible.current && !terminalVisible && !isRunning()) setTab((t) => (t === "agents" ? "dashboard" : t));
    wasVisible.current = terminalVisible;
  }, [terminalVisible]);

  const tabs = useMemo(() => visibleTabs(config), [config]);

  // Marks for the start-up benchmark: the shell's first commit and the frame after it.
  // The pages not on screen mount once that frame is painted: their code,
  // and what they do at mount (listings, feeds, a shell), wait for it.
  const shellMarked = useRef(false);
  const shellShown = config?.setupComplete === true;
  const [othersMounted, setOthersMounted] = useState(false);
  useLayoutEffect(() => {
    if (!shellShown || shellMarked.current) return;
    shellMarked.current = true;
    performance.mark?.("tallyleaf:shell");
    requestAnimationFrame(() => {
      performance.mark?.("tallyleaf:shell-frame");
      setTimeout(() => {
        setOthersMounted(true);
        Platform.firstFrame().catch(() => {});
      });
    });
  }, [shellShown]);

  // The frame the next start paints first: kept while the window shows its
  // start state, so it has the current tabs, folder and colours.
  const shellRef = useRef<HTMLDivElement>(null);
  const atStart = tab === PAGES[0].id && !settingsOpen && !arcadeOpen;
  useEffect(() => {
    if (!config) return;
    if (config.setupComplete !== true) {
      void import("./bootFrame").then((m) => m.forgetFrame());
      return;
    }
    if (!atStart) return;
    const id = window.setTimeout(() => {
      const shell = shellRef.current;
      if (shell) void import("./bootFrame").then((m) => m.saveFrame(shell));
    }, 1000);
    return () => window.clearTimeout(id);
  }, [config, atStart]);

  const splash = <div className="boot-splash">Tallyleaf</div>;
  if (!config) return splash;
  if (config.setupComplete !== true)
    return (
      <Suspense fallback={splash}>
        <SetupWizard onFinish={startTour} />
      </Suspense>
    );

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
    <div className="app-shell" ref={shellRef}>
      <Backdrop />
      <Masthead
        viewLabel={viewLabel({ settingsOpen, arcadeOpen, tab })}
        settingsOpen={settingsOpen}
        onHelp={startTour}
        onGear={toggleSettings}
      />
      {othersMounted && (
        <>
          <Suspense fallback={null}>
            <UpdateBanner />
          </Suspense>
          <Suspense fallback={null}>
            <WhatsNewDialog />
          </Suspense>
          <Suspense fallback={null}>
            <SearchLauncher navigate={navigate} />
          </Suspense>
        </>
      )}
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
            {(othersMounted || settingsOpen) && (
              <ErrorBoundary what="Settings" resetKey={settingsOpen} onBack={() => setSettingsOpen(false)}>
                <Suspense fallback={null}>
                  <SettingsPage active={settingsOpen} onReplayTour={startTour} />
                </Suspense>
              </ErrorBoundary>
            )}
          </Page>
          <Page id="arcade" active={arcadeOpen}>
            {(othersMounted || arcadeOpen) && (
              <ErrorBoundary what="the arcade" resetKey={arcadeOpen} onBack={() => setArcadeOpen(false)}>
                <ArcadePanel active={arcadeOpen} onClose={() => setArcadeOpen(false)} />
              </ErrorBoundary>
            )}
          </Page>
          {PAGES.map(({ id, label, page: View }) => {
            const active = tabShown && tab === id;
            return (
              <Page key={id} id={id} active={active}>
                {(othersMounted || active) && (
                  <ErrorBoundary what={label} resetKey={active} onBack={() => navigate(PAGES[0].id)}>
                    <Suspense fallback={null}>
                      <View active={active} navigate={navigate} />
                    </Suspense>
                  </ErrorBoundary>
                )}
              </Page>
            );
          })}
        </main>
      </div>
      {othersMounted && (
        <Suspense fallback={null}>
          <UnsavedFilesNotice />
        </Suspense>
      )}
    </div>
  );
}
