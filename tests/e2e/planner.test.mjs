// The planner in the real window: the To-Do list, the Calendar with its linked
// to-dos, the quick links, and changes written by other tools.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, SCREENSHOTS, VERSION } from "./lib/app.mjs";
import { docPath, readDoc, storedDoc } from "./lib/documents.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;


// The local date n days from today, as the page counts it.
const localDate = (app, n = 0) =>
  app.exec((n) => {
    const d = new Date();
    d.setDate(d.getDate() + n);
    const p = (x) => String(x).padStart(2, "0");
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  }, n);

const rowTexts = (app, group) =>
  app.exec(
    (g) => [...document.querySelectorAll(`[data-page=todo] [data-group=${g}] .pl-task-words`)].map((e) => e.textContent),
    group,
  );

// A page fades in when it becomes current; WebDriver reads no text from it
// until it is opaque.
async function pageShown(app, id) {
  await app.waitFor(`[data-page=${id}] .pl-page`, { visible: true });
  await app.waitUntil(
    (id) => document.querySelector(`[data-page=${id}]`).getAnimations().every((a) => a.playState === "finished"),
    id,
  );
}

async function openTab(app, id) {
  await app.click(`[data-tour=tab-${id}]`);
  await pageShown(app, id);
}

// A screenshot of the page once its entrance animations are over and a frame
// showing the current state has been painted (the window's snapshot is the
// last painted frame).
async function shot(app, id, name = id) {
  await app.waitUntil(
    (id) => document.querySelector(`[data-page=${id}]`).getAnimations({ subtree: true }).every((a) => a.playState === "finished"),
    id,
  );
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SCREENSHOTS, `planner-${name}.png`));
}

// The text as the page holds it (WebDriver's rendered text leaves out text
// cut by an ellipsis box).
const textOf = (app, selector) => app.exec((sel) => document.querySelector(sel)?.textContent ?? null, selector);

e2e("a task is added, ticked into Done and stored", { config: DONE, workspace: true }, async (app) => {
  await openTab(app, "todo");
  assert.equal(await app.text("[data-page=todo] .pl-subtitle"), "All caught up");
  await app.type("[data-page=todo] input[placeholder^='Add something']", "Read chapter 4");
  await app.type("[data-page=todo] input[placeholder^='Link']", "  https://lms.example/ch4  ");
  await app.click("[data-page=todo] .pl-addrow .btn--primary");

  const [stored] = await storedDoc(app, "todos", (d) => d.length === 1, "one task");
  assert.match(stored.id, UUID);
  assert.deepEqual({ ...stored, id: "" }, { id: "", text: "Read chapter 4", done: false, link: "https://lms.example/ch4" });
  await app.waitUntil(() => document.querySelector("[data-page=todo] [data-group=someday]"));
  assert.deepEqual(await rowTexts(app, "someday"), ["Read chapter 4"]);
  assert.equal(await app.text("[data-page=todo] .pl-subtitle"), "1 thing left");
  assert.equal(await app.exec(() => document.querySelector("[data-page=todo] input[placeholder^='Add something']").value), "");

  // The check box ticks without opening the row's link.
  await app.click(`[data-page=todo] [data-todo="${stored.id}"] [aria-label="toggle done"]`);
  await storedDoc(app, "todos", (d) => d[0].done === true, "ticked");
  await app.waitUntil(() => document.querySelector("[data-page=todo] [data-group=done]"));
  assert.deepEqual(await rowTexts(app, "done"), ["Read chapter 4"]);
  assert.equal(await app.exists("[data-page=todo] [data-group=someday]"), false);
  assert.equal(await app.text("[data-page=todo] .pl-subtitle"), "All caught up");
  await shot(app, "todo");
});

e2e(
  "a calendar event made with its to-do carries the to-do through an edit and a delete",
  { config: DONE, workspace: true },
  async (app) => {
    const today = await localDate(app);
    await openTab(app, "calendar");
    await app.click("[data-page=calendar] .pl-controls .btn--primary");
    await app.type("[data-page=calendar] input[placeholder=Title]", "Lab report");
    await app.type("[data-page=calendar] input[placeholder=Course]", "CHEM 101");
    await app.type("[data-page=calendar] input[placeholder=Notes]", " https://lms.example/lab ");
    assert.equal(await app.exec(() => document.querySelector("[data-page=calendar] .pl-tick input").checked), true);
    await app.click("[data-page=calendar] .pl-event-form .btn--primary");

    const [event] = await storedDoc(app, "calendar", (d) => d.length === 1, "one event");
    const [todo] = await storedDoc(app, "todos", (d) => d.length === 1, "one to-do");
    assert.match(event.id, UUID);
    assert.deepEqual(event, {
      id: event.id,
      title: "Lab report",
      date: today,
      course: "CHEM 101",
      type: "assignment",
      notes: " https://lms.example/lab ",
      todoId: todo.id,
    });
    assert.deepEqual(todo, {
      id: todo.id,
      text: "Lab report",
      done: false,
      dueDate: today,
      course: "CHEM 101",
      link: "https://lms.example/lab",
      sourceEventId: event.id,
    });
    // The form closed; the chip sits on today's cell, outlined as today.
    assert.equal(await app.exists("[data-page=calendar] .pl-event-form"), false);
    await app.waitFor(`[data-page=calendar] .pl-today [data-event="${event.id}"]`);
    await shot(app, "calendar");

    await openTab(app, "todo");
    await app.waitUntil(() => document.querySelector("[data-page=todo] [data-group=today]"));
    assert.deepEqual(await rowTexts(app, "today"), ["Lab report"]);
    // Ticked in the To-Do tab: the event does not change, and the edit below keeps it ticked.
    await app.click(`[data-page=todo] [data-todo="${todo.id}"] [aria-label="toggle done"]`);
    await storedDoc(app, "todos", (d) => d[0].done === true, "ticked");
    assert.deepEqual(readDoc(app, "calendar"), [event]);

    // Another day in the same month, so the chip stays on this month's grid.
    const day = Number(today.slice(8));
    const moved = await localDate(app, day > 1 ? -1 : 1);
    await openTab(app, "calendar");
    await app.click(`[data-page=calendar] [data-event="${event.id}"]`);
    await app.waitFor(".pl-dialog", { visible: true });
    assert.match(await app.text(".pl-dialog .pl-linked-note"), /^Linked to a To-Do/);
    await app.setValue(".pl-dialog input[value='Lab report']", "Lab report (final)");
    await app.setValue(".pl-dialog input[type=date]", moved);
    await app.setValue(".pl-dialog input[value='CHEM 101']", "");
    await app.click(".pl-dialog .dialog__footer .btn--primary");
    await storedDoc(app, "calendar", (d) => d[0].title === "Lab report (final)", "edited");
    const edited = readDoc(app, "calendar")[0];
    assert.deepEqual(edited, { ...event, title: "Lab report (final)", date: moved, course: "" });
    assert.deepEqual(readDoc(app, "todos"), [
      {
        id: todo.id,
        text: "Lab report (final)",
        done: true,
        dueDate: moved,
        link: "https://lms.example/lab",
        sourceEventId: event.id,
      },
    ]);
    await openTab(app, "todo");
    await app.waitUntil(() => document.querySelector("[data-page=todo] .pl-task-words")?.textContent === "Lab report (final)");

    await openTab(app, "calendar");
    await app.click(`[data-page=calendar] [data-event="${event.id}"]`);
    await app.click(".pl-dialog .btn--danger");
    await storedDoc(app, "calendar", (d) => d.length === 0, "empty");
    assert.deepEqual(readDoc(app, "todos"), []);
    await app.waitUntil(() => !document.querySelector(".pl-dialog"));
    await openTab(app, "todo");
    await app.waitUntil(() => document.querySelector("[data-page=todo] .pl-empty")?.textContent === "Nothing here yet.");
  },
);

e2e("a quick link typed without a scheme is saved with https://", { config: DONE, workspace: true }, async (app) => {
  await pageShown(app, "dashboard");
  await app.click("[data-page=dashboard] [aria-label='Edit quick links']");
  await app.click("[data-page=dashboard] .pl-link-edit > .btn");
  await app.type("[data-page=dashboard] input[placeholder=Label]", "  Canvas ");
  await app.type("[data-page=dashboard] input[placeholder='example.com/portal']", "canvas.example.edu/courses");
  await app.click("[data-page=dashboard] .card__actions .btn--primary");

  const [link] = await storedDoc(app, "quicklinks", (d) => d.length === 1, "one link");
  assert.match(link.id, UUID);
  assert.deepEqual(link, { id: link.id, label: "Canvas", url: "https://canvas.example.edu/courses" });
  await app.waitFor("[data-page=dashboard] .pl-link");
  assert.equal(await app.exec(() => document.querySelector("[data-page=dashboard] .pl-link").title), link.url);
  assert.equal(await textOf(app, "[data-page=dashboard] .pl-link"), "Canvas");
});

// Today in this machine's zone, which the program shares.
const nodeDate = (n = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  const p = (x) => String(x).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
};
const SEEDED = [
  { id: "e1", title: "Midterm", date: nodeDate(0), type: "exam", course: "BIO 2" },
  { id: "e2", title: "Lab", date: nodeDate(1), type: "lab", course: "CHEM 1", room: "B12" },
];

e2e(
  "changes written by another tool show up, and an unreadable file is never written over",
  {
    config: DONE,
    workspace: {
      ".tallyleaf/calendar.json": JSON.stringify(SEEDED),
    },
  },
  async (app) => {
    const today = await localDate(app);
    await openTab(app, "todo");
    await app.waitFor("[data-page=todo] .pl-empty");

    // What an assistant in the terminal would write.
    writeFileSync(
      docPath(app, "todos"),
      JSON.stringify(
        [
          { id: "from-a-tool", text: "Email the TA", done: false, dueDate: today, course: "BIO 2" },
          { id: "t2", text: "Problem set 3", done: false, dueDate: await localDate(app, 3), course: " MATH 5 " },
          { id: "t3", text: "Read ch. 2", done: true, course: "BIO 2" },
        ],
        null,
        2,
      ),
    );
    await app.waitUntil(() => document.querySelector("[data-page=todo] [data-group=today] .pl-task-words")?.textContent === "Email the TA");
    // The dashboard, read from the same files, follows too.
    await openTab(app, "dashboard");
    await app.waitUntil(() => document.querySelector("[data-page=dashboard] .pl-tile .pl-stat")?.textContent === "2");
    await shot(app, "dashboard");

    const broken = '[{"id": "from-a-tool", "text": "Email the';
    writeFileSync(docPath(app, "todos"), broken);
    await openTab(app, "todo");
    await app.type("[data-page=todo] input[placeholder^='Add something']", "Start the essay");
    await app.click("[data-page=todo] .pl-addrow .btn--primary");
    await app.waitFor("[data-page=todo] .pl-problem", { visible: true });
    assert.match(await app.text("[data-page=todo] .pl-problem"), /\.tallyleaf\/todos\.json could not be read/);
    // The same when the calendar would write a linked to-do into it.
    await openTab(app, "calendar");
    await app.click("[data-page=calendar] .pl-controls .btn--primary");
    await app.type("[data-page=calendar] input[placeholder=Title]", "Essay due");
    await app.click("[data-page=calendar] .pl-event-form .btn--primary");
    await app.waitFor("[data-page=calendar] .pl-problem", { visible: true });
    assert.match(await app.text("[data-page=calendar] .pl-problem"), /\.tallyleaf\/todos\.json could not be read/);
    await shot(app, "calendar", "calendar-refused");

    assert.equal(readFileSync(docPath(app, "todos"), "utf8"), broken);
    assert.deepEqual(readDoc(app, "calendar"), SEEDED);
  },
);
