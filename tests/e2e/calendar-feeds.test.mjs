// Calendar feeds in the real window: subscribe to a feed served from this
// machine, see its events, edit one, refresh, and find the edit kept while
// the feed's own changes arrive.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { e2e, REPO, VERSION } from "./lib/app.mjs";
import { storedDoc } from "./lib/documents.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const SHOTS = process.env.TALLYLEAF_SHOTS ?? join(REPO, "tests/e2e/screenshots");

async function pageShown(app, id) {
  await app.waitFor(`[data-page=${id}] .pl-page`, { visible: true });
  await app.waitUntil(
    (id) => document.querySelector(`[data-page=${id}]`).getAnimations({ subtree: true }).every((a) => a.playState === "finished"),
    id,
  );
}

async function shot(app, name) {
  mkdirSync(SHOTS, { recursive: true });
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SHOTS, `calendar-feeds-${name}.png`));
}

// A feed served over loopback http, its text replaced by the test.
function feedServer() {
  const state = { body: "", requests: 0 };
  const server = createServer((req, res) => {
    state.requests++;
    res.writeHead(200, { "content-type": "text/calendar; charset=utf-8" });
    res.end(state.body);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ state, url: `http://127.0.0.1:${server.address().port}/course.ics`, server })),
  );
}

const ymd = (d) => `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, "0")}${String(d.getDate()).padStart(2, "0")}`;
const ics = (events) =>
  ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Course site//EN", ...events, "END:VCALENDAR", ""].join("\r\n");
const vevent = (uid, summary, start, extra = []) =>
  ["BEGIN:VEVENT", `UID:${uid}`, `SUMMARY:${summary}`, `DTSTART:${start}`, ...extra, "END:VEVENT"];

e2e("a subscribed feed shows its events and a refresh keeps the student's edit", { config: DONE, workspace: true, env: { TZ: "UTC" } }, async (app) => {
  const { state, url, server } = await feedServer();
  try {
    // Both on today's date (this month's grid), at fixed UTC times.
    const today = await app.exec(() => {
      const d = new Date();
      return [d.getFullYear(), d.getMonth(), d.getDate()];
    });
    const day = ymd(new Date(...today));
    state.body = ics([
      ...vevent("lab-1", "Lab 1 [CHEM 101]", `${day}T090000Z`, ["DESCRIPTION:Bring goggles"]),
      ...vevent("quiz-1", "Quiz 1 [CHEM 101]", `${day}T150000Z`),
    ]);

    await app.click("[data-tour=tab-calendar]");
    await pageShown(app, "calendar");
    await app.click("[data-page=calendar] [data-feeds]");
    await app.waitFor(".pl-feeds-dialog", { visible: true });
    await app.type(".pl-feeds-dialog input[placeholder^='https']", url);
    await app.click(".pl-feeds-dialog .pl-feed-add .btn--primary");
    await app.waitUntil(() => document.querySelector(".pl-feeds-dialog [role=status]")?.textContent.startsWith("Subscribed"));
    assert.equal(await app.text(".pl-feeds-dialog [role=status]"), "Subscribed: 2 added, 0 updated.");
    await app.waitFor(".pl-feeds-dialog .pl-feed");
    assert.equal(await app.text(".pl-feeds-dialog .pl-feed-name"), "127.0.0.1");
    await shot(app, "dialog");
    await app.click(".pl-feeds-dialog .dialog__footer .btn");
    await app.waitUntil(() => !document.querySelector(".pl-feeds-dialog"));

    const [lab, quiz] = await storedDoc(app, "calendar", (d) => d.length === 2, "two feed events");
    assert.equal(lab.title, "Lab 1");
    assert.equal(lab.time, "09:00");
    assert.equal(quiz.type, "quiz");
    // Each chip shows the feed mark and the time.
    await app.waitFor(`[data-page=calendar] [data-event="${lab.id}"] .pl-feed-mark`);
    assert.equal(await app.exec((id) => document.querySelector(`[data-event="${id}"]`).textContent, lab.id), "09:00Lab 1");
    await shot(app, "events");

    // The student renames the lab.
    await app.click(`[data-page=calendar] [data-event="${lab.id}"]`);
    await app.waitFor(".pl-dialog", { visible: true });
    await app.setValue(".pl-dialog input[value='Lab 1']", "Lab 1 — prelab done");
    await app.click(".pl-dialog .dialog__footer .btn--primary");
    await storedDoc(app, "calendar", (d) => d[0].title === "Lab 1 — prelab done", "edited");

    // The feed moves the lab to 13:00 and drops the quiz; the student refreshes.
    state.body = ics([...vevent("lab-1", "Lab 1 [CHEM 101]", `${day}T130000Z`, ["DESCRIPTION:Bring goggles"])]);
    await app.click("[data-page=calendar] [data-feeds]");
    await app.waitFor(".pl-feeds-dialog .pl-feed", { visible: true });
    await app.click(".pl-feeds-dialog .pl-feed .btn:not(.btn--danger)");
    await app.waitUntil(() => document.querySelector(".pl-feeds-dialog [role=status]")?.textContent.includes("updated"));
    assert.equal(await app.text(".pl-feeds-dialog [role=status]"), "127.0.0.1: 0 added, 1 updated, 1 removed.");
    await app.click(".pl-feeds-dialog .dialog__footer .btn");

    const after = await storedDoc(app, "calendar", (d) => d[0].time === "13:00", "refreshed");
    assert.equal(after[0].title, "Lab 1 — prelab done", "the student's title is kept");
    assert.equal(after[0].feedBase.title, "Lab 1");
    assert.equal(after[1].feedRemoved, true);
    await app.waitUntil(
      (id) => document.querySelector(`[data-event="${id}"]`)?.textContent === "13:00Lab 1 — prelab done",
      lab.id,
    );
    // The quiz is struck through, and its dialog says why.
    await app.waitFor(`[data-page=calendar] .pl-chip-removed[data-event="${quiz.id}"]`);
    await shot(app, "refreshed");
    await app.click(`[data-page=calendar] [data-event="${quiz.id}"]`);
    await app.waitFor(".pl-dialog .pl-removed-note", { visible: true });
    assert.equal(await app.text(".pl-dialog .pl-removed-note"), "Removed from the feed");
    await shot(app, "removed-dialog");
    assert.ok(state.requests >= 2);
  } finally {
    server.close();
  }
});
