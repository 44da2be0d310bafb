// The Study Break arcade in the real window: starting, pausing and resuming a
// game with the mouse, a high score kept across a restart in the web view's
// own storage, and the arcade panel re-theming the window.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { ownHome, SCREENSHOTS, VERSION, withApp } from "./lib/app.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION };

const status = (app) => app.exec(() => document.querySelector(".cabinet")?.dataset.status);
const score = (app) => app.exec(() => Number(document.querySelector("[data-score]").textContent));
// The text as written, before any upper-casing by the style sheet.
const raw = (app, selector) => app.exec((sel) => document.querySelector(sel)?.textContent, selector);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("arcade: play, pause and resume with the mouse; the best score outlives a restart; the panel re-themes the window", { timeout: 300000 }, async (t) => {
  const { home, env } = ownHome(t);
  mkdirSync(join(home, ".config/app.tallyleaf.desktop"), { recursive: true });
  mkdirSync(join(home, "Tallyleaf"));
  writeFileSync(
    join(home, ".config/app.tallyleaf.desktop/config.json"),
    JSON.stringify({ ...DONE, workspaceDir: join(home, "Tallyleaf"), arcadeGame: "dodge" }),
  );

  let best = 0;
  await withApp("arcade-first-launch", { env }, async (app) => {
    await app.waitFor(".cabinet[data-game=dodge]", { visible: true });
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll(".cabinet__overlay--start p")].map((p) => p.textContent)),
      ["Vol. 01 — No. 3", "Dodge", "Click, ◄ ► to weave"],
    );
    assert.equal(await app.text("[data-best]"), "0000");

    await app.click(".cabinet__stage");
    await app.waitUntil(() => Number(document.querySelector("[data-score]").textContent) >= 6);
    assert.equal(await status(app), "playing");

    // Clicking elsewhere pauses; the score stands still while paused.
    await app.click(".workspace-path");
    await app.waitFor(".cabinet__overlay--paused", { visible: true });
    assert.equal(await app.text(".cabinet__overlay--paused"), "Paused Click to resume");
    const held = await score(app);
    await sleep(700);
    assert.equal(await score(app), held);

    await app.click(".cabinet__overlay--paused");
    await app.waitUntil((s) => Number(document.querySelector("[data-score]").textContent) > s, held);
    assert.equal(await app.exists(".cabinet__overlay--paused"), false);

    // Standing still, the blocks find the player soon enough.
    await app.waitUntil({ timeout: 120000 }, () => document.querySelector(".cabinet").dataset.status === "over");
    best = await score(app);
    assert.ok(best > 0);
    assert.equal(await app.text(".cabinet__final"), String(best).padStart(4, "0"));
    assert.equal(await raw(app, ".cabinet__record"), "New record");
    assert.equal(await app.exec(() => localStorage.getItem("tallyleaf:arcade:dodge")), String(best));
    // WebKit commits the page's storage to disk about once a second; the
    // harness ends the program with a signal, not as a user closes it.
    await sleep(2000);
  });

  // The web view keeps its storage under the program's own data folder.
  assert.ok(existsSync(join(home, ".local/share/app.tallyleaf.desktop")), "no data folder under XDG_DATA_HOME");

  await withApp("arcade-second-launch", { env }, async (app) => {
    await app.waitFor(".cabinet[data-game=dodge]", { visible: true });
    assert.equal(await app.text("[data-best]"), String(best).padStart(4, "0"));

    // The panel: choose Flap and the dark Carbon skin.
    await app.click(".study-break__open");
    await app.waitFor("[data-page=arcade] li[data-game=flap] button", { visible: true });
    assert.equal(await raw(app, "[data-testid=view-label]"), "Arcade");
    assert.equal(await app.text("li[data-game=dodge] button"), "Playing");
    await app.click("li[data-game=flap] button");
    await app.waitFor(".cabinet[data-game=flap]");
    assert.equal(await raw(app, ".study-break__name"), "Flap");
    assert.equal(await status(app), "idle");

    await app.click("li[data-skin=carbon] button");
    await app.waitUntil(() => getComputedStyle(document.body).backgroundColor === "rgb(21, 20, 15)");
    const vars = await app.exec(() => {
      const s = getComputedStyle(document.documentElement);
      return ["--bg", "--bg-deep", "--border", "--accent-ink"].map((n) => s.getPropertyValue(n).trim());
    });
    assert.deepEqual(vars, ["#15140f", "#0e0d0a", "#a4a29b", "#100f0b"]);
    assert.equal(await app.text("li[data-skin=carbon] button"), "In use");
    const stored = await app.invoke("get_config");
    assert.equal(stored.arcadeSkin, "carbon");
    assert.equal(stored.arcadeGame, "flap");
    await app.screenshot(join(SCREENSHOTS, "look-arcade-carbon.png"));

    // Back to the stylesheet's own colours.
    await app.click("li[data-skin=press] button");
    await app.waitUntil(() => getComputedStyle(document.body).backgroundColor === "rgb(239, 236, 226)");
    assert.equal(await app.exec(() => document.documentElement.style.getPropertyValue("--bg")), "");

    // A small window keeps only the box's bar.
    await app.click("[data-tour=tab-calendar]");
    await app.setWindowRect({ width: 1400, height: 700 });
    await app.waitUntil(() => innerHeight <= 740 && document.querySelector(".cabinet__stage").getBoundingClientRect().height === 0);
    assert.equal(await app.exec(() => document.querySelector(".study-break__name").getBoundingClientRect().height > 0), true);
  });
});
