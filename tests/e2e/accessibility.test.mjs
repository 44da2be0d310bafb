// Accessibility in the real window: axe-core on every screen, wizard step,
// tab, settings and dialog, in the default palette and in the contrast mode;
// the contrast mode from the desktop's preference and from Settings; and a
// first run driven by the keyboard alone.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { auditScreen, seriousFindings } from "./lib/axe.mjs";
import { e2e, launchApp, SCREENSHOTS, VERSION } from "./lib/app.mjs";

const DONE = {
  setupComplete: true,
  tutorialComplete: true,
  lastSeenVersion: VERSION,
  terminalEnabled: true,
  terminalNoticeSeen: false,
  aiChoice: "claude",
};
const QUIET = { HISTFILE: "/dev/null" };
const KEY = { tab: "\uE004", enter: "\uE007", escape: "\uE00C", shift: "\uE008", right: "\uE014" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function keys(app, ...seq) {
  const actions = [];
  for (const k of seq) {
    if (Array.isArray(k)) {
      // A chord: hold all, release in reverse.
      for (const c of k) actions.push({ type: "keyDown", value: c });
      for (const c of [...k].reverse()) actions.push({ type: "keyUp", value: c });
    } else for (const c of k) actions.push({ type: "keyDown", value: c }, { type: "keyUp", value: c });
  }
  await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

// Presses Tab until the focused element is the one `match` accepts (a button
// or link by its text or name, or any element for a selector).
async function tabTo(app, match, { limit = 80 } = {}) {
  for (let i = 0; i < limit; i++) {
    const hit = await app.exec((m) => {
      const el = document.activeElement;
      if (!el || el === document.body) return false;
      if (m.selector) return el.matches(m.selector);
      const name = (el.getAttribute("aria-label") || el.textContent || "").trim();
      return name === m.name && !el.disabled;
    }, match);
    if (hit) return;
    await keys(app, KEY.tab);
  }
  assert.fail(`Tab never reached ${JSON.stringify(match)}`);
}

const visible = (app, sel) =>
  app.waitUntil((sel) => {
    const el = document.querySelector(sel);
    return !!el && el.getBoundingClientRect().width > 0;
  }, sel);

const clickText = (app, text, scope = "") =>
  app.exec(
    (text, scope) => {
      const b = [...document.querySelectorAll(`${scope} button`)].find((x) => x.textContent.trim() === text);
      b?.click();
      return !!b;
    },
    text,
    scope,
  );

e2e("the setup wizard's steps pass the audit", { env: QUIET }, async (app) => {
  const step = (title) => app.waitUntil((t) => document.querySelector(".wz-card h1")?.textContent === t, title);
  await step("Welcome to Tallyleaf");
  await auditScreen(app, assert, "wizard: welcome");
  await clickText(app, "Get started");
  await step("Your folder is ready");
  await app.waitUntil(() => !!document.querySelector("[data-testid=wizard-path]")?.textContent);
  await auditScreen(app, assert, "wizard: folder");
  await clickText(app, "Continue");
  await step("Your terminal");
  await auditScreen(app, assert, "wizard: terminal");
  await clickText(app, "Next");
  await step("How will you use AI?");
  await auditScreen(app, assert, "wizard: AI choice");
  await app.click(".wz-choice:nth-of-type(2)");
  await app.waitUntil(() => document.body.textContent.includes("Pick one to start"));
  await auditScreen(app, assert, "wizard: free models");
});

e2e(
  "every tab, settings and every dialog pass the audit",
  {
    config: { ...DONE, lastSeenVersion: "0.0.1" },
    workspace: {
      ".tallyleaf/todos.json": JSON.stringify([{ id: "t1", text: "Read chapter 4", done: false, link: "https://lms.example/ch4" }]),
      ".tallyleaf/calendar.json": JSON.stringify([{ id: "e1", title: "Quiz 3", date: new Date().toISOString().slice(0, 10), type: "quiz" }]),
      ".tallyleaf/quicklinks.json": JSON.stringify([{ id: "q1", label: "Mail", url: "https://mail.example" }]),
    },
    env: QUIET,
    timeout: 400000,
  },
  async (app) => {
    // What's new, when this version has notes; otherwise it is marked seen.
    await visible(app, "[data-tour=nav] button");
    await sleep(800);
    if (await app.exists("[data-testid=whats-new]")) {
      await auditScreen(app, assert, "what's new");
      await clickText(app, "Got it");
    }
    await auditScreen(app, assert, "dashboard");
    await app.click("[data-page=dashboard] [aria-label='Edit quick links']");
    await auditScreen(app, assert, "dashboard: editing quick links");
    await clickText(app, "Cancel", "[data-page=dashboard]");

    await app.click("[data-tour=tab-calendar]");
    await visible(app, "[data-page=calendar] .pl-chip");
    await auditScreen(app, assert, "calendar");
    await app.click("[data-page=calendar] .pl-chip");
    await visible(app, ".pl-dialog");
    await auditScreen(app, assert, "calendar: event dialog");
    await keys(app, KEY.escape);
    await app.waitUntil(() => !document.querySelector(".pl-dialog"));

    await app.click("[data-tour=tab-todo]");
    await visible(app, "[data-page=todo] [data-todo=t1]");
    await auditScreen(app, assert, "to-do");
    await app.click("[data-page=todo] [data-todo=t1] [aria-label=edit]");
    await visible(app, ".pl-dialog");
    await auditScreen(app, assert, "to-do: task dialog");
    await keys(app, KEY.escape);

    await app.click("[data-tour=tab-documents]");
    await auditScreen(app, assert, "documents");
    await app.click("[data-tour=tab-study]");
    await auditScreen(app, assert, "study");

    await app.click("[data-tour=tab-terminal]");
    await visible(app, "[data-page=agents] .tt-notice");
    await auditScreen(app, assert, "terminal: first-visit warning");
    await clickText(app, "New to Claude Code? How to install it →");
    await visible(app, ".tt-help");
    await auditScreen(app, assert, "terminal: Get Claude Code");
    await keys(app, KEY.escape);
    await clickText(app, "Got it", "[data-page=agents]");
    await visible(app, "[data-page=agents] .tt-session:not([hidden]) .xterm");
    await app.click("[data-page=agents] [aria-label='New shell']");
    await app.waitUntil(() => document.querySelectorAll("[data-page=agents] [role=tab]").length === 2);
    await auditScreen(app, assert, "terminal: two shells");
    await sleep(1500);
    await app.screenshot(join(SCREENSHOTS, "look-terminal-shells.png"));
    await clickText(app, "Switch to free AI");
    await visible(app, ".tt-switch");
    await auditScreen(app, assert, "terminal: switch dialog");
    await keys(app, KEY.escape);

    await app.click("[aria-label=Settings]");
    await visible(app, "[data-page=settings] .st-title");
    await auditScreen(app, assert, "settings");
    await app.screenshot(join(SCREENSHOTS, "look-settings-default.png"));

    // The Settings switch: on for this window, kept across the next pages.
    await app.exec(() => [...document.querySelectorAll("[data-page=settings] label")].find((l) => l.textContent.includes("Higher contrast")).querySelector("input").click());
    assert.equal(await app.exec(() => document.documentElement.dataset.contrast), "more");
    await app.screenshot(join(SCREENSHOTS, "look-settings-contrast.png"));
    await app.click("[data-tour=tab-dashboard]");
    await app.screenshot(join(SCREENSHOTS, "look-dashboard-contrast.png"));
    assert.equal(await app.exec(() => localStorage.getItem("tallyleaf.contrast")), "more");
  },
);

// A dark skin's colours are worked out from a few, so every control (native
// fields and menus included) must pass contrast in it as it stands.
async function auditDark(app, where) {
  const found = await seriousFindings(app);
  assert.deepEqual(found, [], `${where} in a dark skin: ${JSON.stringify(found, null, 1)}`);
}

e2e(
  "in a dark skin the tabs and the editors pass the audit, contrast included",
  {
    config: { ...DONE, arcadeSkin: "carbon" },
    workspace: {
      ".tallyleaf/todos.json": JSON.stringify([{ id: "t1", text: "Read chapter 4", done: false }]),
      "Bio/Essay.tldoc": JSON.stringify({ kind: "tallyleaf/doc", v: 1, doc: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Cells" }] }] } }),
      "Bio/Hours.tlgraph": JSON.stringify({ kind: "tallyleaf/graph", v: 1, mode: "data", data: { type: "bar", rows: [["", "Hours"], ["Mon", "3"]] } }),
    },
    env: QUIET,
    timeout: 300000,
  },
  async (app) => {
    await visible(app, "[data-tour=nav] button");
    await app.waitUntil(() => document.documentElement.style.getPropertyValue("--bg") !== "");
    await auditDark(app, "dashboard");
    await app.click("[data-tour=tab-todo]");
    await visible(app, "[data-page=todo] [data-todo=t1]");
    await auditDark(app, "to-do");
    await app.click("[data-tour=tab-documents]");
    await visible(app, '[data-page=documents] .docs-folder[data-path="Bio"]');
    await app.click('[data-page=documents] .docs-folder[data-path="Bio"]');
    await app.click('[data-page=documents] .docs-file[data-path="Bio/Essay.tldoc"]');
    await visible(app, "[data-testid=document-editor] .doc-prose");
    await app.screenshot(join(SCREENSHOTS, "look-dark-document-editor.png"));
    await auditDark(app, "document editor");
    await app.click("[data-testid=document-editor] button[aria-label=Back]");
    await app.click('[data-page=documents] .docs-file[data-path="Bio/Hours.tlgraph"]');
    await visible(app, "[data-testid=graph-editor] .graph-panel");
    await app.screenshot(join(SCREENSHOTS, "look-dark-graph-editor.png"));
    await auditDark(app, "graph editor");
  },
);

e2e("a desktop that asks for more contrast turns the contrast mode on", { config: DONE, workspace: true, env: { ...QUIET, GTK_THEME: "HighContrast" } }, async (app) => {
  await visible(app, "[data-tour=nav] button");
  assert.equal(await app.exec(() => matchMedia("(prefers-contrast: more)").matches), true);
  assert.equal(await app.exec(() => document.documentElement.dataset.contrast), "more");
  await app.click("[aria-label=Settings]");
  await visible(app, "[data-page=settings] .st-title");
  assert.equal(
    await app.exec(() => [...document.querySelectorAll("[data-page=settings] label")].find((l) => l.textContent.includes("Higher contrast")).querySelector("input").checked),
    true,
  );
});

test("a first run, a task, an event and a quick link with the keyboard alone", { timeout: 300000 }, async () => {
  const app = await launchApp({ env: QUIET });
  try {
    const step = (title) => app.waitUntil((t) => document.querySelector(".wz-card h1")?.textContent === t, title);
    await step("Welcome to Tallyleaf");
    await tabTo(app, { name: "Get started" });
    await keys(app, KEY.enter);
    await step("Your folder is ready");
    await app.waitUntil(() => !!document.querySelector("[data-testid=wizard-path]")?.textContent);
    await tabTo(app, { name: "Continue" });
    await keys(app, KEY.enter);
    await step("Your terminal");
    await tabTo(app, { name: "Next" });
    await keys(app, KEY.enter);
    await step("How will you use AI?");
    await tabTo(app, { selector: ".wz-choice:first-of-type" });
    await keys(app, KEY.enter);
    await step("You're set");
    await tabTo(app, { name: "Start the tour" });
    await keys(app, KEY.enter);
    await app.waitFor(".driver-popover", { visible: true });
    await sleep(500);
    await keys(app, KEY.escape);
    await app.waitUntil(() => !document.querySelector(".driver-popover"));
    const folder = (await app.invoke("get_config")).workspaceDir;
    const doc = async (name) => JSON.parse(readFileSync(join(folder, ".tallyleaf", `${name}.json`), "utf8"));
    const until = async (name, check) => {
      const deadline = Date.now() + 20000;
      for (;;) {
        const d = await doc(name).catch(() => null);
        if (d && check(d)) return d;
        assert.ok(Date.now() < deadline, `${name}.json: ${JSON.stringify(d)}`);
        await sleep(150);
      }
    };

    // A task.
    await tabTo(app, { selector: "[data-tour=tab-todo]" });
    await keys(app, KEY.enter);
    await tabTo(app, { selector: "[data-page=todo] input[placeholder^='Add something']" });
    await keys(app, "Read chapter 4", KEY.enter);
    await until("todos", (d) => d.some((t) => t.text === "Read chapter 4"));

    // An event on tomorrow: the day grid takes Tab once, arrows move.
    await tabTo(app, { selector: "[data-tour=tab-calendar]" });
    await keys(app, KEY.enter);
    await tabTo(app, { selector: "[data-page=calendar] .pl-daybtn" });
    await keys(app, KEY.right);
    await app.screenshot(join(SCREENSHOTS, "look-calendar-keyboard.png"));
    await keys(app, KEY.enter);
    await app.waitUntil(() => document.activeElement?.matches("[data-page=calendar] .pl-event-form input[aria-label=Title]"));
    await keys(app, "Lab report", KEY.enter);
    const t = new Date();
    const tomorrow = new Date(t.getFullYear(), t.getMonth(), t.getDate() + 1);
    const want = `${tomorrow.getFullYear()}-${String(tomorrow.getMonth() + 1).padStart(2, "0")}-${String(tomorrow.getDate()).padStart(2, "0")}`;
    await until("calendar", (d) => d.some((e) => e.title === "Lab report" && e.date === want));

    // A quick link.
    await tabTo(app, { selector: "[data-tour=tab-dashboard]" });
    await keys(app, KEY.enter);
    await tabTo(app, { name: "Edit quick links" });
    await keys(app, KEY.enter);
    await tabTo(app, { name: "Add link" });
    await keys(app, KEY.enter);
    await tabTo(app, { selector: "[data-page=dashboard] input[placeholder=Label]" });
    await keys(app, "Canvas", KEY.tab, "canvas.example.edu", KEY.enter);
    await until("quicklinks", (d) => d.some((l) => l.label === "Canvas" && /canvas\.example\.edu/.test(l.url)));
    await app.screenshot(join(SCREENSHOTS, "look-keyboard-run.png"));
  } catch (e) {
    await app.screenshot(join(SCREENSHOTS, "keyboard-first-run.png")).catch(() => {});
    throw e;
  } finally {
    await app.close();
  }
});
