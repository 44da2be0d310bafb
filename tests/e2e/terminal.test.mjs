// The Terminal tab in the real window, with real shells on real
// pseudo-terminals in the test's workspace.
import assert from "node:assert/strict";
import { e2e, VERSION } from "./lib/app.mjs";

// The shells outlive the window by a moment when the harness ends it; bash
// would then write its history into the test's HOME while it is removed.
const QUIET = { HISTFILE: "/dev/null" };
const DONE = {
  setupComplete: true,
  tutorialComplete: true,
  lastSeenVersion: VERSION,
  terminalEnabled: true,
  terminalNoticeSeen: true,
  aiChoice: "claude",
};

const SHOWN = "[data-page=agents] .tt-session:not([hidden])";
const ENTER = "\uE007";
const CONTROL = "\uE009";

async function openTerminal(app) {
  await app.click("[data-tour=tab-terminal]");
}

// Text on the shown shell's screen (rows joined, wrapped lines stay whole).
const screenText = (app) =>
  app.exec(
    (sel) => (document.querySelector(sel + " .xterm-rows")?.textContent ?? "").replace(/\u00a0/g, " "),
    SHOWN,
  );

async function waitForScreen(app, needle, timeout = 30000) {
  await app.waitUntil(
    { timeout },
    (sel, n) => (document.querySelector(sel + " .xterm-rows")?.textContent ?? "").replace(/\u00a0/g, " ").includes(n),
    SHOWN,
    needle,
  );
}

const textOf = (app, sel) => app.exec((sel) => document.querySelector(sel)?.textContent ?? null, sel);
const shownKey = (app) => app.exec((sel) => document.querySelector(sel)?.dataset.sessionKey ?? null, SHOWN);
const tabLabels = (app) => app.exec(() => [...document.querySelectorAll("[data-page=agents] [role=tab]")].map((t) => t.textContent));
const activeLabel = (app) =>
  app.exec(() => document.querySelector("[data-page=agents] [role=tab][aria-selected=true]")?.textContent ?? null);

// Real key presses into whatever has the focus.
async function press(app, keys) {
  await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
}
async function typeInShell(app, text) {
  await app.click(SHOWN + " .xterm-screen");
  const keys = [];
  for (const ch of text) keys.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
  await press(app, keys);
}
// A command typed into the shown shell; the marker is printed when it has
// run (split by quotes, so the typed line itself never matches).
async function run(app, command, marker) {
  await typeInShell(app, `${command}; echo ${marker.slice(0, 1)}''${marker.slice(1)}${ENTER}`);
  await waitForScreen(app, marker);
}

// The terminal's size as the shell sees it, once the page has fitted the
// widget to its frame with the final fonts and the core has applied it (the
// page marks the size the shell was given). Until then the shell may still
// have xterm's first 24 x 80.
async function settledSize(app, file) {
  for (let i = 0; ; i++) {
    const given = await app.exec(
      (sel) => {
        const el = document.querySelector(sel);
        const rows = el?.querySelectorAll(".xterm-rows > div").length;
        const size = el?.dataset.ptySize;
        return document.fonts.status === "loaded" && size && Number(size.split(" ")[0]) === rows ? size : null;
      },
      SHOWN,
    );
    if (given) {
      await run(app, `stty size > ${file}`, `SIZE${i}X`);
      const size = await app.invoke("read_text_file", { relPath: file });
      if (size.trim() === given) return size;
    }
    assert.ok(i < 60, `the shell's size never settled (page: ${given})`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

e2e(
  "the first visit shows the warning; Got it starts a shell in the workspace that runs what is typed",
  { config: { ...DONE, terminalNoticeSeen: false }, workspace: true, env: QUIET },
  async (app) => {
    await openTerminal(app);
    await app.waitFor("[data-page=agents] .tt-notice", { visible: true });
    assert.equal(await textOf(app, "[data-page=agents] .tt-notice__title"), "Heads up — this is a real terminal");
    assert.equal(await app.count(".tt-session"), 0, "no shell before Got it");

    await app.click("[data-page=agents] .tt-notice .btn--primary");
    await app.waitFor(SHOWN + " .xterm-rows", { visible: true });
    assert.equal((await app.invoke("get_config")).terminalNoticeSeen, true);

    await typeInShell(app, `echo "$((6*7)) in $(pwd -P)"${ENTER}`);
    await waitForScreen(app, `42 in ${app.workspace}`);
  },
);

e2e(
  "five shells at most; closing the shown third shows the one that took its place",
  { config: DONE, workspace: true, env: QUIET },
  async (app) => {
    await openTerminal(app);
    await app.waitFor(SHOWN + " .xterm-rows", { visible: true });
    assert.equal(await app.exists("[aria-label='Close shell 1']"), false, "a single shell cannot be closed");
    for (let i = 0; i < 4; i++) await app.click("[data-page=agents] [aria-label='New shell']");
    assert.deepEqual(await tabLabels(app), ["Shell 1", "Shell 2", "Shell 3", "Shell 4", "Shell 5"]);
    assert.equal(await app.exists("[data-page=agents] [aria-label='New shell']"), false);

    await app.click("[data-page=agents] .tt-shells [role=tab]:nth-child(4)");
    await run(app, "echo fourth-$((2+2))", "MARK4");
    const fourth = await shownKey(app);
    await app.click("[data-page=agents] .tt-shells [role=tab]:nth-child(3)");
    await run(app, "echo third-$((1+2))", "MARK3");

    await app.click("[aria-label='Close shell 3']");
    await app.waitUntil(() => document.querySelectorAll("[data-page=agents] [role=tab]").length === 4);
    assert.deepEqual(await tabLabels(app), ["Shell 1", "Shell 2", "Shell 3", "Shell 4"]);
    assert.equal(await activeLabel(app), "Shell 3");
    assert.equal(await shownKey(app), fourth);
    assert.match(await screenText(app), /fourth-4/);
    assert.equal(await app.exists("[data-page=agents] [aria-label='New shell']"), true);
  },
);

e2e("exit in the only shell starts a fresh one", { config: DONE, workspace: true, env: QUIET }, async (app) => {
  await openTerminal(app);
  await run(app, "echo first-$((1+1))", "READY");
  const first = await shownKey(app);
  await typeInShell(app, `exit${ENTER}`);
  await app.waitUntil((sel, key) => {
    const el = document.querySelector(sel);
    return el && el.dataset.sessionKey !== key;
  }, SHOWN, first);
  assert.deepEqual(await tabLabels(app), ["Shell 1"]);
  await run(app, "echo fresh-$((3+4))", "AGAIN");
  assert.match(await screenText(app), /fresh-7/);
});

e2e(
  "a shell's output reaches the page as bytes from the window, and its end reaches it when the shell exits",
  { config: DONE, workspace: true, env: QUIET },
  async (app) => {
    await openTerminal(app);
    await app.waitFor(SHOWN + " .xterm-rows", { visible: true });
    assert.equal(await app.exec(() => window.__tallyleafPtyBytes), true, "the window's page extension is loaded");
    await app.exec(() => {
      const log = (window.__outputLog = { bytes: new Map(), order: [], events: 0 });
      // The page's hooks cannot be assigned; a test script redefines them.
      const take = window.__tallyleafPtyOutput;
      Object.defineProperty(window, "__tallyleafPtyOutput", {
        value: (id, chunk) => {
          if (chunk) log.bytes.set(id, (log.bytes.get(id) ?? 0) + chunk.byteLength);
          else log.order.push(`end ${id}`);
          take(id, chunk);
        },
      });
      const dispatch = window.__tallyleafDispatch;
      Object.defineProperty(window, "__tallyleafDispatch", {
        value: (batch) => {
          for (const [name, p] of batch) {
            if (name === "pty-output") log.events++;
            if (name === "pty-exit") log.order.push(`exit ${p}`);
          }
          dispatch(batch);
        },
      });
    });
    await run(app, "printf 'gr\\303\\274\\303\\237e \\342\\234\\223\\n'", "SHOWN");
    assert.match(await screenText(app), /grüße ✓/);
    await run(app, "seq 1 100000", "DONE");
    assert.match(await screenText(app), /9999899999100000DONE/);
    const [id, bytes] = await app.exec(() => [...window.__outputLog.bytes].at(-1));
    // seq 1 100000 prints 588,895 bytes, and a carriage return before each line feed.
    assert.ok(bytes > 688895, `${bytes} bytes as bytes`);
    assert.equal(await app.exec(() => window.__outputLog.events), 0, "no output came as events");

    const first = await shownKey(app);
    await typeInShell(app, `exit${ENTER}`);
    await app.waitUntil((sel, key) => document.querySelector(sel)?.dataset.sessionKey !== key, SHOWN, first);
    // Which of the two the page hears first is not fixed; the page shows the
    // exit only once the output has ended (ptyConnection's tests).
    await app.waitUntil((id) => ["end", "exit"].every((k) => window.__outputLog.order.includes(`${k} ${id}`)), id);
  },
);

e2e("the composer sends its text with the leading spaces", { config: DONE, workspace: true, env: QUIET }, async (app) => {
  await openTerminal(app);
  await app.waitFor(SHOWN + " .xterm-rows", { visible: true });
  // Opening the tab puts the keyboard in the shell a frame later; typing
  // before that would lose the rest of the line to the shell.
  await app.waitUntil((sel) => document.querySelector(sel)?.contains(document.activeElement), SHOWN);
  const composer = "[data-page=agents] .tt-composer__input";
  await app.type(composer, `IFS= read -r line; printf '[%s]' "$line" > typed.txt; echo SA''VED${ENTER}`);
  // The keys reach the page as events of their own: wait for the last one
  // (Enter) to have sent the line and emptied the field.
  await app.waitUntil((sel) => document.querySelector(sel).value === "", composer);
  await app.type(composer, `   spaced out${ENTER}`);
  await waitForScreen(app, "SAVED");
  assert.equal(await app.invoke("read_text_file", { relPath: "typed.txt" }), "[   spaced out]");
});

e2e(
  "switching to another tab and back leaves the running program, the screen and the size alone",
  { config: DONE, workspace: true, env: QUIET },
  async (app) => {
    await openTerminal(app);
    const before = await settledSize(app, "size-before.txt");
    assert.match(before, /^\d+ \d+\n$/);
    const key = await shownKey(app);
    // cat is still running, waiting for input, while the tab is away.
    await typeInShell(app, `cat${ENTER}`);
    await app.click("[data-tour=tab-calendar]");
    await app.waitUntil(() => document.querySelector("[data-page=agents]").hidden);
    await app.click("[data-tour=tab-terminal]");
    await app.waitFor(SHOWN + " .xterm-rows", { visible: true });
    assert.equal(await shownKey(app), key);
    assert.match(await screenText(app), /SIZE\d+X/);

    await typeInShell(app, `still-here${ENTER}`);
    // The terminal echoes the line and cat prints it again.
    await app.waitUntil(
      (sel) => ((document.querySelector(sel + " .xterm-rows")?.textContent ?? "").match(/still-here/g) ?? []).length >= 2,
      SHOWN,
    );
    await press(app, [
      { type: "keyDown", value: CONTROL },
      { type: "keyDown", value: "c" },
      { type: "keyUp", value: "c" },
      { type: "keyUp", value: CONTROL },
    ]);
    await run(app, "stty size > size-after.txt", "RESIZED");
    assert.equal(await app.invoke("read_text_file", { relPath: "size-after.txt" }), before);
  },
);

e2e(
  "with the terminal off the tab shows the disabled view and starts no shell",
  { config: { ...DONE, terminalEnabled: false, aiChoice: "free" }, workspace: true, env: QUIET },
  async (app) => {
    await openTerminal(app);
    // Free AI users land in the chat; the terminal mode says it is off.
    await app.click("[data-page=agents] .ai-panel__header .tt-chip");
    await app.waitFor("[data-page=agents] .tt-notice", { visible: true });
    assert.equal(await textOf(app, "[data-page=agents] .tt-notice__title"), "The terminal is turned off");
    assert.equal(await app.count(".tt-session"), 0);
    await assert.rejects(app.invoke("pty_spawn"), /terminal is disabled in settings/);
  },
);
