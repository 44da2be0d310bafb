import { afterEach, describe, expect, it } from "vitest";
import type { TabId } from "../shell/pageTypes";
import { runTour } from "./runTour";
import { tourSteps } from "./tourSteps";

afterEach(() => {
  document.body.innerHTML = "";
});

const key = (k: string) => {
  window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
  window.dispatchEvent(new KeyboardEvent("keyup", { key: k, bubbles: true }));
};
const title = () => document.querySelector(".driver-popover-title")?.textContent;
// The overlay ignores keys while it animates between steps, so press until
// the wanted step is up (a press either moves one step or is ignored).
async function pressUntil(k: string | null, want: string) {
  for (let i = 0; i < 100 && title() !== want; i++) {
    if (k) key(k);
    await new Promise((r) => setTimeout(r, 50));
  }
  expect(title()).toBe(want);
}

describe("guided tour", () => {
  it("switches tabs as steps start, and ends on the dashboard when Escape closes it", async () => {
    const tabs: TabId[] = [];
    const done = runTour({ setTab: (t) => tabs.push(t) });
    await pressUntil(null, "This is Tallyleaf");
    expect(document.querySelector(".driver-popover")?.classList.contains("tallyleaf-tour")).toBe(true);
    expect(document.querySelector(".driver-popover-progress-text")?.textContent).toBe("1 of 10");

    for (const step of tourSteps.slice(1, 8)) {
      await pressUntil("ArrowRight", step.title);
    }
    expect(title()).toBe("The Terminal");
    expect(tabs).toEqual(["dashboard", "calendar", "todo", "documents", "agents"]);

    // Going back does not switch back.
    await pressUntil("ArrowLeft", "One viewer for everything");
    expect(tabs.at(-1)).toBe("agents");

    key("Escape");
    await done;
    expect(tabs.at(-1)).toBe("dashboard");
    expect(document.querySelector(".driver-popover")).toBeNull();
  });
});
