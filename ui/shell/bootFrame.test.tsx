import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { ConfigProvider } from "../lib/config";
import { baseConfig, installFakeCore, type FakeCore } from "../lib/fakeCore";
import { AppShell } from "./AppShell";
import { FRAME_KEY, frameOf } from "./bootFrame";

const BOOT = readFileSync(join(__dirname, "../public/boot.js"), "utf8");
let core: FakeCore | null = null;

afterEach(() => {
  core?.uninstall();
  core = null;
  localStorage.clear();
  document.documentElement.removeAttribute("style");
  delete document.documentElement.dataset.boot;
});

// What the page holds when boot.js runs: the splash inside the root.
function runBoot() {
  const root = document.createElement("div");
  root.id = "root";
  root.innerHTML = '<div class="boot-splash">Tallyleaf</div>';
  document.body.replaceChildren(root);
  new Function(BOOT)();
  return root;
}

describe("the saved start-up frame", () => {
  it("keeps the chrome as a start shows it, whatever was on screen when saved", async () => {
    core = installFakeCore(baseConfig());
    render(
      <ConfigProvider>
        <AppShell />
      </ConfigProvider>,
    );
    const nav = within(await screen.findByRole("navigation", { name: "Contents" }));
    fireEvent.click(nav.getByRole("button", { name: /Calendar/ }));
    const shell = document.querySelector(".app-shell")!;
    const frame = frameOf(shell, "--bg: #101010;");

    const copy = document.createElement("div");
    copy.innerHTML = frame.html;
    expect(copy.querySelector(".main-area")!.childElementCount).toBe(0);
    expect(copy.querySelector(".side-box--arcade .side-box__body")!.childElementCount).toBe(0);
    const current = [...copy.querySelectorAll(".nav__item.is-current")].map((b) => b.textContent);
    expect(current).toEqual(["01Dashboard"]);
    expect(copy.querySelectorAll("[aria-current]")).toHaveLength(1);
    expect(copy.querySelector(".kicker__view")!.textContent).toBe("Dashboard");
    expect(copy.querySelectorAll("[data-tour], [data-testid], [id]")).toHaveLength(0);
    expect(copy.querySelector(".workspace-path")!.textContent).toBe(baseConfig().workspaceDir);
    // The live shell is untouched.
    expect(shell.querySelector(".nav__item.is-current")!.textContent).toContain("Calendar");
  });

  it("is painted by boot.js in the saved colours, inert, in place of the splash", () => {
    const html = '<header class="masthead">Tally<b>leaf</b></header><main class="main-area"></main>';
    localStorage.setItem(FRAME_KEY, JSON.stringify({ version: 1, style: "--bg: #101010;", html }));
    const root = runBoot();
    const shell = root.firstElementChild as HTMLElement;
    expect(root.childElementCount).toBe(1);
    expect(shell.className).toBe("app-shell");
    expect(shell.hasAttribute("inert")).toBe(true);
    expect(shell.getAttribute("aria-hidden")).toBe("true");
    expect(shell.innerHTML).toBe(html);
    expect(document.documentElement.style.getPropertyValue("--bg")).toBe("#101010");
    expect(document.documentElement.dataset.boot).toBe("frame");
  });

  it.each([
    ["nothing saved", null],
    ["unreadable", "{not json"],
    ["an older layout", JSON.stringify({ version: 0, style: "", html: "<p>old</p>" })],
    ["no markup", JSON.stringify({ version: 1, style: "" })],
  ])("leaves the splash when the saved frame is %s", (_case, saved) => {
    if (saved !== null) localStorage.setItem(FRAME_KEY, saved);
    const root = runBoot();
    expect(root.innerHTML).toBe('<div class="boot-splash">Tallyleaf</div>');
    expect(document.documentElement.dataset.boot).toBeUndefined();
  });

  it("renders the shell at once when the start waited for the configuration", async () => {
    core = installFakeCore(baseConfig());
    const { askConfigEarly } = await import("../lib/config");
    await act(() => askConfigEarly());
    const { container } = render(
      <ConfigProvider>
        <AppShell />
      </ConfigProvider>,
    );
    // The first commit is the shell, not the splash.
    expect(container.querySelector(".boot-splash")).toBeNull();
    expect(container.querySelector(".sidebar")).not.toBeNull();
  });
});
