import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { emitForTest } from "../lib/bridge";
import { ConfigProvider, useConfig } from "../lib/config";
import { baseConfig, installFakeCore, type FakeCore, type Handler } from "../lib/fakeCore";
import type { Config } from "../lib/types";
import { deferred } from "../lib/fakeCore";
import { ClaudeCodeHelpDialog, CLAUDE_CODE_DOCS_URL, INSTALL_COMMAND, NODE_DOWNLOAD_URL } from "./ClaudeCodeHelpDialog";
import { TerminalTab } from "./TerminalTab";

// The widget asks the page for things jsdom lacks; these answer as a plain
// screen would.
beforeAll(() => {
  // Opening a widget in jsdom is slow; a loaded machine must not fail a wait.
  configure({ asyncUtilTimeout: 15_000 });
  window.matchMedia ??= ((media: string) => ({
    matches: false,
    media,
    onchange: null,
    addListener() {},
    removeListener() {},
    addEventListener() {},
    removeEventListener() {},
    dispatchEvent: () => false,
  })) as unknown as typeof window.matchMedia;
  HTMLCanvasElement.prototype.getContext = (() => null) as unknown as typeof HTMLCanvasElement.prototype.getContext;
});

let core: FakeCore | null = null;
afterEach(() => {
  cleanup();
  core?.uninstall();
  core = null;
  vi.useRealTimers();
});

function mount(config: Partial<Config>, handlers: Record<string, Handler> = {}) {
  let nextId = 1;
  core = installFakeCore(baseConfig(config), {
    pty_spawn: () => nextId++,
    pty_write: () => null,
    pty_resize: () => null,
    pty_close: () => null,
    pty_ack: () => null,
    ...handlers,
  });
  // As in the shell, the page is created once the configuration has loaded.
  function Page() {
    const { config } = useConfig();
    return config ? <TerminalTab active /> : null;
  }
  const view = render(
    <ConfigProvider>
      <Page />
    </ConfigProvider>,
  );
  return { core, view };
}

const screenText = (container: HTMLElement) => container.querySelector(".tt-session:not([hidden]) .xterm-rows")?.textContent ?? "";
const tabLabels = () => screen.queryAllByRole("tab").map((t) => t.textContent);
const activeTab = () => screen.getAllByRole("tab").find((t) => t.getAttribute("aria-selected") === "true")?.textContent;

describe("which view is shown", () => {
  it("the terminal turned off shows the disabled view and starts nothing", async () => {
    const { core } = mount({ terminalEnabled: false, terminalNoticeSeen: true });
    expect(await screen.findByText("The terminal is turned off")).toBeTruthy();
    expect(screen.getByText("You can turn it back on in Settings.")).toBeTruthy();
    expect(core.callsOf("pty_spawn")).toEqual([]);
  });

  it("the warning comes first; a shell starts only after Got it is stored", async () => {
    const { core } = mount({ terminalNoticeSeen: false });
    await screen.findByText("Heads up — this is a real terminal");
    expect(core.callsOf("pty_spawn")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Got it" }));
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(1));
    expect(core.callsOf("patch_config")).toEqual([{ patch: { terminalNoticeSeen: true } }]);
    expect(tabLabels()).toEqual(["Shell 1"]);
  });

  it("a failed Got it leaves the warning up", async () => {
    const { core } = mount(
      { terminalNoticeSeen: false },
      {
        patch_config: () => {
          throw "Permission denied (os error 13)";
        },
      },
    );
    vi.spyOn(console, "error").mockImplementation(() => {});
    fireEvent.click(await screen.findByRole("button", { name: "Got it" }));
    await waitFor(() => expect(core.callsOf("patch_config")).toHaveLength(1));
    await act(async () => {});
    expect(screen.getByText("Heads up — this is a real terminal")).toBeTruthy();
    expect(core.callsOf("pty_spawn")).toEqual([]);
  });

  it("free AI users land in the chat and can go back to the terminal; shells survive the switch", async () => {
    const { core } = mount({ aiChoice: "free", terminalNoticeSeen: true });
    fireEvent.click(await screen.findByRole("button", { name: "← Back to terminal" }));
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(1));

    fireEvent.click(screen.getByRole("button", { name: "Switch to free AI" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Switch to a free AI?")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Got it, switch" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.querySelector('[data-mode="terminal"]')!.hasAttribute("hidden")).toBe(true);
    expect(core.callsOf("pty_close")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "← Back to terminal" }));
    expect(document.querySelector('[data-mode="terminal"]')!.hasAttribute("hidden")).toBe(false);
    expect(core.callsOf("pty_spawn")).toHaveLength(1);
  });
});

describe("shells", () => {
  it("shows output, acknowledges it, and types into the shown shell", async () => {
    const { core, view } = mount({ terminalNoticeSeen: true });
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(1));
    act(() => {
      emitForTest("pty-output", { id: 1, chunk: "grüße from the shell\r\n" });
      emitForTest("pty-output", { id: 99, chunk: "someone else's output" });
    });
    await waitFor(() => expect(screenText(view.container)).toContain("grüße from the shell"));
    expect(screenText(view.container)).not.toContain("someone else");
    await waitFor(() => expect(core.callsOf("pty_ack")).toEqual([{ id: 1, bytes: 24 }]));

    // The composer sends what was typed, leading spaces and all.
    const composer = screen.getByPlaceholderText("Type a command, or a message if you've launched an assistant…");
    fireEvent.change(composer, { target: { value: "   ls -la" } });
    fireEvent.keyDown(composer, { key: "Enter" });
    expect((composer as HTMLInputElement).value).toBe("");
    fireEvent.change(composer, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    fireEvent.click(screen.getByRole("button", { name: "Try Claude Code" }));
    await waitFor(() =>
      expect(core.callsOf("pty_write")).toEqual([
        { id: 1, data: "   ls -la\r" },
        { id: 1, data: "claude\r" },
      ]),
    );
  });

  it("output that arrives before the id is answered is still shown", async () => {
    const spawn = deferred<number>();
    const { core, view } = mount({ terminalNoticeSeen: true }, { pty_spawn: () => spawn.promise });
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(1));
    act(() => emitForTest("pty-output", { id: 7, chunk: "early prompt$ " }));
    await act(async () => spawn.resolve(7));
    await waitFor(() => expect(screenText(view.container)).toContain("early prompt$"));
  });

  it("five tabs at most; closing the shown third shows the one now third", async () => {
    const { core } = mount({ terminalNoticeSeen: true });
    expect(await screen.findByRole("tab")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Close shell 1" })).toBeNull();
    for (let i = 0; i < 4; i++) fireEvent.click(screen.getByRole("button", { name: "New shell" }));
    expect(tabLabels()).toEqual(["Shell 1", "Shell 2", "Shell 3", "Shell 4", "Shell 5"]);
    expect(screen.queryByRole("button", { name: "New shell" })).toBeNull();
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(5));

    fireEvent.click(screen.getAllByRole("tab")[2]);
    const third = document.querySelector(".tt-session:not([hidden])")!.getAttribute("data-session-key");
    fireEvent.click(screen.getByRole("button", { name: "Close shell 3" }));
    await waitFor(() => expect(core.callsOf("pty_close")).toEqual([{ id: 3 }]));
    expect(tabLabels()).toEqual(["Shell 1", "Shell 2", "Shell 3", "Shell 4"]);
    expect(activeTab()).toBe("Shell 3");
    const shown = document.querySelector(".tt-session:not([hidden])")!.getAttribute("data-session-key");
    expect(shown).not.toBe(third);
    expect(screen.getByRole("button", { name: "New shell" })).toBeTruthy();
  }, 60_000);

  it("a shell that ends shows [session ended]; the only one is replaced by a fresh shell", async () => {
    const { core, view } = mount({ terminalNoticeSeen: true });
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(1));
    act(() => emitForTest("pty-exit", 1));
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(2));
    expect(tabLabels()).toEqual(["Shell 1"]);
    // The ended widget is gone with its tab; its id is closed (a no-op).
    await waitFor(() => expect(core.callsOf("pty_close")).toEqual([{ id: 1 }]));
    expect(view.container.querySelectorAll(".tt-session")).toHaveLength(1);
  });

  it("a tab closed while its shell is starting closes that shell once its id arrives", async () => {
    const pending = deferred<number>();
    let calls = 0;
    const { core } = mount({ terminalNoticeSeen: true }, { pty_spawn: () => (++calls === 2 ? pending.promise : calls) });
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "New shell" }));
    await waitFor(() => expect(core.callsOf("pty_spawn")).toHaveLength(2));
    fireEvent.click(screen.getByRole("button", { name: "Close shell 2" }));
    expect(core.callsOf("pty_close")).toEqual([]);
    await act(async () => pending.resolve(42));
    await waitFor(() => expect(core.callsOf("pty_close")).toEqual([{ id: 42 }]));
  });

  it("a refused start is shown in the widget and the tab stays", async () => {
    const { view } = mount(
      { terminalNoticeSeen: true },
      {
        pty_spawn: () => {
          throw "terminal limit reached (5 sessions)";
        },
      },
    );
    await waitFor(() =>
      expect(screenText(view.container)).toContain("[failed to start shell: terminal limit reached (5 sessions)]"),
    );
    expect(tabLabels()).toEqual(["Shell 1"]);
  });
});

describe("Get Claude Code", () => {
  function renderDialog() {
    const onRun = vi.fn();
    const onClose = vi.fn();
    core = installFakeCore(baseConfig(), { "plugin:open_url": () => null });
    render(<ClaudeCodeHelpDialog onRun={onRun} onClose={onClose} />);
    return { onRun, onClose, core };
  }

  it("runs the commands, opens the links in the browser and closes from the backdrop only", async () => {
    const { onRun, onClose, core } = renderDialog();
    const [runInstall, runClaude] = screen.getAllByRole("button", { name: "Run in terminal" });
    fireEvent.click(runInstall);
    fireEvent.click(runClaude);
    expect(onRun.mock.calls).toEqual([[INSTALL_COMMAND], ["claude"]]);

    fireEvent.click(screen.getByRole("button", { name: "nodejs.org/en/download →" }));
    fireEvent.click(screen.getByRole("button", { name: "Full docs →" }));
    await waitFor(() =>
      expect(core.callsOf("plugin:open_url")).toEqual([{ url: NODE_DOWNLOAD_URL }, { url: CLAUDE_CODE_DOCS_URL }]),
    );

    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("Copy puts the command on the clipboard and says Copied for 1.5 s; a failure changes nothing", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderDialog();
    vi.useFakeTimers();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(writeText).toHaveBeenCalledWith(INSTALL_COMMAND);
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1499));
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();

    writeText.mockRejectedValue(new Error("denied"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
  });

  it("from the warning, Run in terminal does nothing (no shell is shown)", async () => {
    const { core } = mount({ terminalNoticeSeen: false });
    fireEvent.click(await screen.findByRole("button", { name: "New to Claude Code? How to install it →" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Run in terminal" })[1]);
    await act(async () => {});
    expect(core.callsOf("pty_write")).toEqual([]);
    expect(core.callsOf("pty_spawn")).toEqual([]);
  });
});
