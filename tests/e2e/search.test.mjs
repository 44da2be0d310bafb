// Searching the workspace in the real window: the Documents header's field
// opens the search box with what was typed; Ctrl+K from another tab finds
// a word that is only on page 7 of a PDF and on one slide of a deck, opens
// each at its place, and the results follow files renamed and deleted
// outside the program.
import assert from "node:assert/strict";
import { mkdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { e2e, REPO, VERSION } from "./lib/app.mjs";
import { makePdf } from "./lib/pdf.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const SHOTS = process.env.TALLYLEAF_SHOTS ?? join(REPO, "tests/e2e/screenshots");
const CTRL = "\uE009";

const PAGES = Array.from({ length: 10 }, (_, i) => (i === 6 ? "Quokkas sleep in the shade" : `Reading week ${i + 1}`));
const text = (id, html) => ({ id, type: "text", x: 80, y: 200, w: 800, h: 140, html });
const DECK = JSON.stringify({
  kind: "tallyleaf/slides",
  v: 1,
  slides: [
    { id: "a", background: "#ffffff", elements: [text("t1", "<p>Field trip</p>")] },
    { id: "b", background: "#ffffff", elements: [text("t2", "<p>Where the <b>quokka</b>s live</p>")] },
    { id: "c", background: "#ffffff", elements: [text("t3", "<p>Questions</p>")] },
  ],
});

async function shot(app, name) {
  await app.waitUntil(() => document.getAnimations().every((a) => a.playState === "finished"));
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  mkdirSync(SHOTS, { recursive: true });
  await app.screenshot(join(SHOTS, `search-${name}.png`));
}

async function ctrlK(app) {
  await app.driver.cmd("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: CTRL }, { type: "keyDown", value: "k" }, { type: "keyUp", value: "k" }, { type: "keyUp", value: CTRL },
    ] }],
  });
  await app.waitFor(".search-input", { visible: true });
}

// The results on screen: [file, [place or "", …]] per group.
const results = (app) =>
  app.exec(() =>
    [...document.querySelectorAll(".search-group")].map((g) => [
      g.getAttribute("aria-label"),
      [...g.querySelectorAll(".search-hit")].map((h) => h.querySelector(".search-place")?.textContent ?? ""),
    ]),
  );

// Waits until the groups on screen, in any order, are `want`.
async function resultsAre(app, want) {
  await app.waitUntil(
    (w) =>
      JSON.stringify(
        [...document.querySelectorAll(".search-group")]
          .map((g) => [
            g.getAttribute("aria-label"),
            [...g.querySelectorAll(".search-hit")].map((h) => h.querySelector(".search-place")?.textContent ?? ""),
          ])
          .sort((a, b) => (a[0] < b[0] ? -1 : 1)),
      ) === w,
    JSON.stringify([...want].sort((a, b) => (a[0] < b[0] ? -1 : 1))),
  );
}

async function search(app, words) {
  await ctrlK(app);
  await app.type(".search-input", words);
}

e2e(
  "Ctrl+K finds a word on page 7 of a PDF and on one slide, opens each there, and follows renames and deletes",
  { config: DONE, workspace: { "Bio/reader.pdf": makePdf(PAGES), "Bio/Field trip.tlslides": DECK, "Bio/notes.md": "# Cells\n" } },
  async (app) => {
    // The Documents header's field opens the box with what was typed.
    await app.click("[data-tour=tab-documents]");
    await app.type("[data-page=documents] .search-docs-field", "quo");
    await app.waitUntil(() => document.querySelector(".search-input")?.value === "quo");
    await resultsAre(app, [
      ["Bio/Field trip.tlslides", ["Slide 2"]],
      ["Bio/reader.pdf", ["Page 7"]],
    ]);
    await shot(app, "from-documents-header");
    await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });
    await app.waitUntil(() => !document.querySelector(".search-input"));

    // From the Calendar tab: the box opens over any tab.
    await app.click("[data-tour=tab-calendar]");
    await search(app, "quokka");
    await resultsAre(app, [
      ["Bio/Field trip.tlslides", ["Slide 2"]],
      ["Bio/reader.pdf", ["Page 7"]],
    ]);
    const marks = await app.exec(() => [...document.querySelectorAll(".search-hit mark")].map((m) => m.textContent));
    assert.deepEqual(marks.map((m) => m.toLowerCase()).sort(), ["quokkas", "quokkas"]);
    await shot(app, "results");

    // Arrow keys to the PDF's hit, Enter: the Documents tab, the PDF at page 7.
    const order = (await results(app)).map((g) => g[0]);
    const downs = order.indexOf("Bio/reader.pdf");
    for (let i = 0; i < downs; i++) await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE015" }, { type: "keyUp", value: "\uE015" }] }] });
    await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE007" }, { type: "keyUp", value: "\uE007" }] }] });
    await app.waitFor("[data-page=documents].is-active", { visible: true });
    await app.waitFor('[data-page=documents] .docs-pdf-page[data-page="7"]', { visible: true });
    // Page 7 is the one at the top of the view, and it is drawn.
    await app.waitUntil(() => {
      const pages = document.querySelector("[data-page=documents] .docs-pdf-pages");
      const seven = pages?.querySelector('[data-page="7"]');
      if (!pages || !seven) return false;
      const top = seven.getBoundingClientRect().top - pages.getBoundingClientRect().top;
      return Math.abs(top) < 40 && seven.hasAttribute("data-drawn");
    });
    await shot(app, "pdf-page-7");

    // The slide's hit opens the deck at slide 2.
    await search(app, "quokka");
    await app.waitFor(".search-hit", { visible: true });
    await app.exec(() => [...document.querySelectorAll(".search-hit")].find((h) => h.textContent.startsWith("Slide 2")).click());
    await app.waitUntil(() => document.querySelector(".sl-thumb.is-current .sl-thumb__n")?.textContent === "2");
    await shot(app, "deck-slide-2");

    // Renamed and deleted outside: the results follow.
    renameSync(join(app.workspace, "Bio/reader.pdf"), join(app.workspace, "Bio/week7.pdf"));
    rmSync(join(app.workspace, "Bio/Field trip.tlslides"));
    let found = null;
    for (let i = 0; i < 50; i++) {
      found = await app.invoke("search_workspace", { query: "quokka", limit: 10 });
      if (found.hits.length === 1 && found.hits[0].rel_path === "Bio/week7.pdf") break;
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.deepEqual(found.hits.map((h) => [h.rel_path, h.page]), [["Bio/week7.pdf", 7]]);
    await search(app, "quokka");
    await resultsAre(app, [["Bio/week7.pdf", ["Page 7"]]]);
    await shot(app, "after-rename-delete");
  },
);
