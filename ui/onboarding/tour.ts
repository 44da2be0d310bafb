// The guided tour on the tour overlay. Loaded on first use.
import { driver } from "driver.js";
import "driver.js/dist/driver.css";
import type { TabId } from "../shell/tabs";
import "./tour.css";
import { tourDescription, tourSteps, visibleAnchor } from "./tourSteps";

export function startTour(setTab: (tab: TabId) => void): Promise<void> {
  return new Promise((resolve) => {
    const tour = driver({
      showProgress: true,
      progressText: "{{current}} of {{total}}",
      nextBtnText: "Next",
      prevBtnText: "Back",
      doneBtnText: "Done",
      allowClose: true,
      overlayClickBehavior: "close",
      allowKeyboardControl: true,
      overlayColor: "rgba(20,18,16,0.72)",
      overlayOpacity: 1,
      stagePadding: 6,
      stageRadius: 0,
      popoverClass: "tallyleaf-tour",
      steps: tourSteps.map((step) => ({
        element: (() => visibleAnchor(step.anchor)) as () => Element,
        popover: { title: step.title, description: tourDescription(step), side: "bottom", align: "start" },
        onHighlightStarted: step.tab ? () => setTab(step.tab!) : undefined,
      })),
      onDestroyed: () => {
        setTab("dashboard");
        resolve();
      },
    });
    tour.drive();
  });
}
