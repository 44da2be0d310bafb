// Native message boxes and open dialogs, answered with the keyboard as a
// user would (xdotool on the test display).
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chooseInFileDialog, e2e, nativeWindow, pressIn } from "./lib/app.mjs";
import { xtool } from "./lib/session.mjs";

// A box over the main window: the visible window titled like it, but another.
const boxOver = (main) => nativeWindow("Tallyleaf", { except: [main] });

async function press(win, ...keys) {
  await xtool("xdotool", ["windowfocus", "--sync", win]);
  await new Promise((r) => setTimeout(r, 200));
  await xtool("xdotool", ["key", "--clearmodifiers", ...keys]);
}

e2e("alert and confirm of the page are native message boxes over the window", async (app) => {
  const main = await nativeWindow("Tallyleaf");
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
    const box = await boxOver(main);
    assert.match(await xtool("xprop", ["-id", box, "WM_TRANSIENT_FOR"]), new RegExp(`0x0*${Number(main).toString(16)}`));
    await press(box, key);
    await app.waitUntil((want) => window.__answer === want, want);
  }
  await ask("alert");
  await press(await boxOver(main), "Return");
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
  await pressIn("Replace", "Return");
  assert.deepEqual(await pending, { ok: true });
  pending = send("plugin:message", { message: "The folder was moved.", title: "Moved" });
  await pressIn("Moved", "Return");
  assert.deepEqual(await pending, { ok: null });

  const folder = join(app.home, "Semester 2");
  mkdirSync(folder);
  const chosen = app.invoke("plugin:dialog_open", { title: "Choose your Tallyleaf folder", directory: true, multiple: false });
  await chooseInFileDialog("Choose your Tallyleaf folder", folder);
  assert.equal(await chosen, folder);
});
