import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore, type Handler } from "../lib/fakeCore";
import { DOWNLOAD_PAGE, UpdateBanner } from "./UpdateBanner";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

function mount(handlers: Record<string, Handler>) {
  core = installFakeCore(undefined, handlers);
  return render(<UpdateBanner />);
}

const banner = () => document.querySelector(".update-banner");
const button = (name: string) => screen.getByRole("button", { name });

describe("UpdateBanner", () => {
  it.each<[string, Handler]>([
    ["no newer version", () => null],
    ["a failed check", () => {
      throw "offline";
    }],
  ])("shows nothing after %s", async (_, check) => {
    mount({ "plugin:update_check": check });
    await waitFor(() => expect(core!.callsOf("plugin:update_check")).toHaveLength(1));
    await act(() => new Promise<void>((r) => setTimeout(r, 50)));
    expect(banner()).toBeNull();
  });

  it("installs and restarts, with the button disabled meanwhile", async () => {
    let finish!: () => void;
    mount({
      "plugin:update_check": () => ({ version: "0.5.0" }),
      "plugin:update_install": () => new Promise<void>((r) => (finish = r)),
      "plugin:restart": () => null,
    });
    await screen.findByText("0.5.0");
    expect(banner()!.textContent).toContain("Tallyleaf 0.5.0 is available");

    fireEvent.click(button("Update & restart"));
    expect((button("installing…") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("status").textContent).toBe("Tallyleaf 0.5.0 is available — installing…");
    expect(core!.callsOf("plugin:restart")).toHaveLength(0);
    await act(async () => finish());
    await waitFor(() => expect(core!.callsOf("plugin:restart")).toHaveLength(1));
  });

  it("offers a retry and the download page when installing fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    mount({
      "plugin:update_check": () => ({ version: "0.5.0" }),
      "plugin:update_install": () => {
        throw "signature mismatch";
      },
      "plugin:open_url": () => null,
    });
    await screen.findByText("0.5.0");
    fireEvent.click(button("Update & restart"));
    await screen.findByText(/— download failed/);
    expect(screen.getByRole("status").textContent).toBe("Tallyleaf 0.5.0 is available — download failed");
    expect(document.activeElement).toBe(button("Try again"));
    expect(error).toHaveBeenCalledWith("update download/install failed:", "signature mismatch");
    expect(banner()!.textContent).toContain("Tallyleaf 0.5.0 is available — download failed");
    expect(screen.queryByRole("button", { name: "Update & restart" })).toBeNull();

    fireEvent.click(button("Download from the site instead"));
    await waitFor(() => expect(core!.callsOf("plugin:open_url")).toEqual([{ url: DOWNLOAD_PAGE }]));

    fireEvent.click(button("Try again"));
    await waitFor(() => expect(core!.callsOf("plugin:update_install")).toHaveLength(2));
    await screen.findByRole("button", { name: "Try again" });
    error.mockRestore();
  });

  it("sends a copy that cannot replace itself to the download page", async () => {
    mount({ "plugin:update_check": () => ({ version: "0.5.0", installable: false }), "plugin:open_url": () => null });
    await screen.findByText("0.5.0");
    expect(screen.queryByRole("button", { name: "Update & restart" })).toBeNull();
    fireEvent.click(button("Download from the site instead"));
    await waitFor(() => expect(core!.callsOf("plugin:open_url")).toEqual([{ url: DOWNLOAD_PAGE }]));
    expect(core!.callsOf("plugin:update_install")).toHaveLength(0);
  });

  it("can be dismissed", async () => {
    mount({ "plugin:update_check": () => ({ version: "0.5.0" }) });
    await screen.findByText("0.5.0");
    fireEvent.click(button("Dismiss"));
    expect(banner()).toBeNull();
  });
});
