// First run, keys, settings and release notes in the real window: the setup
// wizard creating the real folder, the tour, the free-models branch against
// the provider stand-in and the session's secret store, the folder dialog,
// and the what's-new dialog across launches.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { chooseInFileDialog, e2e, ownHome, SCREENSHOTS, VERSION, withApp } from "./lib/app.mjs";
import { standIn } from "./lib/standin.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION };
const ENTER = "\uE007";
const ESCAPE = "\uE00C";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The enabled button whose text is `label` (or starts with it), as a
// selector for app.click.
let tagCount = 0;
async function button(app, label, { prefix = false } = {}) {
  const tag = `b${++tagCount}`;
  await app.waitUntil(
    (label, prefix, tag) => {
      const b = [...document.querySelectorAll("button")].find((x) => {
        const text = x.textContent.trim();
        return !x.disabled && (prefix ? text.startsWith(label) : text === label);
      });
      if (b) b.dataset.e2e = tag;
      return !!b;
    },
    label,
    prefix,
    tag,
  );
  return `[data-e2e="${tag}"]`;
}
const press = (app, label, opts) => button(app, label, opts).then((sel) => app.click(sel));

async function pressKeys(app, text) {
  const keys = [];
  for (const ch of text) keys.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
}

async function onStep(app, title) {
  await app.waitUntil((t) => document.querySelector(".wz-card h1")?.textContent === t, title);
}

const tourTitle = (app) => app.exec(() => document.querySelector(".driver-popover-title")?.textContent ?? null);
// "Next" until the tour shows `title` (a press during the overlay's move
// between steps is ignored, so it is pressed again if nothing changed).
async function tourTo(app, title) {
  const deadline = Date.now() + 30000;
  while ((await tourTitle(app)) !== title) {
    assert.ok(Date.now() < deadline, `the tour never reached "${title}"`);
    const before = await tourTitle(app);
    await app.exec(() => document.querySelector(".driver-popover-next-btn")?.click());
    await app.waitUntil({ timeout: 3000 }, (b) => document.querySelector(".driver-popover-title")?.textContent !== b, before).catch(() => {});
  }
}

const shownPages = (app) =>
  app.exec(() => [...document.querySelectorAll("[data-page]")].filter((p) => p.getBoundingClientRect().width > 0).map((p) => p.dataset.page));

async function configEventually(app, check, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const cfg = await app.invoke("get_config");
    if (check(cfg)) return cfg;
    assert.ok(Date.now() < deadline, `${what}; config: ${JSON.stringify(cfg)}`);
    await sleep(200);
  }
}

// The shell is up and has had time to start an owed tour (it waits 300 ms).
async function settledShell(app) {
  await app.waitFor("[data-tour=nav] button", { visible: true });
  await sleep(1500);
}

test("a new user's first run: five wizard steps, the folder, the Claude choice, the tour, and no tour next time", { timeout: 240000 }, async (t) => {
  const { home, env, configFile } = ownHome(t);
  const folder = join(home, "Documents", "Tallyleaf");

  await withApp("first-run", { env }, async (app) => {
    await onStep(app, "Welcome to Tallyleaf");
    assert.equal(await app.count(".wz-dot-on"), 1);
    await press(app, "Get started");
    await onStep(app, "Your folder is ready");
    await app.waitUntil((p) => document.querySelector("[data-testid=wizard-path]")?.textContent === p, folder);
    for (const rel of ["CLAUDE.md", ".tallyleaf/README.md", ".tallyleaf/calendar.json", ".tallyleaf/todos.json"])
      assert.ok(existsSync(join(folder, rel)), `${rel} was not created`);
    assert.equal((await app.invoke("get_config")).workspaceDir, folder);
    await app.screenshot(join(SCREENSHOTS, "look-wizard-folder.png"));

    await press(app, "Continue");
    await onStep(app, "Your terminal");
    await press(app, "Next");
    await onStep(app, "How will you use AI?");
    await app.click(".wz-choice:first-of-type");
    await onStep(app, "You're set");
    // Stored at once, before the finish.
    const chosen = JSON.parse(readFileSync(configFile, "utf8"));
    assert.equal(chosen.aiChoice, "claude");
    assert.equal(chosen.setupComplete, false);

    await press(app, "Start the tour");
    await app.waitFor(".driver-popover", { visible: true });
    assert.equal(await tourTitle(app), "This is Tallyleaf");
    const finished = await app.invoke("get_config");
    assert.equal(finished.setupComplete, true);
    assert.equal(finished.lastSeenVersion, VERSION);
    assert.equal(await app.exec(() => document.querySelector(".driver-popover-progress-text").textContent), "1 of 11");

    await tourTo(app, "Calendar");
    await app.waitUntil(() => document.querySelector("[data-page=calendar]")?.getBoundingClientRect().width > 0);
    await tourTo(app, "To-Do");
    await app.waitUntil(() => document.querySelector("[data-page=todo]")?.getBoundingClientRect().width > 0);
    await app.screenshot(join(SCREENSHOTS, "look-tour-todo.png"));
    await app.driver.cmd("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: ESCAPE }, { type: "keyUp", value: ESCAPE }] }],
    });
    await app.waitUntil(() => !document.querySelector(".driver-popover"));
    await configEventually(app, (c) => c.tutorialComplete === true, "tutorialComplete was not stored");
    await app.waitUntil(() => document.querySelector("[data-page=dashboard]")?.getBoundingClientRect().width > 0);
    assert.deepEqual(await shownPages(app), ["dashboard"]);
  });

  await withApp("first-run-again", { env }, async (app) => {
    await settledShell(app);
    assert.equal(await app.exists(".driver-popover"), false, "the tour started again");
    assert.equal(await app.exists(".wz-card"), false, "the wizard came back");
    assert.equal((await app.invoke("get_config")).workspaceDir, folder);
  });
});

test("free models: a refused key stays typed, an accepted one lands in the secret store and the order", { timeout: 240000 }, async (t) => {
  const provider = await standIn(t);
  const { env, configFile } = ownHome(t);
  await withApp("free-models", { env: { ...env, TALLYLEAF_TEST_PROVIDER_BASE: provider.base } }, async (app) => {
    await press(app, "Get started");
    await press(app, "Continue");
    await press(app, "Next");
    await onStep(app, "How will you use AI?");
    await app.click(".wz-choice:nth-of-type(2)");
    await app.waitUntil(() => document.body.textContent.includes("Pick one to start"));
    assert.equal(await app.exec(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Continue").disabled), true);

    await provider.control("script", {
      provider: "gemini",
      route: "models",
      replies: [{ kind: "status", status: 401 }, { kind: "status", status: 200, json: { data: [] } }],
    });
    await press(app, "+ Gemini", { prefix: true });
    const input = "input[type=password]";
    await app.waitUntil((sel) => document.activeElement === document.querySelector(sel), input);
    await app.type(input, "AIzaSy-refused-0123456789");
    await press(app, "Save key");
    await app.waitUntil(() => document.querySelector("[role=alert]")?.textContent === "Gemini rejected that key. Check you copied all of it.");
    assert.equal(await app.exec((sel) => document.querySelector(sel).value, input), "AIzaSy-refused-0123456789");

    await app.exec((sel) => document.querySelector(sel).select(), input);
    await pressKeys(app, "  AIzaSy-accepted-0123456789 " + ENTER);
    await app.waitUntil(() => document.querySelector(".ky-keylist-row strong")?.textContent === "Gemini");
    await app.screenshot(join(SCREENSHOTS, "look-free-models-keyed.png"));

    const seen = (await provider.control("log")).map((r) => `${r.method} ${r.path} ${r.headers.authorization}`);
    assert.deepEqual(seen, [
      "GET /gemini/v1beta/openai/models Bearer AIzaSy-refused-0123456789",
      "GET /gemini/v1beta/openai/models Bearer AIzaSy-accepted-0123456789",
    ]);
    assert.equal(await app.invoke("ai_key_status", { providerId: "gemini" }), true);
    assert.deepEqual((await app.invoke("get_config")).aiOrder, ["gemini"]);
    assert.ok(!readFileSync(configFile, "utf8").includes("accepted"), "the key reached the configuration file");

    await press(app, "Continue");
    await onStep(app, "You're set");
    assert.equal((await app.invoke("get_config")).aiChoice, "free");
  });
});

e2e(
  "settings: Change folder… moves the workspace; new shells start there and the sidebar shows it",
  { config: { ...DONE, terminalEnabled: true, terminalNoticeSeen: true, aiChoice: "claude" }, workspace: true, timeout: 240000 },
  async (app) => {
    await settledShell(app);
    const moved = join(app.home, "School");
    mkdirSync(moved);
    writeFileSync(join(moved, "syllabus.md"), "# Week 1\n");

    await app.click(".masthead button[aria-label=Settings]");
    await press(app, "Change folder…");
    await chooseInFileDialog("Choose your Tallyleaf folder", moved);
    await app.waitUntil(() => document.body.textContent.includes("Folder changed. The Documents tab and terminal now point here."));
    await app.screenshot(join(SCREENSHOTS, "look-settings-folder-changed.png"));

    assert.equal((await app.invoke("get_config")).workspaceDir, moved);
    assert.ok(existsSync(join(moved, "CLAUDE.md")) && existsSync(join(moved, ".tallyleaf/todos.json")));
    assert.equal(await app.text("[data-testid=settings-path]"), moved);
    await app.waitUntil((p) => document.querySelector(".workspace-path")?.textContent === p, moved);
    // The Documents tab lists the new folder.
    await app.click("[data-tour=tab-documents]");
    await app.waitUntil(() => !!document.querySelector('[data-page=documents] [data-path="syllabus.md"]'));
    const names = (await app.invoke("list_files")).map((e) => e.name);
    assert.ok(names.includes("syllabus.md"), `list_files: ${names}`);

    // A shell opened now starts in the new folder.
    await app.click("[data-tour=tab-terminal]");
    const shown = "[data-page=agents] .tt-session:not([hidden])";
    await app.waitFor(shown + " .xterm-screen", { visible: true });
    await app.click(shown + " .xterm-screen");
    await pressKeys(app, "pwd; echo P''WD-DONE" + ENTER);
    await app.waitUntil(
      { timeout: 30000 },
      (sel, want) => {
        const text = (document.querySelector(sel + " .xterm-rows")?.textContent ?? "").replace(/\u00a0/g, " ");
        return text.includes("PWD-DONE") && text.includes(want);
      },
      shown,
      moved,
    );
  },
);

test("what's new: shown once after an update, then not at the next launch", { timeout: 240000 }, async (t) => {
  const { env } = ownHome(t);
  mkdirSync(join(env.XDG_CONFIG_HOME, "app.tallyleaf.desktop"), { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "app.tallyleaf.desktop/config.json"),
    JSON.stringify({ ...DONE, lastSeenVersion: "0.3.3", workspaceDir: join(env.HOME, "Tallyleaf") }),
  );
  mkdirSync(join(env.HOME, "Tallyleaf"));

  await withApp("whats-new", { env }, async (app) => {
    await app.waitFor("[data-testid=whats-new]", { visible: true });
    assert.equal(await app.exec(() => document.querySelector(".wn-badge").textContent), `New in ${VERSION}`);
    await app.screenshot(join(SCREENSHOTS, "look-whats-new.png"));
    await press(app, "Got it");
    await app.waitUntil(() => !document.querySelector("[data-testid=whats-new]"));
    await configEventually(app, (c) => c.lastSeenVersion === VERSION, "lastSeenVersion was not stored");
  });
  await withApp("whats-new-again", { env }, async (app) => {
    await settledShell(app);
    assert.equal(await app.exists("[data-testid=whats-new]"), false);
  });
});

e2e(
  "what's new: a version without notes is marked seen without a dialog",
  { config: DONE, workspace: true, env: { TALLYLEAF_TEST_APP_VERSION: "0.4.2" } },
  async (app) => {
    await configEventually(app, (c) => c.lastSeenVersion === "0.4.2", "lastSeenVersion was not updated");
    assert.equal(await app.exists("[data-testid=whats-new]"), false);
  },
);
