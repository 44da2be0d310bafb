// The onboarding tests' helpers over the shared stand-in for the program
// (lib/fakeCore): a first-run configuration, a configuration store the test
// can read, and commands that complete when the test says so.
import { baseConfig, installHandlers, type Handler } from "../lib/fakeCore";
import type { Config } from "../lib/types";

export type { Handler };

// A first-run configuration: no folder, nothing set up yet.
export const defaultConfig: Config = baseConfig({
  workspaceDir: null,
  setupComplete: false,
  tutorialComplete: false,
  lastSeenVersion: null,
  aiChoice: null,
});

export function installCore(handlers: Record<string, Handler>) {
  const core = installHandlers(handlers);
  return { ...core, called: (cmd: string) => core.calls.filter((c) => c.cmd === cmd) };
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
