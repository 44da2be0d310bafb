// Native message boxes and open dialogs, answered with the keyboard as a
// user would (xdotool on the test display).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { e2e } from "./lib/app.mjs";
import { xtool } from "./lib/session.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The id of the visible window with this exact title, once it is there.
async function windowNamed(title, { except = [] } = {}) {
  for (let i = 0; i < 300; i++) {
    const ids = (await xtool("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => ""))
      .split("\n")
      .filter((id) => id && !except.includes(id));
    if (ids.length) return ids[0];
    await sleep(100);
  }
  throw new Error(`no window titled ${title}`);
}

async function press(win, ...keys) {
  await xtool("xdotool", ["windowfocus", "--sync", win]);
  await sleep(200);
  await xtool("xdotool", ["key", "--clearmodifiers", ...keys]);
}

e2e("alert and confirm of the page are native message boxes over the window", async (app) => {
  const main = await windowNamed("Tallyleaf");
  // Started from a timer: the page waits in the box, WebDriver does not.
  const ask = (what) =>
    app.exec((what) => {
      window.__answer = "pending";
      setTimeout(() => {
        const answer = what === "alert" ? alert("Saved.") : confirm("Move this file to the trash?");
        window.__answer = what === "alert" ? "closed" : answer;
      });
    }, what);

  for (const [key, want] of [
    ["Return", true],
    ["Escape", false],
  ]) {
    await ask("confirm");
    const box = await windowNamed("Tallyleaf", { except: [main] });
    assert.match(await xtool("xprop", ["-id", box, "WM_TRANSIENT_FOR"]), new RegExp(`0x0*${Number(main).toString(16)}`));
    await press(box, key);
    await app.waitUntil((want) => window.__answer === want, want);
  }
  await ask("alert");
  await press(await windowNamed("Tallyleaf", { except: [main] }), "Return");
  await app.waitUntil(() => window.__answer === "closed");
});

e2e("the window's message, confirm and folder dialogs answer the page", { workspace: true }, async (app) => {
  const send = (cmd, args) =>
    app.execAsync(
      async (cmd, args) =>
        JSON.parse(await window.webkit.messageHandlers.tallyleaf.postMessage({ key: window.__TALLYLEAF__.key, cmd, args })),
      cmd,
      args,
    );
  let pending = send("plugin:confirm", { message: "Replace the file?", title: "Replace" });
  await press(await windowNamed("Replace"), "Return");
  assert.deepEqual(await pending, { ok: true });
  pending = send("plugin:message", { message: "The folder was moved.", title: "Moved" });
  await press(await windowNamed("Moved"), "Return");
  assert.deepEqual(await pending, { ok: null });

  const folder = join(app.home, "Semester 2");
  mkdirSync(folder);
  const chosen = app.invoke("plugin:dialog_open", { title: "Choose your Tallyleaf folder", directory: true, multiple: false });
  const dialog = await windowNamed("Choose your Tallyleaf folder");
  await press(dialog, "ctrl+l");
  await xtool("xdotool", ["type", "--delay", "20", folder]);
  await sleep(300);
  await xtool("xdotool", ["key", "Return"]);

  assert.equal(await chosen, folder);
});
