// The Study tab in the real window, with the stand-in `claude` put first on
// PATH by the user's login profile: the real core runs it through the real
// login shell in the workspace folder.
import assert from "node:assert/strict";
import { join } from "node:path";
import { e2e, REPO, SCREENSHOTS, VERSION } from "./lib/app.mjs";
import { storedDoc } from "./lib/documents.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const STANDIN = join(REPO, "tests/support/claude-standin");
const WITH_CLAUDE = { ".bash_profile": `export PATH="${STANDIN}:$PATH"\n` };
const CLASS_FILES = {
  "Biology/cells.md": "# Mitochondria\nThe powerhouse of the cell.\n",
  "Biology/notes/dna.md": "# Double helix\nTwo strands.\n",
  "History/rome.md": "# Rome\n",
};

const pageText = (app) => app.exec(() => document.querySelector("[data-page=study]").textContent);
const waitText = (app, text) =>
  app.waitUntil((t) => document.querySelector("[data-page=study]")?.textContent.includes(t), text);

async function openStudy(app) {
  await app.click("[data-tour=tab-study]");
  await app.waitFor("[data-page=study] .sd-page", { visible: true });
  // The line saying who writes the sets comes once the login shell has
  // answered, and moves the cards down: click them after it.
  await app.waitUntil(() => document.querySelector("[data-page=study] .sd-limits, [data-page=study] .sd-off"));
}

async function shot(app, name) {
  await app.waitUntil(() =>
    document.querySelector("[data-page=study]").getAnimations({ subtree: true }).every((a) => a.playState === "finished"),
  );
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SCREENSHOTS, `study-${name}.png`));
}

e2e(
  "a quiz and a deck made by Claude Code from two files, practised, scored, reopened and deleted",
  { config: DONE, workspace: CLASS_FILES, home: WITH_CLAUDE, env: { SHELL: "/bin/bash" }, timeout: 240000 },
  async (app) => {
    await openStudy(app);
    await waitText(app, "Quiz or Flashcards?");
    await shot(app, "kind-empty");
    await app.clickText(".sd-bigcard", /^Quiz/);
    await waitText(app, "What class?");
    await shot(app, "class");
    await app.clickText(".sd-bigcard", "Biology");
    await waitText(app, "Choose what material you want to include");
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll(".sd-section")].map((s) => s.textContent)),
      ["Generalcells.md", "notesdna.md"],
    );
    await shot(app, "material");
    await app.clickText(".btn", "Continue (2 selected)");
    await waitText(app, "Any other comments?");
    // A pause in the stand-in, to see the progress bar move.
    await app.type(".sd-comments", "standin: slow 4");
    await shot(app, "comments");
    await app.clickText(".btn", "Generate Quiz");
    await app.waitFor("[data-page=study] [role=progressbar]", { visible: true });
    await waitText(app, "Working on your quiz…");
    await app.waitUntil(() => Number(document.querySelector("[data-page=study] [role=progressbar]")?.getAttribute("aria-valuenow")) > 2);
    await shot(app, "generating");

    // The stand-in wrote two questions per file, read from the workspace.
    await waitText(app, "Question 1 of 4");
    assert.match(await pageText(app), /Mitochondria/);
    const [set] = (await storedDoc(app, "study", (d) => d.Biology?.length === 1, "one quiz")).Biology;
    // Stored with its keys sorted, as every data document.
    assert.deepEqual(Object.keys(set), ["className", "classRel", "createdAt", "id", "kind", "questions", "sources"]);
    assert.equal(set.className, "Biology");
    assert.deepEqual(set.sources, ["Biology/cells.md", "Biology/notes/dna.md"]);

    // Always the first choice: right for the "begins with" questions only.
    for (let i = 1; i <= 4; i++) {
      await waitText(app, `Question ${i} of 4`);
      await app.clickText(".sd-choice", /^A/);
      await app.clickText(".btn", "Check");
      if (i === 2) await shot(app, "quiz-checked");
      if (i < 4) await app.clickText(".btn", "Next");
    }
    await waitText(app, "Score: 2 / 4");
    await shot(app, "quiz-score");
    await storedDoc(app, "study", (d) => d.Biology[0].lastScore?.correct === 2 && d.Biology[0].lastScore.total === 4, "scored");

    // Back to the start: the set is listed, and opens again.
    await app.clickText(".sd-chip", "Start over");
    await waitText(app, "Continue where you left off");
    assert.equal(await app.text(".sd-recent__details"), "Biology · 4 questions · last score 2/4");
    await app.clickText(".sd-recent__open", /Quiz/);
    await waitText(app, "Question 1 of 4");
    await app.clickText(".btn--link", "← start over");

    // A deck from the same files.
    await app.clickText(".sd-bigcard", /^Flashcards/);
    await app.clickText(".sd-bigcard", "Biology");
    await app.clickText(".btn", "Continue (2 selected)");
    await app.clickText(".btn", "Generate Flashcards");
    await waitText(app, "Card 1 of 4");
    await storedDoc(app, "study", (d) => d.Biology.length === 2 && d.Biology[0].kind === "flashcards", "a deck first");
    assert.match(await app.text(".sd-card"), /cells\.md\s+Click to reveal/i);
    await app.click(".sd-card");
    await waitText(app, "Answer — click to flip back");
    assert.match(await app.text(".sd-card"), /Mitochondria/);
    await shot(app, "card-turned");
    await app.clickText(".btn", "Knew it");
    await waitText(app, "Card 2 of 4");
    await app.clickText(".btn", "Shuffle");
    await waitText(app, "Card 1 of 4");
    for (const answer of ["Knew it", "Still learning", "Knew it", "Knew it"]) await app.clickText(".btn", answer);
    await waitText(app, "Knew 3 / 4");
    await shot(app, "deck-done");

    // Both sets listed newest first; deleting the quiz leaves the deck.
    await app.clickText(".sd-chip", "Start over");
    await waitText(app, "Continue where you left off");
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll(".sd-recent__details")].map((e) => e.textContent)),
      ["Biology · 4 cards", "Biology · 4 questions · last score 2/4"],
    );
    await shot(app, "kind-recent");
    await app.exec(() => document.querySelectorAll(".sd-recent__row")[1].setAttribute("data-e2e-row", ""));
    await app.click("[data-e2e-row] [aria-label='Delete set']");
    const after = await storedDoc(app, "study", (d) => d.Biology.length === 1, "the deck alone");
    assert.equal(after.Biology[0].kind, "flashcards");
    await app.waitUntil(() => document.querySelectorAll(".sd-recent__row").length === 1);
  },
);

e2e(
  "without claude on the login shell's PATH the help dialog opens",
  { config: DONE, workspace: CLASS_FILES, env: { SHELL: "/bin/bash" } },
  async (app) => {
    await openStudy(app);
    await app.clickText(".sd-bigcard", /^Flashcards/);
    await app.clickText(".sd-bigcard", "History");
    await app.clickText(".btn", "Continue (1 selected)");
    await app.clickText(".btn", "Generate Flashcards");
    await app.waitFor("[role=dialog]", { visible: true });
    assert.match(await app.text("[role=dialog]"), /Get Claude Code/);
    assert.match(await app.text(".sd-error"), /claude: command not found/);
    await shot(app, "help");
    await app.clickText("[role=dialog] button", "Done");
    await app.waitUntil(() => !document.querySelector("[role=dialog]"));
    await waitText(app, "Any other comments?");
  },
);

e2e("with the terminal turned off, Study says so", { config: { ...DONE, terminalEnabled: false }, workspace: CLASS_FILES }, async (app) => {
  await openStudy(app);
  await waitText(app, "Study is turned off");
  assert.match(await pageText(app), /It runs on the same terminal toggle — turn it back on in Settings\./);
  assert.equal(await app.exists(".sd-bigcard"), false);
  await shot(app, "off");
});
