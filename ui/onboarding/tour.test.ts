import { afterEach, describe, expect, it } from "vitest";
import type { TabId } from "../shell/pageTypes";
import { runTour } from "./runTour";
import { navStep, tourSteps } from "./tourSteps";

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

describe("the sections step", () => {
  it.each([
    [
      ["Dashboard", "Calendar", "To-Do", "Documents", "Study", "Terminal"],
      "Six sections",
      "Dashboard for the overview, Calendar and To-Do for what's due, Documents for your files, Study for quizzes and flashcards from your notes, and Terminal for the command line.",
    ],
    [
      ["Dashboard", "Calendar", "To-Do", "Documents", "Study"],
      "Five sections",
      "Dashboard for the overview, Calendar and To-Do for what's due, Documents for your files, and Study for quizzes and flashcards from your notes.",
    ],
  ])("%j is %j", (labels, wantTitle, wantHtml) => {
    expect(navStep(labels)).toEqual({ title: wantTitle, html: wantHtml });
  });
});

describe("guided tour", () => {
  it("names the sections on show, switches tabs as steps start, and ends on the dashboard when Escape closes it", async () => {
    document.body.innerHTML =
      '<nav data-tour="nav">' +
      ["Dashboard", "Calendar", "To-Do", "Documents", "Study", "Terminal"].map((l) => `<button><span class="nav__label">${l}</span></button>`).join("") +
      "</nav>";
    const tabs: TabId[] = [];
    const done = runTour({ setTab: (t) => tabs.push(t) });
    await pressUntil(null, "This is Tallyleaf");
    expect(document.querySelector(".driver-popover")?.classList.contains("tallyleaf-tour")).toBe(true);
    expect(document.querySelector(".driver-popover-progress-text")?.textContent).toBe("1 of 11");
    await pressUntil("ArrowRight", "Six sections");
    expect(document.querySelector(".driver-popover-description")?.textContent).toContain("Study for quizzes");

    for (const step of tourSteps.slice(2, 9)) {
      await pressUntil("ArrowRight", step.title);
    }
    expect(title()).toBe("The Terminal");
    expect(tabs).toEqual(["dashboard", "calendar", "todo", "documents", "study", "agents"]);

    // Going back switches to a step's own tab; a step without one stays put.
    await pressUntil("ArrowLeft", "Study");
    expect(tabs.at(-1)).toBe("study");
    await pressUntil("ArrowLeft", "One viewer for everything");
    expect(tabs.at(-1)).toBe("study");

    key("Escape");
    await done;
    expect(tabs.at(-1)).toBe("dashboard");
    expect(document.querySelector(".driver-popover")).toBeNull();
  });
});
