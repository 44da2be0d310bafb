import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfigProvider, useConfig, type ConfigContextValue } from "../lib/config";
import { baseConfig, installFakeCore, type FakeCore, type Handler } from "../lib/fakeCore";
import type { Config } from "../lib/types";
import { AppShell } from "./AppShell";
// Loaded ahead, so the shell's lazy pages resolve within a test's time.
import "../documents/DocumentsPage";
import { closeTour, tourTitle } from "./testTour";

let core: FakeCore | null = null;
let shared: ConfigContextValue | null = null;

// Lets a test change the configuration the way views do.
function Capture() {
  shared = useConfig();
  return null;
}

afterEach(() => {
  core?.uninstall();
  core = null;
  shared = null;
  vi.useRealTimers();
});

async function mountShell(over: Partial<Config> = {}, extra: Record<string, Handler> = {}) {
  core = installFakeCore(baseConfig(over), extra);
  const view = render(
    <ConfigProvider>
      <Capture />
      <AppShell />
    </ConfigProvider>,
  );
  await screen.findByRole("navigation", { name: "Contents" });
  return view;
}

const pause = (ms: number) => act(() => new Promise<void>((r) => setTimeout(r, ms)));
const nav = () => within(screen.getByRole("navigation", { name: "Contents" }));
const navLabels = () => nav().getAllByRole("button").map((b) => b.textContent);
const page = (id: string) => document.querySelector<HTMLElement>(`[data-page="${id}"]`)!;
const shownPages = () => [...document.querySelectorAll<HTMLElement>("[data-page]")].filter((p) => !p.hidden);
const viewLabel = () => screen.getByTestId("view-label").textContent;
const helpButton = () => document.querySelector<HTMLElement>('.masthead [data-tour="help"]')!;
const tutorialPatches = () => core!.callsOf("patch_config").filter((a) => (a.patch as Config).tutorialComplete);

describe("what the window shows", () => {
  it("shows the boot splash until the configuration arrives", async () => {
    core = installFakeCore(baseConfig(), { get_config: () => new Promise(() => {}) });
    const { container } = render(
      <ConfigProvider>
        <AppShell />
      </ConfigProvider>,
    );
    expect(container.textContent).toBe("Tallyleaf");
    expect(container.querySelector(".boot-splash")).not.toBeNull();
  });

  it("shows the setup wizard instead of the shell until setup is complete", async () => {
    core = installFakeCore(baseConfig({ setupComplete: false, tutorialComplete: false }));
    render(
      <ConfigProvider>
        <AppShell />
      </ConfigProvider>,
    );
    await screen.findByText("Welcome to Tallyleaf");
    expect(screen.queryByRole("navigation")).toBeNull();
    expect(document.querySelector("[data-page]")).toBeNull();
  });
});

describe("navigation", () => {
  it.each([
    [{ terminalEnabled: true, aiChoice: "claude" }, true],
    [{ terminalEnabled: false, aiChoice: "claude" }, false],
    [{ terminalEnabled: false, aiChoice: "free" }, true],
  ])("with %o the Terminal tab is listed: %s", async (over, listed) => {
    await mountShell(over);
    const want = ["01Dashboard", "02Calendar", "03To-Do", "04Documents", "05Study"];
    if (listed) want.push("06Terminal");
    expect(navLabels()).toEqual(want);
    if (listed) expect(nav().getByText("Terminal").closest("button")!.dataset.tour).toBe("tab-terminal");
    // The page is there either way; only its button comes and goes.
    expect(page("agents")).not.toBeNull();
  });

  it("follows the configuration when the terminal is switched off and on", async () => {
    await mountShell({ terminalEnabled: true, aiChoice: "claude" });
    fireEvent.click(nav().getByText("Terminal"));
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["agents"]);
    const terminalPage = page("agents").firstElementChild;

    // As the settings page does it: through the shared configuration.
    await act(() => shared!.patch({ terminalEnabled: false }));
    expect(navLabels()).toHaveLength(5);
    // Its page stays mounted, but the shell no longer shows an unlisted tab.
    expect(page("agents").firstElementChild).toBe(terminalPage);
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["dashboard"]);

    await act(() => shared!.patch({ terminalEnabled: true }));
    expect(navLabels().at(-1)).toBe("06Terminal");
  });

  it("highlights the current tab only while settings and the arcade are closed", async () => {
    await mountShell();
    const current = () => nav().queryAllByRole("button").filter((b) => b.getAttribute("aria-current") === "page");
    const gear = screen.getByRole("button", { name: "Settings" });

    fireEvent.click(nav().getByText("To-Do"));
    expect(current().map((b) => b.textContent)).toEqual(["03To-Do"]);
    expect(viewLabel()).toBe("To-Do");

    fireEvent.click(gear);
    expect(current()).toEqual([]);
    expect(viewLabel()).toBe("Settings");
    expect(gear.getAttribute("aria-pressed")).toBe("true");
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["settings"]);

    // Any tab closes the settings page.
    fireEvent.click(nav().getByText("Calendar"));
    expect(gear.getAttribute("aria-pressed")).toBe("false");
    expect(viewLabel()).toBe("Calendar");
    expect(current().map((b) => b.textContent)).toEqual(["02Calendar"]);
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["calendar"]);

    // The gear toggles; "Change folder" only opens.
    fireEvent.click(gear);
    fireEvent.click(gear);
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["calendar"]);
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    expect(viewLabel()).toBe("Settings");
  });

  it("shows the semester in the kicker", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 9, 14, 12, 0));
    await mountShell();
    expect(screen.getByTestId("semester").textContent).toBe("Fall 2025");
  });

  it("shows the workspace folder", async () => {
    await mountShell({ workspaceDir: "/home/ana/Uni stuff" });
    expect(document.querySelector(".side-box--workspace .workspace-path")!.textContent).toBe("/home/ana/Uni stuff");
  });
});

describe("pages", () => {
  it("creates every page once and keeps it mounted while switching", async () => {
    await mountShell({ terminalEnabled: true });
    const ids = ["settings", "arcade", "dashboard", "calendar", "todo", "documents", "study", "agents"];
    expect([...document.querySelectorAll<HTMLElement>("[data-page]")].map((p) => p.dataset.page)).toEqual(ids);
    // Pages loaded on first use appear once their code has arrived.
    await waitFor(() => expect(ids.filter((id) => !page(id).firstElementChild)).toEqual([]), { timeout: 15_000 });
    const before = new Map(ids.map((id) => [id, page(id).firstElementChild]));

    const visits: Array<[() => void, string]> = [
      [() => fireEvent.click(nav().getByText("Terminal")), "agents"],
      [() => fireEvent.click(nav().getByText("Calendar")), "calendar"],
      [() => fireEvent.click(screen.getByRole("button", { name: "Settings" })), "settings"],
      [() => fireEvent.click(nav().getByText("Terminal")), "agents"],
      [() => fireEvent.click(nav().getByText("Dashboard")), "dashboard"],
    ];
    for (const [go, shown] of visits) {
      go();
      expect(shownPages().map((p) => p.dataset.page)).toEqual([shown]);
      expect(page(shown).classList.contains("is-active")).toBe(true);
      for (const id of ids) {
        expect(page(id).firstElementChild).toBe(before.get(id));
        expect(before.get(id)!.isConnected).toBe(true);
      }
    }
  });
});

describe("guided tour", () => {
  it("runs one tour when help is pressed twice, and stores that it was seen", async () => {
    await mountShell();
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    const help = helpButton();
    fireEvent.click(help);
    fireEvent.click(help);
    // Starting the tour closes settings and shows the Dashboard first.
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["dashboard"]);
    await pause(150);
    expect(document.querySelector(".driver-popover")).toBeNull();

    await closeTour();
    await waitFor(() => expect(tutorialPatches()).toHaveLength(1));
    // refresh follows the patch, so the shared copy learns about it.
    await waitFor(() => expect(shared!.config!.tutorialComplete).toBe(true));
    await pause(500);
    expect(tutorialPatches()).toHaveLength(1);
    expect(document.querySelector(".driver-popover")).toBeNull();

    // Once it has ended it can be replayed.
    fireEvent.click(help);
    await closeTour();
    await waitFor(() => expect(tutorialPatches()).toHaveLength(2));
  });

  it("starts by itself while the tour is owed, once, even with help pressed too", async () => {
    await mountShell({ tutorialComplete: false });
    fireEvent.click(helpButton());
    await closeTour();
    await waitFor(() => expect(tutorialPatches()).toHaveLength(1));
    await pause(600);
    expect(tutorialPatches()).toHaveLength(1);
    expect(document.querySelector(".driver-popover")).toBeNull();
  });

  it("lets the tour switch tabs and comes back to the Dashboard", async () => {
    await mountShell();
    fireEvent.click(nav().getByText("Study"));
    fireEvent.click(helpButton());
    await waitFor(() => expect(document.querySelector(".driver-popover")).not.toBeNull(), { timeout: 3000 });
    // Forward to the Calendar step, which switches the tab.
    for (const [from, to] of [
      ["This is Tallyleaf", "Six sections"],
      ["Six sections", "Calendar"],
    ]) {
      await waitFor(() => expect(tourTitle()).toBe(from));
      fireEvent.click(document.querySelector(".driver-popover-next-btn")!);
      await waitFor(() => expect(tourTitle()).toBe(to));
    }
    await waitFor(() => expect(shownPages().map((p) => p.dataset.page)).toEqual(["calendar"]));
    await closeTour();
    expect(shownPages().map((p) => p.dataset.page)).toEqual(["dashboard"]);
  });

  it("still ends cleanly when storing the result fails", async () => {
    await mountShell();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    core!.handlers.patch_config = () => {
      throw "disk full";
    };
    fireEvent.click(helpButton());
    await closeTour();
    await waitFor(() => expect(error).toHaveBeenCalled());
    // The guard was cleared, so the tour can be asked for again.
    fireEvent.click(helpButton());
    await closeTour();
    await waitFor(() => expect(core!.callsOf("patch_config")).toHaveLength(2));
    error.mockRestore();
  });
});
