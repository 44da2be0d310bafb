// Test-only stand-in for the program at the bridge's boundary: answers
// commands from a table of handlers and records every call.
import type { Config } from "../lib/types";

export type Handler = (args: Record<string, unknown>) => unknown;
export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export const defaultConfig: Config = {
  schemaVersion: 1,
  workspaceDir: null,
  setupComplete: false,
  tutorialComplete: false,
  tutorialChaptersSeen: [],
  folderIcons: {},
  theme: "light",
  terminalEnabled: true,
  terminalNoticeSeen: false,
  arcadeGame: "climb",
  arcadeSkin: "press",
  lastSeenVersion: null,
  aiChoice: null,
  aiOrder: [],
};

export function installCore(handlers: Record<string, Handler>) {
  const calls: Call[] = [];
  window.__TALLYLEAF__ = { key: "test-key", assetBase: "tallyleaf-asset://localhost" };
  window.webkit = {
    messageHandlers: {
      tallyleaf: {
        async postMessage(message: unknown) {
          const { cmd, args } = message as Call;
          calls.push({ cmd, args });
          const handler = handlers[cmd];
          if (!handler) return JSON.stringify({ err: `no handler for ${cmd}` });
          try {
            return JSON.stringify({ ok: (await handler(args)) ?? null });
          } catch (e) {
            return JSON.stringify({ err: e instanceof Error ? e.message : String(e) });
          }
        },
      },
    },
  };
  return { calls, handlers, called: (cmd: string) => calls.filter((c) => c.cmd === cmd) };
}

// get_config / patch_config over one in-memory record, merged shallowly.
export function configStore(initial: Partial<Config> = {}) {
  const store = { config: { ...defaultConfig, ...initial } as Config };
  const handlers: Record<string, Handler> = {
    get_config: () => store.config,
    patch_config: ({ patch }) => {
      store.config = { ...store.config, ...(patch as Partial<Config>) };
      return store.config;
    },
  };
  return { store, handlers };
}

// A command that completes only when the test says so.
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
