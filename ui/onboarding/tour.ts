// The guided tour on the tour overlay. Loaded on first use.
import { driver } from "driver.js";
import "driver.js/dist/driver.css";
import type { TabId } from "../shell/pageTypes";
import "./tour.css";
import { navStep, tourDescription, tourSteps, visibleAnchor, type TourStep } from "./tourSteps";

// The steps as the window stands: the sections step names the tabs on show.
function stepsNow(): TourStep[] {
  const labels = [...document.querySelectorAll('[data-tour="nav"] .nav__label')].map((l) => l.textContent ?? "");
  return tourSteps.map((s) => (s.anchor === "nav" ? { ...s, ...navStep(labels) } : s));
}

export function startTour(setTab: (tab: TabId) => void): Promise<void> {
  return new Promise((resolve) => {
    let ended = false;
    const end = () => {
      if (ended) return;
      ended = true;
      setTab("dashboard");
      resolve();
    };
    const tour = driver({
      showProgress: true,
      progressText: "{{current}} of {{total}}",
      nextBtnText: "Next",
      prevBtnText: "Back",
      doneBtnText: "Done",
      allowClose: true,
      overlayClickBehavior: "close",
      allowKeyboardControl: true,
      // The desktop's "reduce motion" setting: steps change without gliding.
      animate: !window.matchMedia?.("(prefers-reduced-motion: reduce)").matches,
      overlayColor: "rgba(20,18,16,0.72)",
      overlayOpacity: 1,
      stagePadding: 6,
      stageRadius: 0,
      popoverClass: "tallyleaf-tour",
      steps: stepsNow().map((step) => ({
        element: (() => visibleAnchor(step.anchor)) as () => Element,
        popover: { title: step.title, description: tourDescription(step), side: "bottom", align: "start" },
        onHighlightStarted: step.tab ? () => setTab(step.tab!) : undefined,
      })),
      // The overlay skips onDestroyed when it is closed before its first step
      // has finished appearing, so take it down here and end the tour either way.
      onDestroyStarted: () => {
        tour.destroy();
        end();
      },
      onDestroyed: end,
    });
    tour.drive();
  });
}
