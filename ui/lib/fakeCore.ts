// For unit tests only: the one stand-in for the program. It answers at the
// bridge's one boundary (the page's message handler), so every layer above
// it is real: a configuration kept in memory, data documents kept as file
// texts, commands that complete when the test says so.
import { emitForTest } from "./bridge";
import type { Config } from "./types";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCore {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  handlers: Record<string, Handler>;
  callsOf(cmd: string): Array<Record<string, unknown>>;
  // The calls of one command, with their names.
  called(cmd: string): Array<{ cmd: string; args: Record<string, unknown> }>;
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
    called: (cmd) => calls.filter((c) => c.cmd === cmd),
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

// A first-run configuration: no folder, nothing set up yet.
export const firstRunConfig: Config = baseConfig({
  workspaceDir: null,
  setupComplete: false,
  tutorialComplete: false,
  lastSeenVersion: null,
  aiChoice: null,
});

// get_config / patch_config over one record the test can read, merged
// shallowly; starts from a first run.
export function configStore(initial: Partial<Config> = {}) {
  const store = { config: { ...firstRunConfig, ...initial } as Config };
  const handlers: Record<string, Handler> = {
    get_config: () => store.config,
    patch_config: ({ patch }) => {
      store.config = { ...store.config, ...(patch as Partial<Config>) };
      return store.config;
    },
  };
  return { store, handlers };
}

// read_text_file / write_text_file over a record of workspace-relative
// paths the test can read; `onWrite` hears every write's path.
export function textFileHandlers(files: Record<string, string>, onWrite?: (relPath: string) => void): Record<string, Handler> {
  return {
    read_text_file: (a) => {
      const f = files[a.relPath as string];
      if (f === undefined) throw "No such file or directory (os error 2)";
      return f;
    },
    write_text_file: (a) => {
      files[a.relPath as string] = a.contents as string;
      onWrite?.(a.relPath as string);
      return null;
    },
  };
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

// Data documents kept as file texts, so a test can store a malformed one and
// check that a refused change left it byte for byte. A write announces
// itself as the watcher would; links opened are recorded.
export function installDataCore(files: Record<string, string> = {}, extra: Record<string, Handler> = {}) {
  const opened: string[] = [];
  const core = installHandlers({
    read_data_json: ({ name }) => (String(name) in files ? JSON.parse(files[String(name)]) : []),
    write_data_json: ({ name, data }) => {
      files[String(name)] = JSON.stringify(data, null, 2);
      setTimeout(() => emitForTest("data-changed", null), 0);
      return null;
    },
    "plugin:open_url": ({ url }) => {
      opened.push(String(url));
      return null;
    },
    ...extra,
  });
  return {
    ...core,
    files,
    opened,
    reads: (name: string) => core.callsOf("read_data_json").filter((a) => a.name === name).length,
    writes: () => core.callsOf("write_data_json").map((a) => a.name),
    doc: (name: string) => JSON.parse(files[name]),
    // Another tool changes a document and the watcher reports it.
    outsideWrite(name: string, text: string) {
      files[name] = text;
      emitForTest("data-changed", null);
    },
  };
}
