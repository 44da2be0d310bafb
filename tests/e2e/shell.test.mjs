// The shell in the real window: navigation, settings, pages kept alive and
// the masthead's kicker.
import assert from "node:assert/strict";
import { e2e, VERSION } from "./lib/app.mjs";

// Setup, tour and this version's notes already seen: the plain shell.
const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION };

// Labels of the navigation's buttons, in order.
const navLabels = (app) =>
  app.exec(() => [...document.querySelectorAll("[data-tour=nav] button")].map((b) => b.textContent));

// Which pages of the main area are on screen.
const shownPages = (app) =>
  app.exec(() =>
    [...document.querySelectorAll("[data-page]")]
      .filter((p) => p.getBoundingClientRect().width > 0)
      .map((p) => p.dataset.page),
  );

const highlighted = (app) =>
  app.exec(() => [...document.querySelectorAll("[data-tour=nav] [aria-current=page]")].map((b) => b.dataset.tour));

const FIVE = ["01Dashboard", "02Calendar", "03To-Do", "04Documents", "05Study"];

async function shellReady(app) {
  await app.waitFor("[data-tour=nav] button", { visible: true });
}

e2e(
  "the Terminal tab follows the terminal switch in settings, both ways",
  { config: { ...DONE, terminalEnabled: false, aiChoice: "claude" }, workspace: true },
  async (app) => {
    await shellReady(app);
    assert.deepEqual(await navLabels(app), FIVE);
    assert.equal(await app.exists("[data-tour=tab-terminal]"), false);

    await app.click(".masthead button[aria-label=Settings]");
    const box = "[data-page=settings] input[type=checkbox]";
    await app.click(box);
    await app.waitUntil(() => document.querySelectorAll("[data-tour=nav] button").length === 6);
    assert.deepEqual(await navLabels(app), [...FIVE, "06Terminal"]);
    // Stored, not only shown.
    assert.equal((await app.invoke("get_config")).terminalEnabled, true);

    await app.click(box);
    await app.waitUntil(() => document.querySelectorAll("[data-tour=nav] button").length === 5);
    assert.equal((await app.invoke("get_config")).terminalEnabled, false);
  },
);

e2e(
  "free AI models keep the Terminal tab listed with the terminal off",
  { config: { ...DONE, terminalEnabled: false, aiChoice: "free" }, workspace: true },
  async (app) => {
    await shellReady(app);
    assert.deepEqual(await navLabels(app), [...FIVE, "06Terminal"]);
  },
);

e2e(
  "tabs and settings switch the one page shown, and every page stays alive",
  { config: { ...DONE, terminalEnabled: true, aiChoice: "claude" }, workspace: true },
  async (app) => {
    await shellReady(app);
    assert.deepEqual(await shownPages(app), ["dashboard"]);
    assert.deepEqual(await highlighted(app), ["tab-dashboard"]);

    // Half-typed text and a marker on every page's node must survive.
    await app.click("[data-tour=tab-todo]");
    await app.type("[data-page=todo] input[placeholder^='Add something']", "Read chapter 4");
    // The pages off screen are made just after the first frame; each is there once its code has loaded.
    await app.waitUntil(() => [...document.querySelectorAll("[data-page]")].every((p) => p.firstElementChild));
    await app.exec(() => document.querySelectorAll("[data-page]").forEach((p, i) => (p.firstElementChild.__mark = i)));

    const steps = [
      ["[data-tour=tab-calendar]", ["calendar"], "Calendar", ["tab-calendar"]],
      [".masthead button[aria-label=Settings]", ["settings"], "Settings", []],
      ["[data-tour=tab-terminal]", ["agents"], "Terminal", ["tab-terminal"]],
      [".masthead button[aria-label=Settings]", ["settings"], "Settings", []],
      [".masthead button[aria-label=Settings]", ["agents"], "Terminal", ["tab-terminal"]],
      ["[data-tour=tab-todo]", ["todo"], "To-Do", ["tab-todo"]],
    ];
    for (const [target, pages, label, current] of steps) {
      await app.click(target);
      await app.waitUntil((want) => document.querySelector("[data-testid=view-label]").textContent === want, label);
      assert.deepEqual(await shownPages(app), pages, `after ${target}`);
      assert.deepEqual(await highlighted(app), current, `after ${target}`);
    }

    const kept = await app.exec(() =>
      [...document.querySelectorAll("[data-page]")].every((p, i) => p.firstElementChild.__mark === i),
    );
    assert.equal(kept, true, "a page was created again");
    assert.equal(
      await app.exec(() => document.querySelector("[data-page=todo] input[placeholder^='Add something']").value),
      "Read chapter 4",
    );
  },
);

e2e("the kicker names the current semester", { config: DONE, workspace: true }, async (app) => {
  await shellReady(app);
  // The program's clock and this test's are the same machine's.
  const month = await app.exec(() => new Date().getMonth());
  const year = await app.exec(() => new Date().getFullYear());
  const season = month <= 4 ? "Spring" : month <= 7 ? "Summer" : "Fall";
  assert.equal(await app.exec(() => document.querySelector("[data-testid=semester]").textContent), `${season} ${year}`);
});

e2e(
  "an owed tour starts by itself, and closing it stores that it was seen",
  { config: { ...DONE, tutorialComplete: false }, workspace: true },
  async (app) => {
    await app.waitFor(".driver-popover", { visible: true });
    assert.equal(await app.exec(() => document.querySelector(".driver-popover-title").textContent), "This is Tallyleaf");
    await app.click(".driver-popover-close-btn");
    await app.waitUntil(() => !document.body.classList.contains("driver-active"));
    const deadline = Date.now() + 20000;
    while (!(await app.invoke("get_config")).tutorialComplete) {
      assert.ok(Date.now() < deadline, "tutorialComplete was not stored");
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.deepEqual(await shownPages(app), ["dashboard"]);
  },
);

e2e("a later start paints the shell as last seen before the interface loads", { config: DONE, workspace: true }, async (app) => {
  await shellReady(app);
  const labels = await navLabels(app);
  // Kept a second after the start state settles.
  await app.waitUntil({ timeout: 15000 }, () => localStorage.getItem("tallyleaf.frame") !== null);
  assert.equal(await app.exec(() => document.documentElement.dataset.boot ?? null), null);
  // A fresh load of the page stands in for the next start.
  await app.exec(() => void setTimeout(() => location.reload(), 0));
  await app.waitUntil({ timeout: 30000 }, () => document.documentElement.dataset.boot === "frame");
  await shellReady(app);
  const boot = await app.exec(() => ({
    beforeScript:
      performance.getEntriesByName("tallyleaf:boot")[0].startTime < performance.getEntriesByName("tallyleaf:main")[0].startTime,
    // React took over: the inert copy is gone and one navigation is left.
    inert: document.querySelectorAll("[inert]").length,
    navs: document.querySelectorAll(".nav").length,
  }));
  assert.deepEqual(boot, { beforeScript: true, inert: 0, navs: 1 });
  assert.deepEqual(await navLabels(app), labels);
});
