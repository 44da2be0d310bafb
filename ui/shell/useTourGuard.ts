// Starts the guided tour at most once at a time: from the wizard's finish, the
// help button, the settings page, or by itself while the tour is still owed.
import { useCallback, useEffect, useRef } from "react";
import { CoreApi } from "../lib/coreApi";
import type { Config } from "../lib/types";
import { runTour } from "../onboarding/runTour";
import type { TabId } from "./pageTypes";

// Gives the shell time to lay out the page the tour starts on.
export const TOUR_DELAY_MS = 300;

interface TourGuardOptions {
  config: Config | null;
  refresh: () => Promise<void>;
  // Puts the shell on the tour's first page (settings closed, Dashboard).
  prepare: () => void;
  // How the tour switches tabs as it goes.
  setTab: (tab: TabId) => void;
}

export function useTourGuard({ config, refresh, prepare, setTab }: TourGuardOptions) {
  // A ref, not state: two requests within one render must both see it.
  const running = useRef(false);
  const latest = useRef({ refresh, prepare, setTab });
  latest.current = { refresh, prepare, setTab };

  const startTour = useCallback(() => {
    if (running.current) return;
    running.current = true;
    latest.current.prepare();
    window.setTimeout(async () => {
      try {
        await runTour({ setTab: (tab) => latest.current.setTab(tab) });
      } catch (e) {
        console.error("tour failed:", e);
      }
      running.current = false;
      try {
        await CoreApi.patchConfig({ tutorialComplete: true });
        await latest.current.refresh();
      } catch (e) {
        console.error("could not store that the tour was seen:", e);
      }
    }, TOUR_DELAY_MS);
  }, []);

  const setupComplete = config?.setupComplete === true;
  const tutorialComplete = config?.tutorialComplete === true;
  useEffect(() => {
    if (setupComplete && !tutorialComplete) startTour();
  }, [setupComplete, tutorialComplete, startTour]);

  return { startTour, isRunning: () => running.current };
}
