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
