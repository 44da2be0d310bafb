// Tallyleaf's file types on the desktop: the shared-mime-info definition
// names a new document's type, and opening one with `gio open` (as a file
// manager does) hands it to the running window, which opens it, or first
// copies it into the workspace when it lies outside.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, REPO, SCREENSHOTS, VERSION } from "./lib/app.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const APP_ID = "app.tallyleaf.desktop";
const TYPES = ["application/x-tallyleaf-doc", "application/x-tallyleaf-slides", "application/x-tallyleaf-graph"];

// The menu entry and file types installed for this test's user, as the
// per-user install does, with the entry starting this build's program.
function installForUser(app) {
  const env = { ...app.env, XDG_CURRENT_DESKTOP: "GNOME" };
  const data = env.XDG_DATA_HOME;
  mkdirSync(join(data, "mime/packages"), { recursive: true });
  mkdirSync(join(data, "applications"), { recursive: true });
  copyFileSync(join(REPO, `packaging/${APP_ID}.mime.xml`), join(data, `mime/packages/${APP_ID}.xml`));
  execFileSync("update-mime-database", [join(data, "mime")], { env });
  const entry = readFileSync(join(REPO, `packaging/${APP_ID}.desktop`), "utf8").replace(/^Exec=tallyleaf/m, `Exec="${app.binary}"`);
  writeFileSync(join(data, `applications/${APP_ID}.desktop`), entry);
  execFileSync("xdg-mime", ["default", `${APP_ID}.desktop`, ...TYPES], { env });
  return env;
}

const doc = (kind, extra = {}) => JSON.stringify({ kind, v: 1, ...extra }, null, 2);

e2e("the desktop names Tallyleaf's file types and gio open hands files to the running window", { config: DONE, workspace: { "Class/readme.txt": "x" } }, async (app) => {
  const env = installForUser(app);
  const query = (file) => execFileSync("xdg-mime", ["query", "filetype", file], { env, encoding: "utf8" }).trim();

  const essay = join(app.workspace, "Class/Essay.tldoc");
  writeFileSync(essay, doc("tallyleaf/doc", { doc: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Opened from the desktop" }] }] } }));
  const outsideDir = join(app.home, "Downloads");
  mkdirSync(outsideDir, { recursive: true });
  const files = {
    [essay]: "application/x-tallyleaf-doc",
    [join(outsideDir, "Deck.tlslides")]: "application/x-tallyleaf-slides",
    [join(outsideDir, "Growth.tlgraph")]: "application/x-tallyleaf-graph",
    // No extension: the kind at the start of the file tells.
    [join(outsideDir, "essay-without-extension")]: "application/x-tallyleaf-doc",
  };
  writeFileSync(join(outsideDir, "Deck.tlslides"), doc("tallyleaf/slides"));
  writeFileSync(join(outsideDir, "Growth.tlgraph"), doc("tallyleaf/graph"));
  writeFileSync(join(outsideDir, "essay-without-extension"), readFileSync(essay));
  for (const [file, type] of Object.entries(files)) assert.equal(query(file), type, file);

  // A file in the workspace opens in its editor at once.
  execFileSync("gio", ["open", essay], { env });
  await app.waitFor("[data-page=documents].is-active", { visible: true, timeout: 30_000 });
  await app.waitUntil({ timeout: 30_000 }, () => document.querySelector(".doc-prose")?.textContent.includes("Opened from the desktop"));

  // One from outside is copied where the student says, then opened.
  execFileSync("gio", ["open", join(outsideDir, "Growth.tlgraph")], { env });
  await app.waitFor("[data-testid=copy-into-workspace]", { visible: true, timeout: 30_000 });
  await app.exec(() => {
    const select = document.querySelector("[data-testid=copy-into-workspace] select");
    select.value = "Class";
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await app.screenshot(join(SCREENSHOTS, "desktop-copy-prompt.png"));
  await app.exec(() => [...document.querySelectorAll("[data-testid=copy-into-workspace] button")].find((b) => b.textContent === "Copy and open").click());
  await app.waitFor(".graph-panel", { visible: true, timeout: 30_000 });
  assert.ok(existsSync(join(app.workspace, "Class/Growth.tlgraph")));
  assert.equal(readFileSync(join(outsideDir, "Growth.tlgraph"), "utf8"), doc("tallyleaf/graph"));
  await app.screenshot(join(SCREENSHOTS, "desktop-opened-graph.png"));
});
