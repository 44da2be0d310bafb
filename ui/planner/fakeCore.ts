// Test support: stands in for the program at the bridge's native end, with
// data documents kept as file texts so tests can store malformed ones and
// check that a refused change left them byte for byte.
import { emitForTest } from "../lib/bridge";

interface Message {
  key: string;
  cmd: string;
  args: Record<string, unknown>;
}

export function installFakeCore(files: Record<string, string> = {}) {
  const calls: Message[] = [];
  const opened: string[] = [];
  const reply = (v: { ok?: unknown; err?: string }) => JSON.stringify(v);
  window.__TALLYLEAF__ = { key: "test", assetBase: "" };
  window.webkit = {
    messageHandlers: {
      tallyleaf: {
        async postMessage(raw: unknown) {
          const msg = raw as Message;
          calls.push(msg);
          const name = String(msg.args.name);
          switch (msg.cmd) {
            case "read_data_json": {
              if (!(name in files)) return reply({ ok: [] });
              try {
                return reply({ ok: JSON.parse(files[name]) });
              } catch (e) {
                return reply({ err: (e as Error).message });
              }
            }
            case "write_data_json":
              files[name] = JSON.stringify(msg.args.data, null, 2);
              setTimeout(() => emitForTest("data-changed", null), 0);
              return reply({ ok: null });
            case "plugin:open_url":
              opened.push(String(msg.args.url));
              return reply({ ok: null });
            default:
              return reply({ err: `unknown command ${msg.cmd}` });
          }
        },
      },
    },
  };
  return {
    files,
    opened,
    reads: (name: string) => calls.filter((c) => c.cmd === "read_data_json" && c.args.name === name).length,
    writes: () => calls.filter((c) => c.cmd === "write_data_json").map((c) => c.args.name),
    doc: (name: string) => JSON.parse(files[name]),
    // Another tool changes a document and the watcher reports it.
    outsideWrite(name: string, text: string) {
      files[name] = text;
      emitForTest("data-changed", null);
    },
  };
}
