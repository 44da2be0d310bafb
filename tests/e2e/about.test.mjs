// Settings → About Tallyleaf in the real window: the version, its release
// notes and the open-source licences of what is built into the program.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, REPO, SCREENSHOTS, VERSION } from "./lib/app.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };

async function shot(app, name) {
  await app.waitUntil(() => document.getAnimations().every((a) => a.playState === "finished"));
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SCREENSHOTS, `about-${name}.png`));
}

const clickButton = (app, label) =>
  app.exec((l) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === l).click(), label);

e2e("About Tallyleaf lists every bundled component's licence, searchable, with its text", { config: DONE, workspace: true }, async (app) => {
  const bundled = JSON.parse(readFileSync(join(REPO, "ui/dist/licences.json"), "utf8"));
  await app.click("button[aria-label=Settings]");
  await app.waitUntil(() => [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "About Tallyleaf"));
  await clickButton(app, "About Tallyleaf");
  await app.waitFor("[data-testid=about-dialog]", { visible: true });
  const about = await app.text("[data-testid=about-dialog]");
  assert.match(about, new RegExp(`Tallyleaf ${VERSION.replace(/\./g, "\\.")}`));
  assert.match(about, /What's new in/i);
  await shot(app, "dialog");

  await clickButton(app, "Open-source licences");
  await app.waitUntil((n) => document.querySelector("[data-testid=about-dialog] [role=status]")?.textContent === `${n} components`, bundled.length);
  const listed = await app.exec(() => [...document.querySelectorAll(".st-licence-name")].map((e) => e.textContent));
  assert.deepEqual(listed, bundled.map((e) => e.name));
  for (const must of ["@fontsource/archivo", "mathjs", "nlohmann/json", "pdfjs-dist", "react"]) assert.ok(listed.includes(must), must);
  await shot(app, "licences");

  await app.type("[data-testid=about-dialog] input[type=search]", "fontsource");
  await app.waitUntil(() => document.querySelectorAll(".st-licence-name").length === 4);
  await app.exec(() => [...document.querySelectorAll(".st-licence-list button")].find((b) => b.textContent.includes("archivo")).click());
  await app.waitFor("[data-testid=about-dialog] pre");
  assert.match(await app.text("[data-testid=about-dialog] pre"), /SIL OPEN FONT LICENSE Version 1\.1/);
  await shot(app, "licence-text");
});
