import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfigProvider } from "../lib/config";
import { SettingsPage } from "./SettingsPage";
import { configStore, installHandlers, type Handler } from "../lib/fakeCore";

afterEach(cleanup);

function setup(extra: Record<string, Handler> = {}) {
  const { store, handlers } = configStore({ setupComplete: true, workspaceDir: "/home/ann/Documents/Tallyleaf" });
  const core = installHandlers({
    ...handlers,
    "plugin:app_version": () => "0.4.1",
    is_dev: () => false,
    set_workspace: ({ path }) => {
      store.config = { ...store.config, workspaceDir: path as string };
      return store.config;
    },
    ...extra,
  });
  const onReplayTour = vi.fn();
  render(
    <ConfigProvider>
      <SettingsPage active onReplayTour={onReplayTour} />
    </ConfigProvider>,
  );
  return { store, core, onReplayTour };
}

const path = () => screen.getByTestId("settings-path").textContent;

describe("settings page", () => {
  it("changes the folder through the folder dialog", async () => {
    const t = setup({ "plugin:dialog_open": () => "/home/ann/School" });
    await waitFor(() => expect(path()).toBe("/home/ann/Documents/Tallyleaf"));
    fireEvent.click(screen.getByRole("button", { name: "Change folder…" }));
    expect(await screen.findByText("Folder changed. The Documents tab and terminal now point here.")).toBeTruthy();
    expect(path()).toBe("/home/ann/School");
    expect(t.core.called("plugin:dialog_open")[0].args).toEqual({
      title: "Choose your Tallyleaf folder",
      directory: true,
      multiple: false,
    });
  });

  it("a cancelled dialog changes nothing and says nothing", async () => {
    const t = setup({ "plugin:dialog_open": () => null });
    fireEvent.click(screen.getByRole("button", { name: "Change folder…" }));
    await waitFor(() => expect(t.core.called("plugin:dialog_open")).toHaveLength(1));
    expect(t.core.called("set_workspace")).toHaveLength(0);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a refused folder shows the error and keeps the old path", async () => {
    const t = setup({
      "plugin:dialog_open": () => "/proc/nope",
      set_workspace: () => {
        throw "Error: Permission denied (os error 13)";
      },
    });
    await waitFor(() => expect(path()).toBe("/home/ann/Documents/Tallyleaf"));
    const reads = t.core.called("get_config").length;
    fireEvent.click(screen.getByRole("button", { name: "Change folder…" }));
    expect(await screen.findByText("Permission denied (os error 13)")).toBeTruthy();
    expect(t.core.called("get_config")).toHaveLength(reads);
    expect(path()).toBe("/home/ann/Documents/Tallyleaf");
    expect(screen.getByRole("button", { name: "Change folder…" })).toHaveProperty("disabled", false);
  });

  it("the terminal box stores its state at once", async () => {
    const t = setup();
    const box = (await screen.findByLabelText("Show the Terminal tab")) as HTMLInputElement;
    await waitFor(() => expect(box.checked).toBe(true));
    fireEvent.click(box);
    await waitFor(() => expect(box.checked).toBe(false));
    expect(t.store.config.terminalEnabled).toBe(false);
  });

  it.each([
    [false, false],
    [true, true],
  ])("development card when is_dev is %s: shown %s", async (dev, shown) => {
    const t = setup({ is_dev: () => dev });
    await waitFor(() => expect(t.core.called("is_dev")).not.toHaveLength(0));
    await screen.findByText("0.4.1");
    expect(screen.queryByRole("button", { name: "Reset to first launch" }) !== null).toBe(shown);
  });

  it("a refused reset shows its error", async () => {
    setup({
      is_dev: () => true,
      dev_reset: () => {
        throw "dev builds only";
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Reset to first launch" }));
    expect(await screen.findByText("dev builds only")).toBeTruthy();
  });
});

describe("about Tallyleaf", () => {
  const licences = [
    { name: "react", version: "19.3.1", license: "MIT", text: "MIT License\n\nCopyright (c) Meta", kind: "npm" },
    { name: "@fontsource/archivo", version: "5.3.0", license: "OFL-1.1", text: "SIL Open Font License 1.1", kind: "npm" },
    { name: "nlohmann/json", version: "3.11.2", license: "MIT", text: "Copyright (c) 2013-2022 Niels Lohmann", kind: "native" },
  ];
  afterEach(() => vi.unstubAllGlobals());

  const openAbout = async () => {
    setup();
    await screen.findByText("0.4.1");
    fireEvent.click(screen.getByRole("button", { name: "About Tallyleaf" }));
    return screen.getByRole("dialog", { name: "About Tallyleaf" });
  };

  it("shows the version's release notes, then the licences, searchable, each text readable", async () => {
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: URL) => {
      fetched.push(String(url));
      return new Response(JSON.stringify(licences), { headers: { "content-type": "application/json" } });
    });
    const dialog = await openAbout();
    expect(dialog.textContent).toContain("Free AI chat arrives in the Terminal tab.");
    // The list loads only when asked for.
    expect(fetched).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Open-source licences" }));
    expect(await screen.findByText("3 components")).toBeTruthy();
    expect(fetched[0]).toMatch(/\/licences\.json$/);

    const search = screen.getByRole("searchbox", { name: "Search licences" });
    const names = () => screen.getAllByRole("listitem").map((li) => li.querySelector(".st-licence-name")!.textContent);
    const cases: Array<[string, string[]]> = [
      ["ofl", ["@fontsource/archivo"]],
      ["  JSON ", ["nlohmann/json"]],
      ["mit", ["react", "nlohmann/json"]],
      ["nothing-like-it", []],
    ];
    for (const [q, want] of cases) {
      fireEvent.change(search, { target: { value: q } });
      expect(want.length ? names() : screen.queryAllByRole("listitem"), q).toEqual(want.length ? want : []);
      expect(screen.getByRole("status").textContent).toBe(`${want.length} of 3 components`);
    }
    fireEvent.change(search, { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: /nlohmann\/json/ }));
    expect(screen.getByLabelText("Licence of nlohmann/json").textContent).toBe("Copyright (c) 2013-2022 Niels Lohmann");
    fireEvent.click(screen.getByRole("button", { name: "← All licences" }));
    expect(screen.getByText("3 components")).toBeTruthy();
  });

  it("says so when the list cannot be read", async () => {
    vi.stubGlobal("fetch", async () => new Response("gone", { status: 404 }));
    await openAbout();
    fireEvent.click(screen.getByRole("button", { name: "Open-source licences" }));
    expect((await screen.findByRole("alert")).textContent).toContain("the licence list could not be read (404)");
  });
});
