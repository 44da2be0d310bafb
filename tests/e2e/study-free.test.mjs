// The Study tab for a student without Claude Code: the real core asks the
// provider stand-in with the key from the session's real secret store, the
// page reads a Word file and a PDF as the chat assistant does.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { launchApp, REPO, SCREENSHOTS, VERSION } from "./lib/app.mjs";
import { storedDoc } from "./lib/documents.mjs";
import { standIn } from "./lib/standin.mjs";

const CONFIG = {
  setupComplete: true,
  tutorialComplete: true,
  lastSeenVersion: VERSION,
  terminalEnabled: true,
  terminalNoticeSeen: true,
  aiChoice: "free",
};
const fixture = (name) => readFileSync(join(REPO, "ui/assistant/fixtures", name));
const PAGE = "[data-page=study]";

const QUIZ = {
  questions: [
    { question: "When is the lab report due?", choices: ["Friday", "Monday", "Sunday", "Never"], correctIndex: 0, explanation: "The guide says Friday." },
    { question: "Which topic is in week 2?", choices: ["Cells", "Photosynthesis", "Genetics", "Rome"], correctIndex: 1, explanation: "The syllabus lists it." },
    { question: "When are office hours?", choices: ["Tuesday", "Friday", "Monday", "Never"], correctIndex: 2, explanation: "Monday, per the syllabus." },
  ],
};
const CARDS = { cards: [{ front: "Lab report length", back: "5 pages" }, { front: "Week 2", back: "Photosynthesis" }] };

// The reply streamed in pieces, as a model writes it.
const streamed = (text, extra = {}) => ({ kind: "stream", deltas: text.match(/[^]{1,40}/g), ...extra });

const waitText = (app, text) => app.waitUntil((p, t) => document.querySelector(p)?.textContent.includes(t), PAGE, text);

async function shot(app, name) {
  await app.waitUntil((p) => document.querySelector(p).getAnimations({ subtree: true }).every((a) => a.playState === "finished"), PAGE);
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SCREENSHOTS, `study-free-${name}.png`));
}

const chatBodies = async (provider) =>
  (await provider.control("log")).filter((r) => r.route === "chat").map((r) => JSON.parse(r.body));

async function toComments(app, kind) {
  await app.clickText(".sd-bigcard", new RegExp("^" + kind));
  await app.clickText(".sd-bigcard", "Biology");
  await app.clickText(".btn", "Continue (2 selected)");
  await waitText(app, "Any other comments?");
}

test("Study with only a free key: a quiz and a deck from a Word file and a PDF, Stop, and every provider failing", { timeout: 300000 }, async (t) => {
  const provider = await standIn(t);
  const app = await launchApp({
    config: CONFIG,
    workspace: { "Biology/guide.docx": fixture("guide.docx"), "Biology/syllabus.pdf": fixture("syllabus.pdf") },
    // No claude on the login shell's PATH.
    env: { TALLYLEAF_TEST_PROVIDER_BASE: provider.base, SHELL: "/bin/bash" },
  });
  t.after(() => app.close());
  try {
    await app.waitFor("[data-tour=tab-study]");
    assert.equal(await app.invoke("ai_set_key", { providerId: "gemini", key: "AIza-e2e-study-key-0001" }), null);
    await app.click("[data-tour=tab-study]");
    await app.waitFor(`${PAGE} .sd-page`, { visible: true });
    await waitText(app, "Sets are written by your free AI models (Gemini)");
    await shot(app, "home");

    // The engine choice: the free models, since Claude Code is not there.
    await toComments(app, "Quiz");
    await app.waitUntil(
      (p) => [...document.querySelectorAll(p + " .sd-engine button")].map((b) => `${b.textContent}=${b.getAttribute("aria-pressed")}`).join() ===
        "Claude Code=false,Free AI models=true",
      PAGE,
    );
    await shot(app, "engine");

    // Gemini takes its time, so the progress can be seen.
    await provider.control("reset", {});
    await provider.control("script", { provider: "gemini", route: "chat", replies: [streamed("Here is your quiz:\n```json\n" + JSON.stringify(QUIZ) + "\n```", { head_delay_ms: 2500 })] });
    await app.clickText(".btn", "Generate Quiz");
    await waitText(app, "Asking Gemini…");
    assert.equal(await app.exists(`${PAGE} [role=progressbar]`), true);
    await shot(app, "progress");
    await waitText(app, "Question 1 of 3");

    // One request: the study instructions, then the text of both files.
    const [body] = await chatBodies(provider);
    const system = body.messages[0].content;
    assert.match(system, /^You write study material for a student/);
    assert.match(system, /"correctIndex":0,"explanation":"\.\.\."\}\]\}\n\n# Tallyleaf context\n## File: Biology\/guide.docx\nLab report guide\n\nDue Friday, 5 pages\./);
    assert.match(system, /\n\n## File: Biology\/syllabus.pdf\nSyllabus\sOffice hours Monday\s+Week 2\sPhotosynthesis/);
    assert.doesNotMatch(system, /Use Markdown/);
    assert.deepEqual(body.messages.slice(1), [
      { role: "user", content: 'Make a multiple-choice quiz for my class "Biology" from the files in the context.' },
    ]);

    // Answered: two right, one wrong, to a stored last score.
    for (const [i, pick] of [["1", "Friday"], ["2", "Photosynthesis"], ["3", "Tuesday"]]) {
      await waitText(app, `Question ${i} of 3`);
      await app.clickText(".sd-choice", new RegExp(pick));
      await app.clickText(".btn", "Check");
      if (i !== "3") await app.clickText(".btn", "Next");
    }
    await waitText(app, "Score: 2 / 3");
    const scored = await storedDoc(app, "study", (d) => d.Biology?.[0]?.lastScore?.correct === 2, "scored");
    const [quiz] = scored.Biology;
    assert.deepEqual(
      { engine: quiz.engine, provider: quiz.provider, kind: quiz.kind, sources: quiz.sources, lastScore: quiz.lastScore },
      { engine: "free", provider: "Gemini", kind: "quiz", sources: ["Biology/guide.docx", "Biology/syllabus.pdf"], lastScore: { correct: 2, total: 3 } },
    );
    assert.deepEqual(quiz.questions, QUIZ.questions);

    // Reopened from the Study home.
    await app.clickText(".sd-chip", "Start over");
    await waitText(app, "Continue where you left off");
    assert.equal(await app.text(".sd-recent__details"), "Biology · 3 questions · last score 2/3");
    await app.clickText(".sd-recent__open", /Quiz/);
    await waitText(app, "Question 1 of 3");
    await app.clickText(".btn--link", "← start over");

    // A deck: the first reply is no JSON, so it is asked once more, quoting why.
    await provider.control("reset", {});
    await provider.control("script", {
      provider: "gemini",
      route: "chat",
      replies: [streamed("Sure! Flashcards are a great way to study."), streamed(JSON.stringify(CARDS))],
    });
    await toComments(app, "Flashcards");
    await app.clickText(".btn", "Generate Flashcards");
    await waitText(app, "Card 1 of 2");
    const [, retry] = await chatBodies(provider);
    assert.equal(retry.messages[2].content, "Sure! Flashcards are a great way to study.");
    assert.match(retry.messages[3].content, /^That reply could not be used: The reply was not valid JSON \(/);
    const withDeck = await storedDoc(app, "study", (d) => d.Biology.length === 2, "a deck and a quiz");
    assert.deepEqual(withDeck.Biology[0].cards, CARDS.cards);
    assert.equal(withDeck.Biology[0].provider, "Gemini");
    await app.clickText(".btn--link", "← start over");

    // Stop while Gemini writes: back to the last step, nothing stored.
    const before = readFileSync(join(app.workspace, ".tallyleaf", "study.json"), "utf8");
    await provider.control("script", { provider: "gemini", route: "chat", replies: [{ kind: "forever", delta: "{", delay_ms: 50 }] });
    await toComments(app, "Quiz");
    await app.clickText(".btn", "Generate Quiz");
    await waitText(app, "Gemini is writing…");
    await app.clickText(".btn", "Stop");
    // Stopping asks first, as for any running generation.
    await app.clickText("[role=dialog] .btn", "Stop");
    await waitText(app, "Any other comments?");
    assert.equal(await app.exists(`${PAGE} .sd-error`), false);

    // Every provider fails: the message, and nothing stored.
    await provider.control("script", { provider: "gemini", route: "chat", replies: [{ kind: "status", status: 500, json: { error: { message: "Internal error" } } }] });
    await app.clickText(".btn", "Generate Quiz");
    await app.waitUntil((p) => !!document.querySelector(p + " .sd-error"), PAGE);
    assert.equal(await app.text(`${PAGE} .sd-error`), "Gemini had a problem answering. (Internal error)");
    assert.equal(await app.exists("[role=dialog]"), false);
    await shot(app, "failed");
    assert.equal(readFileSync(join(app.workspace, ".tallyleaf", "study.json"), "utf8"), before);
  } catch (e) {
    await app.screenshot(join(SCREENSHOTS, "study-free-failure.png")).catch(() => {});
    throw e;
  }
});

test("Study with neither engine says how to get either", { timeout: 180000 }, async (t) => {
  const app = await launchApp({ config: CONFIG, workspace: { "Biology/notes.md": "# Cells" }, env: { SHELL: "/bin/bash" } });
  t.after(() => app.close());
  try {
    // The secret store is the test file's: no key left from another test.
    await app.waitFor("[data-tour=tab-study]");
    for (const providerId of ["gemini", "groq", "openrouter", "sambanova", "nvidia", "mistral"])
      await app.invoke("ai_clear_key", { providerId });
    await app.click("[data-tour=tab-study]");
    await app.waitFor(`${PAGE} .sd-page`, { visible: true });
    await waitText(app, "Nothing can write a set yet. Add a free AI key (it takes about two minutes) or install Claude Code.");
    await shot(app, "neither");
    await app.clickText(`${PAGE} .btn`, "Get Claude Code");
    await app.waitFor("[role=dialog]", { visible: true });
    assert.match(await app.text("[role=dialog]"), /Get Claude Code/);
    await app.clickText("[role=dialog] button", "Done");
    await app.waitUntil(() => !document.querySelector("[role=dialog]"));
    // The other way: a key, in the Terminal tab's free AI panel.
    await app.clickText(`${PAGE} .btn`, "Add a free key");
    await app.waitFor("[data-page=agents] .ai-panel", { visible: true });
  } catch (e) {
    await app.screenshot(join(SCREENSHOTS, "study-free-neither-failure.png")).catch(() => {});
    throw e;
  }
});
