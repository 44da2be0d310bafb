// The command bridge and event delivery between the page and the program.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { e2e } from "./lib/app.mjs";

// Records every event batch the program hands to the page's dispatcher,
// and still passes it on.
const recordEvents = (app) =>
  app.exec(() => {
    const dispatch = window.__tallyleafDispatch;
    window.__seenEvents = [];
    // The hook cannot be assigned; a test script redefines it.
    Object.defineProperty(window, "__tallyleafDispatch", {
      value: (batch) => {
        window.__seenEvents.push(...batch);
        dispatch(batch);
      },
    });
  });

e2e(
  "commands answer through the bridge on the main loop and on workers",
  { workspace: { "Biology/cells.md": "# Cells" } },
  async (app) => {
    const config = await app.invoke("get_config");
    assert.equal(config.workspaceDir, app.workspace);
    const tree = await app.invoke("list_files");
    assert.ok(tree.some((e) => e.name === "Biology" && e.children.some((c) => c.rel_path === "Biology/cells.md")));
    assert.equal(await app.invoke("read_text_file", { relPath: "Biology/cells.md" }), "# Cells");

    // Errors come back as the core's text, for unknown names and bad arguments.
    await assert.rejects(app.invoke("no_such_command"), { message: "command no_such_command not found" });
    await assert.rejects(app.invoke("read_text_file", {}), /missing required key relPath/);
    // A worker command (it refuses this key before any network use).
    await assert.rejects(app.invoke("ai_set_key", { providerId: "groq", key: "short" }), /doesn't look like a Groq/);

    // The window's own operations.
    assert.equal(await app.invoke("plugin:app_version"), "0.4.1");
    assert.equal(await app.invoke("plugin:home_dir"), app.home);
    assert.equal(await app.invoke("plugin:update_check"), null);
    assert.equal((await app.invoke("plugin:os_info")).platform, "linux");
    await assert.rejects(app.invoke("plugin:open_url", { url: "file:///etc/passwd" }), /only http, https, mailto and tel/);
    await assert.rejects(app.invoke("plugin:nope"), { message: "command plugin:nope not found" });

    // Messages that are not well-formed requests get an error, never a call.
    const answers = await app.execAsync(async () => {
      const key = window.__TALLYLEAF__.key;
      const post = async (message) => JSON.parse(await window.webkit.messageHandlers.tallyleaf.postMessage(message));
      return {
        noKey: await post({ cmd: "get_config", args: {} }),
        wrongKey: await post({ key: key.replace(/.$/, (c) => (c === "0" ? "1" : "0")), cmd: "get_config" }),
        notObject: await post("get_config"),
        noCmd: await post({ key, args: {} }),
        cmdNotText: await post({ key, cmd: 7 }),
        argsArray: await post({ key, cmd: "get_config", args: [] }),
        argsText: await post({ key, cmd: "get_config", args: "{}" }),
        argsNull: await post({ key, cmd: "read_text_file", args: null }),
      };
    });
    assert.deepEqual(answers, {
      noKey: { err: "refused: this frame may not call Tallyleaf" },
      wrongKey: { err: "refused: this frame may not call Tallyleaf" },
      notObject: { err: "refused: this frame may not call Tallyleaf" },
      noCmd: { err: 'request has no "cmd" string' },
      cmdNotText: { err: 'request has no "cmd" string' },
      argsArray: { err: '"args" must be a JSON object' },
      argsText: { err: '"args" must be a JSON object' },
      argsNull: { err: "invalid args `relPath` for command `read_text_file`: command read_text_file missing required key relPath" },
    });
  },
);

e2e(
  "a file written from outside reaches the page as fs-changed, and writes through the bridge as data-changed",
  { workspace: { "notes.md": "hello" } },
  async (app) => {
    await recordEvents(app);
    writeFileSync(join(app.workspace, "from-outside.md"), "written by another program");
    await app.waitUntil(() => window.__seenEvents.some(([name]) => name === "fs-changed"));

    await app.invoke("write_data_json", { name: "todos", data: [] });
    await app.waitUntil(() => window.__seenEvents.some(([name]) => name === "data-changed"));
    // Every entry is a [name, payload] pair.
    const seen = await app.exec(() => window.__seenEvents);
    for (const entry of seen) assert.ok(Array.isArray(entry) && typeof entry[0] === "string", JSON.stringify(entry));
  },
);
