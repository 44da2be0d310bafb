import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfigProvider } from "../lib/config";
import { SetupWizard } from "./SetupWizard";
import { configStore, deferred, installHandlers, type Handler } from "../lib/fakeCore";

afterEach(cleanup);

function setup(extra: Record<string, Handler> = {}) {
  const { store, handlers } = configStore();
  const core = installHandlers({
    ...handlers,
    "plugin:home_dir": () => "/home/ann/",
    "plugin:app_version": () => "0.4.1",
    set_workspace: ({ path }) => {
      store.config = { ...store.config, workspaceDir: path as string };
      return store.config;
    },
    ai_key_status: () => false,
    ...extra,
  });
  const onFinish = vi.fn();
  render(
    <ConfigProvider>
      <SetupWizard onFinish={onFinish} />
    </ConfigProvider>,
  );
  const click = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
  const title = () => screen.getByRole("heading", { level: 1 }).textContent;
  const pathText = () => screen.getByTestId("wizard-path").textContent;
  return { store, core, onFinish, click, title, pathText };
}

describe("setup wizard", () => {
  it("walks the five steps, makes the folder once, and stores the finish before starting the tour", async () => {
    const t = setup();
    expect(t.title()).toBe("Welcome to Tallyleaf");
    t.click("Get started");
    expect(t.title()).toBe("Your folder is ready");
    await waitFor(() => expect(t.pathText()).toBe("/home/ann/Documents/Tallyleaf"));
    expect(t.core.called("set_workspace").map((c) => c.args)).toEqual([{ path: "/home/ann/Documents/Tallyleaf" }]);

    // Back and forward again does not prepare the folder a second time.
    t.click("Back");
    t.click("Get started");
    expect(t.pathText()).toBe("/home/ann/Documents/Tallyleaf");
    t.click("Continue");
    expect(t.title()).toBe("Your terminal");
    t.click("Next");
    expect(t.title()).toBe("How will you use AI?");
    t.click("Back");
    expect(t.title()).toBe("Your terminal");
    t.click("Next");
    expect(t.core.called("set_workspace")).toHaveLength(1);

    fireEvent.click(screen.getByText("I have a Claude subscription"));
    await waitFor(() => expect(t.title()).toBe("You're set"));
    // Stored at once, before the finish.
    expect(t.store.config.aiChoice).toBe("claude");
    expect(t.store.config.setupComplete).toBe(false);

    t.click("Start the tour");
    await waitFor(() => expect(t.onFinish).toHaveBeenCalledTimes(1));
    expect(t.store.config).toMatchObject({ setupComplete: true, lastSeenVersion: "0.4.1" });
    const cmds = t.core.calls.map((c) => c.cmd);
    expect(cmds.slice(cmds.lastIndexOf("patch_config") + 1)).toContain("get_config");
  });

  it("shows a failed folder setup and tries again on the next visit", async () => {
    let attempt = 0;
    const second = deferred<null>();
    const t = setup({
      set_workspace: () => {
        attempt += 1;
        if (attempt === 1) throw "Error: Permission denied (os error 13)";
        return second.promise;
      },
    });
    t.click("Get started");
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Permission denied (os error 13)");
    expect(t.pathText()).toBe("…");
    expect(screen.getByRole("button", { name: "Continue" })).toHaveProperty("disabled", true);

    t.click("Back");
    t.click("Get started");
    await waitFor(() => expect(t.pathText()).toBe("creating…"));
    expect(screen.getByRole("button", { name: "Setting up…" })).toHaveProperty("disabled", true);
    expect(screen.queryByRole("alert")).toBeNull();

    await act(async () => second.resolve(null));
    await waitFor(() => expect(t.pathText()).toBe("/home/ann/Documents/Tallyleaf"));
    expect(screen.getByRole("button", { name: "Continue" })).toHaveProperty("disabled", false);
    expect(attempt).toBe(2);
  });

  async function toAiStep(t: ReturnType<typeof setup>) {
    t.click("Get started");
    await waitFor(() => expect(t.pathText()).toBe("/home/ann/Documents/Tallyleaf"));
    t.click("Continue");
    t.click("Next");
  }

  it("free-models branch: Continue waits for a key, the skip link and Change my answer", async () => {
    const t = setup();
    await toAiStep(t);
    fireEvent.click(screen.getByText("Use free AI models"));
    expect(await screen.findByText("Your free AI models")).toBeTruthy();
    await waitFor(() => expect(screen.getByText("Pick one to start")).toBeTruthy());
    expect(screen.getByRole("button", { name: "Continue" })).toHaveProperty("disabled", true);

    t.click("← Change my answer");
    expect(t.title()).toBe("How will you use AI?");
    expect(t.store.config.aiChoice).toBeNull();

    fireEvent.click(screen.getByText("Use free AI models"));
    t.click("Set this up later");
    await waitFor(() => expect(t.title()).toBe("You're set"));
    expect(t.store.config.aiChoice).toBe("free");
  });

  it.each([
    ["a known version is stored as seen", () => "0.4.1", { setupComplete: true, lastSeenVersion: "0.4.1" }],
    [
      "an unreadable version is left out",
      () => {
        throw "no version";
      },
      { setupComplete: true },
    ],
  ])("finish: %s", async (_, appVersion, patch) => {
    const t = setup({ "plugin:app_version": appVersion });
    await toAiStep(t);
    fireEvent.click(screen.getByText("I have a Claude subscription"));
    await waitFor(() => expect(t.title()).toBe("You're set"));
    t.click("Start the tour");
    await waitFor(() => expect(t.onFinish).toHaveBeenCalledTimes(1));
    const patches = t.core.called("patch_config");
    expect(patches[patches.length - 1].args.patch).toEqual(patch);
  });

  it("stays on the AI step when the choice cannot be stored", async () => {
    const t = setup();
    await toAiStep(t);
    t.core.handlers.patch_config = () => {
      throw "disk full";
    };
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    fireEvent.click(screen.getByText("I have a Claude subscription"));
    await waitFor(() => expect(spy).toHaveBeenCalled());
    spy.mockRestore();
    expect(t.title()).toBe("How will you use AI?");
  });
});
