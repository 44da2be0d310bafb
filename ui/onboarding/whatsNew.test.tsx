import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ConfigProvider } from "../lib/config";
import { configStore, installHandlers } from "../lib/fakeCore";
import { decideWhatsNew, WhatsNewDialog } from "./WhatsNewDialog";
import { whatsNew } from "./whatsNewNotes";

afterEach(cleanup);

describe("decideWhatsNew", () => {
  const seen = (lastSeenVersion: string | null, setupComplete = true) => ({ setupComplete, lastSeenVersion });
  it.each([
    ["config not loaded", null, "0.3.2", false, "none"],
    ["version unknown", seen("0.3.0"), null, false, "none"],
    ["dismissed in this run", seen("0.3.0"), "0.3.2", true, "none"],
    ["setup not finished", seen("0.3.0", false), "0.3.2", false, "none"],
    ["already seen", seen("0.3.2"), "0.3.2", false, "none"],
    ["update to a version with notes", seen("0.3.0"), "0.3.2", false, "show"],
    ["never seen any version", seen(null), "0.2.1", false, "show"],
    ["update to a version without notes", seen("0.3.2"), "0.3.4", false, "skip"],
    ["a name that only looks like a table key", seen("0.3.2"), "constructor", false, "skip"],
  ])("%s", (_, config, version, dismissed, kind) => {
    expect(decideWhatsNew(config, version, dismissed).kind).toBe(kind);
  });

  it("0.2.0 and 0.2.1 share their notes", () => {
    expect(whatsNew["0.2.0"]).toBe(whatsNew["0.2.1"]);
  });
});

function setup(version: string, lastSeenVersion: string) {
  const { store, handlers } = configStore({ setupComplete: true, lastSeenVersion });
  const core = installHandlers({ ...handlers, "plugin:app_version": () => version });
  const view = render(
    <ConfigProvider>
      <WhatsNewDialog />
    </ConfigProvider>,
  );
  return { store, core, view };
}

describe("what's-new dialog", () => {
  it.each([["Got it"], ["the backdrop"]])("shows the new version's notes once, closed with %s", async (how) => {
    const t = setup("0.3.2", "0.3.0");
    expect(await screen.findByText("New in 0.3.2")).toBeTruthy();
    expect(screen.getByText("Quiet quiz generation, and a bigger Study Break.")).toBeTruthy();
    expect(screen.getByText("No more stray window")).toBeTruthy();

    if (how === "Got it") fireEvent.click(screen.getByRole("button", { name: "Got it" }));
    else fireEvent.click(screen.getByTestId("whats-new"));

    await waitFor(() => expect(t.store.config.lastSeenVersion).toBe("0.3.2"));
    expect(screen.queryByTestId("whats-new")).toBeNull();
  });

  it("a click inside the dialog does not close it", async () => {
    setup("0.4.1", "0.3.3");
    fireEvent.click(await screen.findByText("New in 0.4.1"));
    expect(screen.getByTestId("whats-new")).toBeTruthy();
  });

  it("marks a version without notes as seen, silently and once", async () => {
    const t = setup("0.9.9", "0.4.1");
    await waitFor(() => expect(t.store.config.lastSeenVersion).toBe("0.9.9"));
    expect(t.core.called("patch_config")).toHaveLength(1);
    expect(t.view.container.innerHTML).toBe("");
  });
});
