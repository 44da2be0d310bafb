// The free AI chat in the real window: the real core streaming from the
// provider stand-in, keys in the session's real secret store.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { launchApp, REPO, SCREENSHOTS, VERSION } from "./lib/app.mjs";
import { standIn } from "./lib/standin.mjs";

const CONFIG = {
  setupComplete: true,
  tutorialComplete: true,
  lastSeenVersion: VERSION,
  terminalEnabled: true,
  terminalNoticeSeen: true,
  aiChoice: "free",
};
const PANEL = "[data-page=agents] .ai-panel";
const fixture = (name) => readFileSync(join(REPO, "ui/assistant/fixtures", name));

// Clicks the enabled button of the panel whose text is `label` (or starts with it).
async function press(app, label, { prefix = false } = {}) {
  await app.waitUntil(
    (panel, label, prefix) => {
      const b = [...document.querySelectorAll(panel + " button")].find((x) => {
        const text = x.textContent.trim();
        return !x.disabled && (prefix ? text.startsWith(label) : text === label);
      });
      b?.click();
      return !!b;
    },
    PANEL,
    label,
    prefix,
  );
}

async function addKey(app, name, key) {
  await press(app, "+ " + name, { prefix: true });
  await app.type(`${PANEL} input[type=password]`, key);
  await press(app, "Save key");
  await app.waitUntil((panel) => !document.querySelector(panel + " input[type=password]"), PANEL);
}

async function ask(app, text) {
  await app.setValue(`${PANEL} .ai-composer__input`, text);
  await app.click(`${PANEL} .ai-composer__send`);
}

const bubbles = (app) =>
  app.exec((panel) =>
    [...document.querySelectorAll(panel + " .ai-bubble")].map((b) => ({
      kind: b.className.replace("ai-bubble ", ""),
      text: (b.querySelector(".ai-md, .ai-bubble__text")?.textContent ?? "").replace(/\s+/g, " ").trim(),
      via: b.querySelector(".ai-bubble__via")?.textContent ?? null,
    })),
  PANEL,
  );
const idle = (app) => app.waitUntil((panel) => !!document.querySelector(panel + " .ai-composer__send"), PANEL);
const chatBodies = async (provider) =>
  (await provider.control("log")).filter((r) => r.route === "chat").map((r) => JSON.parse(r.body));

test("free AI chat: keys, a scope, streamed replies with fallback, Stop, errors, and a hostile reply", { timeout: 300000 }, async (t) => {
  const provider = await standIn(t);
  const app = await launchApp({
    config: CONFIG,
    workspace: {
      "CS 101/notes.txt": "Midterm covers chapters 1-4.",
      "CS 101/guide.docx": fixture("guide.docx"),
      "CS 101/grades.xlsx": fixture("grades.xlsx"),
      "CS 101/syllabus.pdf": fixture("syllabus.pdf"),
      "CS 101/photo.png": "not read",
      "Biology/lab.md": "Bring goggles.",
    },
    env: { TALLYLEAF_TEST_PROVIDER_BASE: provider.base },
  });
  t.after(() => app.close());
  try {
    await app.click("[data-tour=tab-terminal]");
    // No key yet: the key list with its way back.
    await app.waitFor(`${PANEL} .ky-keylist`, { visible: true });
    assert.equal(
      await app.exec((panel) => [...document.querySelectorAll(panel + " button")].find((b) => b.textContent === "Continue").disabled, PANEL),
      true,
    );
    assert.equal(await app.exists(`${PANEL} .ai-panel__back`), true);
    await app.screenshot(join(SCREENSHOTS, "look-chat-keys.png"));

    // The first key leads on to the scopes; a second one through Manage models.
    await addKey(app, "Groq", "gsk_e2e_chat_key_0001");
    await press(app, "Manage models");
    await addKey(app, "Gemini", "AIza-e2e-chat-key-0001");
    await press(app, "Done");

    // The scope picker: both classes, in the tree's order.
    await app.waitUntil((panel) => document.querySelector(panel + " .ai-scopes__order b")?.textContent === "Groq → Gemini", PANEL);
    assert.deepEqual(
      await app.exec((panel) => [...document.querySelectorAll(panel + " .ai-card__title")].map((c) => c.textContent), PANEL),
      ["Everything", "Biology", "CS 101", "Regular chat"],
    );
    await app.screenshot(join(SCREENSHOTS, "look-chat-scopes.png"));
    await press(app, "CS 101Just this class");

    // Groq refuses; Gemini answers slowly, so the status line shows the fallback first.
    await provider.control("reset", {});
    await provider.control("script", {
      provider: "groq",
      route: "chat",
      replies: [{ kind: "status", status: 401, json: { error: { message: "Invalid API Key" } } }],
    });
    await provider.control("script", {
      provider: "gemini",
      route: "chat",
      replies: [{ kind: "stream", deltas: ["The midterm covers **chapters 1-4**.", "\n\n- Review notes"], delay_ms: 1500 }],
    });
    await ask(app, "What does the midterm cover?");
    await app.waitUntil(
      (panel) => document.querySelector(panel + " .ai-chat__status")?.textContent === "Groq didn't work, trying Gemini…",
      PANEL,
    );
    await idle(app);
    // Replies are drawn on the next animation frame.
    await app.waitUntil((panel) => [...document.querySelectorAll(panel + " .ai-bubble")].at(-1)?.querySelector("li")?.textContent === "Review notes", PANEL);
    assert.deepEqual(await bubbles(app), [
      { kind: "ai-bubble--user", text: "What does the midterm cover?", via: null },
      { kind: "ai-bubble--assistant", text: "The midterm covers chapters 1-4. Review notes", via: "via Gemini" },
    ]);
    assert.equal(await app.exists(`${PANEL} .ai-chat__status`), false);
    const [toGroq, toGemini] = await chatBodies(provider);
    assert.match(toGemini.messages[0].content, /\n# Class: CS 101\n[^]*\n## File: CS 101\/notes.txt\nMidterm covers chapters 1-4\./);
    assert.doesNotMatch(toGemini.messages[0].content, /Bring goggles/);
    // Word, workbook (parsed in its worker) and PDF text, and the rest by name.
    const context = toGemini.messages[0].content;
    assert.match(context, /## File: CS 101\/guide.docx\nLab report guide\n\nDue Friday, 5 pages\./);
    assert.match(context, /## File: CS 101\/grades.xlsx\n## Sheet: Grades\nItem,Weight\nMidterm,30%\n"Final, cumulative",40%\n## Sheet: Plan\nWeek,Topic\n1,Cells/);
    assert.match(context, /\nOther files \(not readable as text\): CS 101\/photo.png$/);
    assert.deepEqual(toGroq.messages.slice(1), [{ role: "user", content: "What does the midterm cover?" }]);
    await app.screenshot(join(SCREENSHOTS, "look-chat-reply.png"));

    // A fast reply arrives whole: its last pieces are not lost to the command's end.
    const pieces = Array.from({ length: 400 }, (_, i) => `w${i} `);
    await provider.control("script", { provider: "groq", route: "chat", replies: [{ kind: "stream", deltas: pieces }] });
    await ask(app, "Quick one");
    await idle(app);
    await app.waitUntil(
      (panel, want) => [...document.querySelectorAll(panel + " .ai-bubble")].at(-1)?.textContent.replace(/\s+/g, " ").trim() === want + " via Groq",
      PANEL,
      pieces.join("").trim(),
    );

    // Stop keeps what arrived and adds no error.
    await provider.control("script", { provider: "groq", route: "chat", replies: [{ kind: "forever", delta: "tick ", delay_ms: 50 }] });
    await ask(app, "Count for me");
    await app.waitUntil((panel) => [...document.querySelectorAll(panel + " .ai-bubble")].at(-1)?.textContent.includes("tick"), PANEL);
    await press(app, "Stop");
    await idle(app);
    const afterStop = await bubbles(app);
    assert.equal(afterStop.length, 6);
    assert.match(afterStop[5].text, /^tick( tick)*$/);
    assert.equal(afterStop[5].via, "via Groq");

    // Every provider fails: a red bubble, not sent back with the next question.
    await provider.control("script", { provider: "groq", route: "chat", replies: [{ kind: "status", status: 403 }] });
    await provider.control("script", { provider: "gemini", route: "chat", replies: [{ kind: "status", status: 500 }] });
    await ask(app, "Are you there?");
    await idle(app);
    const failed = (await bubbles(app))[7];
    assert.deepEqual(failed, {
      kind: "ai-bubble--assistant ai-bubble--error",
      text: "None of your free AI models could answer right now: • Groq rejected your API key. • Gemini had a problem answering.",
      via: null,
    });

    // A hostile reply: nothing in it runs or loads.
    const remote = provider.base + "/remote-image.png";
    const hostile = [
      `<script>window.__chatRan = 1</script>`,
      `<img src="${remote}?tag" onerror="window.__chatRan = 2">`,
      `![pixel](${remote}?md)`,
      `[click](javascript:window.__chatRan=3) <a href="data:text/html,<script>parent.__chatRan=4</script>">data</a>`,
      `<iframe src="${provider.base}/remote-frame"></iframe><form action="${provider.base}/remote-form"><button>go</button></form>`,
      `<div onmouseover="window.__chatRan=5" style="background:url(${remote}?css)">hover me</div>`,
    ];
    await provider.control("reset", {});
    await provider.control("script", { provider: "groq", route: "chat", replies: [{ kind: "stream", deltas: hostile.map((h) => h + "\n\n") }] });
    await ask(app, "Say something odd");
    await idle(app);
    const lastBody = (await chatBodies(provider))[0];
    const sent = lastBody.messages.slice(1).map((m) => m.content);
    // The PDF's text, read by now even if pdf.js took longer than a file's wait the first time.
    assert.match(lastBody.messages[0].content, /## File: CS 101\/syllabus.pdf\nSyllabus\sOffice hours Monday\s+Week 2\sPhotosynthesis/);
    assert.ok(!sent.some((c) => c.startsWith("None of your free AI models")), "the error bubble was sent back");
    assert.ok(sent.includes("Are you there?"), JSON.stringify(sent));
    // Give a picture or frame the time to load, and move and click over the reply.
    await app.exec((panel) => {
      const reply = [...document.querySelectorAll(panel + " .ai-bubble")].at(-1);
      for (const el of reply.querySelectorAll("*")) {
        el.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
        el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
      }
    }, PANEL);
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await app.exec(() => window.__chatRan ?? null), null);
    assert.equal(
      await app.exec((panel) => [...document.querySelectorAll(panel + " .ai-bubble")].at(-1).querySelectorAll("script, img[src], iframe, form, [onerror], [onmouseover], [style*=url]").length, PANEL),
      0,
    );
    const remoteAsks = (await provider.control("log")).map((r) => r.path).filter((p) => p.startsWith("/remote"));
    assert.deepEqual(remoteAsks, []);
    assert.match(await app.exec(() => location.href), /^tallyleaf:\/\/localhost\//);
    await app.screenshot(join(SCREENSHOTS, "look-chat-hostile.png"));
  } catch (e) {
    await app.screenshot(join(SCREENSHOTS, "chat-failure.png")).catch(() => {});
    throw e;
  }
});
