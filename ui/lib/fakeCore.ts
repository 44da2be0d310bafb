// For unit tests only: stands in for the program at the bridge's one
// boundary (the page's message handler), so every layer above it is real.
import type { Config } from "./types";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCore {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  handlers: Record<string, Handler>;
  callsOf(cmd: string): Array<Record<string, unknown>>;
  uninstall(): void;
}

export function baseConfig(over: Partial<Config> = {}): Config {
  return {
    schemaVersion: 1,
    workspaceDir: "/home/sam/Documents/Tallyleaf",
    setupComplete: true,
    tutorialComplete: true,
    tutorialChaptersSeen: [],
    folderIcons: {},
    theme: "light",
    terminalEnabled: true,
    terminalNoticeSeen: false,
    arcadeGame: "climb",
    arcadeSkin: "press",
    lastSeenVersion: "0.4.1",
    aiChoice: "claude",
    aiOrder: [],
    ...over,
  };
}

// A core that answers from `handlers` (anything else answers as an unknown
// command) and records every call.
export function installHandlers(handlers: Record<string, Handler>): FakeCore {
  const calls: FakeCore["calls"] = [];
  window.__TALLYLEAF__ = { key: "test-key", assetBase: "tallyleaf-asset://localhost" };
  window.webkit = {
    messageHandlers: {
      tallyleaf: {
        async postMessage(message: unknown) {
          const { cmd, args } = message as { cmd: string; args: Record<string, unknown> };
          calls.push({ cmd, args });
          const h = handlers[cmd];
          if (!h) return JSON.stringify({ err: `unknown command: ${cmd}` });
          try {
            return JSON.stringify({ ok: (await h(args)) ?? null });
          } catch (e) {
            return JSON.stringify({ err: e instanceof Error ? e.message : String(e) });
          }
        },
      },
    },
  };
  return {
    calls,
    handlers,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    uninstall() {
      delete window.__TALLYLEAF__;
      delete window.webkit;
    },
  };
}

// A core whose configuration lives in memory; get_config and patch_config
// behave like the real ones, anything else answers as an unknown command
// unless the test adds a handler.
export function installFakeCore(config: Config = baseConfig(), extra: Record<string, Handler> = {}): FakeCore {
  let current = { ...config };
  return installHandlers({
    get_config: () => current,
    patch_config: (args) => (current = { ...current, ...(args.patch as Partial<Config>) }),
    ...extra,
  });
}
