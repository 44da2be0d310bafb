// The Documents tab in the real window: creating, renaming and trashing,
// files dropped from another program, the viewer for each kind of file,
// editing text, and changes made from outside.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { e2e, REPO, SCREENSHOTS, userEnv } from "./lib/app.mjs";
import { desktopSession, xtool } from "./lib/session.mjs";

const VERSION = readFileSync(join(REPO, "CMakeLists.txt"), "utf8").match(/project\(tallyleaf VERSION ([\d.]+)/)[1];
const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openTab(app, id) {
  await app.click(`[data-tour=tab-${id}]`);
  await app.waitFor(`[data-page=${id}].is-active`, { visible: true });
  await app.waitUntil((id) => document.querySelector(`[data-page=${id}]`).getAnimations().every((a) => a.playState === "finished"), id);
}

// A screenshot once animations are over and the current state is painted.
async function shot(app, name) {
  await app.waitUntil(() => document.getAnimations().every((a) => a.playState === "finished"));
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SCREENSHOTS, `documents-${name}.png`));
}

const tileNames = (app, kind) =>
  app.exec((k) => [...document.querySelectorAll(`[data-page=documents] .docs-${k} .docs-name`)].map((e) => e.textContent), kind);

async function tilesAre(app, kind, want) {
  await app.waitUntil(
    (k, w) => JSON.stringify([...document.querySelectorAll(`[data-page=documents] .docs-${k} .docs-name`)].map((e) => e.textContent)) === w,
    kind,
    JSON.stringify(want),
  );
}

const tile = (kind, name) => `[data-page=documents] .docs-${kind}[data-path="${name}"]`;
const toast = (app) => app.exec(() => document.querySelector("[data-page=documents] .toast__text")?.textContent ?? null);

async function toastIs(app, text) {
  await app.waitUntil((t) => document.querySelector("[data-page=documents] .toast__text")?.textContent === t, text);
}

async function chooseNew(app, label) {
  await app.click("[data-page=documents] [data-tour=doc-actions] button");
  await app.waitFor(".menu [role=menuitem]", { visible: true });
  await app.exec((label) => [...document.querySelectorAll(".menu [role=menuitem]")].find((b) => b.textContent === label).click(), label);
}

async function prompt(app, name) {
  await app.waitFor(".docs-prompt input", { visible: true });
  await app.exec((v) => {
    const el = document.querySelector(".docs-prompt input");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }, name);
  await app.exec(() => [...document.querySelectorAll(".docs-prompt .dialog__footer button")].at(-1).click());
}

async function contextMenu(app, selector, item) {
  await app.exec((sel) => {
    const el = document.querySelector(sel);
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 20, clientY: r.top + 20 }));
  }, selector);
  await app.waitFor(".menu [role=menuitem]", { visible: true });
  await app.exec((label) => [...document.querySelectorAll(".menu [role=menuitem]")].find((b) => b.textContent === label).click(), item);
}

async function backToGrid(app) {
  await app.click("[data-page=documents] [aria-label='Back to grid']");
  await app.waitFor("[data-page=documents] [data-tour=doc-grid]");
}

e2e("folders, notes and documents are made, renamed and trashed", { config: DONE, workspace: { "keep.txt": "x" } }, async (app) => {
  await openTab(app, "documents");
  await tilesAre(app, "file", ["keep.txt"]);

  await chooseNew(app, "New folder");
  await prompt(app, "MTH 113");
  await app.waitFor(tile("folder", "MTH 113"));
  assert.equal(await app.text(`${tile("folder", "MTH 113")} .docs-counts`), "empty");
  assert.equal(await app.exec((s) => document.querySelector(s + " .docs-plate").dataset.icon, tile("folder", "MTH 113")), "sigma");

  await app.click(tile("folder", "MTH 113"));
  await app.waitFor("[data-page=documents] .docs-empty");
  await chooseNew(app, "Markdown file");
  await app.waitFor("[data-page=documents] .docs-viewer[data-view=markdown] .docs-markdown h1");
  assert.equal(readFileSync(join(app.workspace, "MTH 113", "Notes.md"), "utf8"), "# Untitled\n\n");
  await backToGrid(app);
  for (const name of ["Document.tldoc", "Document 2.tldoc", "Document 3.tldoc"]) {
    await chooseNew(app, "Document");
    await app.waitFor("[data-page=documents] [data-editor-placeholder=Document]");
    assert.equal(await app.text("[data-page=documents] .docs-bar-name"), name);
    await backToGrid(app);
  }
  await tilesAre(app, "file", ["Document 2.tldoc", "Document 3.tldoc", "Document.tldoc", "Notes.md"].sort());
  const doc = JSON.parse(readFileSync(join(app.workspace, "MTH 113", "Document 2.tldoc"), "utf8"));
  assert.deepEqual(Object.keys(doc), ["kind", "v", "doc"]);
  await shot(app, "grid-folder");

  await contextMenu(app, tile("file", "MTH 113/Document 3.tldoc"), "Rename");
  await prompt(app, "Essay.tldoc");
  await app.waitFor(tile("file", "MTH 113/Essay.tldoc"));

  await contextMenu(app, tile("file", "MTH 113/Essay.tldoc"), "Move to Recycle Bin");
  await toastIs(app, "Moved “Essay.tldoc” to the Recycle Bin");
  assert.equal(existsSync(join(app.workspace, "MTH 113", "Essay.tldoc")), false);
  const trash = join(app.home, ".local/share/Trash");
  assert.deepEqual(readdirSync(join(trash, "files")), ["Essay.tldoc"]);
  assert.match(readFileSync(join(trash, "info", "Essay.tldoc.trashinfo"), "utf8"), /Path=.*MTH%20113\/Essay\.tldoc/);

  // A bad name gets the core's error and changes nothing.
  await chooseNew(app, "Text file…");
  await prompt(app, "../escape");
  await app.waitUntil(() => document.querySelector("[data-page=documents] .toast__text"));
  assert.notEqual(await toast(app), null);
  assert.equal(existsSync(join(app.workspace, "escape.txt")), false);

  // Home shows the overview of everything.
  await app.click("[data-page=documents] .docs-crumb");
  await app.waitFor(tile("folder", "MTH 113"));
  assert.equal(await app.text(`${tile("folder", "MTH 113")} .docs-counts`), "3 files");
  assert.equal(await app.exec(() => document.querySelector("[aria-label='Total items'] .pl-stat").textContent), "5");
  await shot(app, "grid-home");
});

// Builds the drag source once per run.
let dragSource = null;
function dragSourceBinary() {
  if (dragSource) return dragSource;
  const dir = join(tmpdir(), `tallyleaf-drag-${process.pid}`);
  mkdirSync(dir, { recursive: true });
  const out = join(dir, "drag_source");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], { encoding: "utf8" }).trim().split(/\s+/);
  execFileSync("cc", ["-O1", "-o", out, join(REPO, "tests/e2e/support/drag_source.c"), ...flags]);
  return (dragSource = out);
}

async function geometry(win) {
  const out = await xtool("xdotool", ["getwindowgeometry", "--shell", win]);
  return Object.fromEntries(out.split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]));
}

async function visibleWindow(name) {
  for (let i = 0; i < 100; i++) {
    const ids = (await xtool("xdotool", ["search", "--onlyvisible", "--name", `^${name}$`]).catch(() => "")).split("\n").filter(Boolean);
    if (ids.length) return ids[0];
    await sleep(100);
  }
  throw new Error(`no window ${name}`);
}

// Presses on the drag source, moves across to the middle of the program's
// window and, after `whileOver` has looked at the page, lets go.
async function dragOnto(app, files, whileOver = async () => {}) {
  const { env } = await desktopSession();
  const source = spawn(dragSourceBinary(), files.map((f) => (f.includes("://") ? f : pathToFileURL(f).href)), {
    env: { ...process.env, ...env },
    stdio: "ignore",
  });
  try {
    const from = await geometry(await visibleWindow("tallyleaf-drag-source"));
    const to = await geometry(await visibleWindow("Tallyleaf"));
    const sx = from.X + Math.round(from.WIDTH / 2);
    const sy = from.Y + Math.round(from.HEIGHT / 2);
    const tx = to.X + Math.round(to.WIDTH / 2);
    const ty = to.Y + Math.round(to.HEIGHT / 2);
    await xtool("xdotool", ["mousemove", "--sync", String(sx), String(sy)]);
    await sleep(200);
    await xtool("xdotool", ["mousedown", "1"]);
    for (let i = 1; i <= 12; i++) {
      await xtool("xdotool", ["mousemove", String(Math.round(sx + ((tx - sx) * i) / 12)), String(Math.round(sy + ((ty - sy) * i) / 12))]);
      await sleep(60);
    }
    await xtool("xdotool", ["mousemove", String(tx + 5), String(ty + 5)]);
    await sleep(300);
    await whileOver();
    await xtool("xdotool", ["mouseup", "1"]);
  } finally {
    await sleep(300);
    source.kill();
  }
}

e2e("files dropped on the window while the Calendar shows land in the current folder", { config: DONE, workspace: { "Bio/readme.md": "# Bio" } }, async (app) => {
  const outside = join(app.home, "Downloads");
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(outside, "lab notes.txt"), "pH 7");
  writeFileSync(join(outside, "page.html"), "<h1>Not a page of ours</h1><script>document.title='ran'</script>");

  await openTab(app, "documents");
  await app.click(tile("folder", "Bio"));
  await app.waitFor(tile("file", "Bio/readme.md"));
  await openTab(app, "calendar");

  await dragOnto(app, [join(outside, "lab notes.txt"), join(outside, "page.html")], async () => {
    await app.waitUntil(() => document.querySelector("[data-page=documents] .docs-page.is-dragging .docs-drop"));
    assert.equal(await app.exec(() => document.querySelector(".docs-drop").textContent), "Drop to add to Bio");
  });
  await toastIs(app, "Added 2 items");
  assert.equal(await app.exec(() => location.href.startsWith("tallyleaf://localhost/")), true);
  assert.equal(await app.exec(() => document.querySelector("[data-page=calendar]").classList.contains("is-active")), true);
  assert.equal(await app.exists("[data-page=documents] .docs-drop"), false);
  assert.deepEqual(readdirSync(join(app.workspace, "Bio")).sort(), ["lab notes.txt", "page.html", "readme.md"]);

  // A link and a file that is gone are reported; what exists is still added.
  writeFileSync(join(outside, "c.csv"), "a,b");
  await dragOnto(app, [join(outside, "c.csv"), join(outside, "gone.pdf"), "https://example.org/x"]);
  await app.waitUntil(() => /^Added 1 item\. Couldn't add/.test(document.querySelector("[data-page=documents] .toast__text")?.textContent ?? ""));
  assert.equal(existsSync(join(app.workspace, "Bio", "c.csv")), true);

  // The dropped page opens as a page that ran no script.
  await openTab(app, "documents");
  await app.click(tile("file", "Bio/page.html"));
  await app.waitFor("[data-page=documents] .docs-viewer[data-view=page] iframe[sandbox='']");
  await shot(app, "viewer-html");
});
