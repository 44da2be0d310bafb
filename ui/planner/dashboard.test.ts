import "./newYorkTime";
import { describe, expect, it } from "vitest";
import {
  agenda,
  barPercent,
  byCourse,
  eventsByType,
  finishLinks,
  monthEvents,
  normaliseAddress,
  todoCounts,
  week,
  whenText,
} from "./dashboard";
import type { CalendarEvent, TodoItem } from "./shapes";

const todo = (id: string, extra: Partial<TodoItem> = {}): TodoItem => ({ id, text: id, done: false, ...extra });
const ev = (id: string, date: string, extra: Partial<CalendarEvent> = {}): CalendarEvent => ({ id, title: id, date, ...extra });

describe("todoCounts", () => {
  const today = new Date(2025, 10, 1, 20); // the clocks go back tonight

  it("reads zero everywhere with no to-dos", () => {
    expect(todoCounts([], today)).toEqual({ open: 0, done: 0, total: 0, completion: 0, dueThisWeek: 0 });
  });

  it("counts due this week from today to seven days ahead, open tasks only", () => {
    const list = [
      todo("today", { dueDate: "2025-11-01" }),
      todo("in7", { dueDate: "2025-11-08" }),
      todo("in8", { dueDate: "2025-11-09" }),
      todo("overdue", { dueDate: "2025-10-31" }),
      todo("done", { done: true, dueDate: "2025-11-02" }),
      todo("unreadable", { dueDate: "soon" }),
      todo("undated"),
    ];
    expect(todoCounts(list, today)).toEqual({ open: 6, done: 1, total: 7, completion: 14, dueThisWeek: 2 });
  });

  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [1, 8, 13], // 12.5 rounds up
    [3, 3, 100],
  ])("%i done of %i is %i%%", (done, total, pct) => {
    const list = Array.from({ length: total }, (_, i) => todo(`t${i}`, { done: i < done }));
    expect(todoCounts(list, today).completion).toBe(pct);
  });
});

describe("events by type and by course", () => {
  const today = new Date(2025, 1, 28); // last day of a non-leap February
  const events = [
    ev("a", "2025-02-01", { type: "quiz", course: " BIO " }),
    ev("b", "2025-02-28", { type: "exam", course: "BIO" }),
    ev("c", "2025-02-10", { course: "" }),
    ev("d", "2025-02-11", { type: "lab", course: "CHEM" }),
    ev("e", "2025-03-01", { type: "exam", course: "BIO" }),
    ev("f", "2025-02-12", { type: "quiz" }),
    ev("g", "2024-02-12", { type: "quiz" }),
  ];

  it("takes this month's events by the date's year and month", () => {
    expect(monthEvents(events, today).map((e) => e.id)).toEqual(["a", "b", "c", "d", "f"]);
  });

  it("lists types in menu order, with absent and foreign words as other", () => {
    expect(eventsByType(monthEvents(events, today))).toEqual([
      { label: "exam", count: 1, colour: "exam" },
      { label: "quiz", count: 2, colour: "quiz" },
      { label: "other", count: 2, colour: "other" },
    ]);
  });

  it("counts courses trimmed, uncategorised when empty, largest first, ties by first appearance, six at most", () => {
    expect(byCourse([" BIO ", "CHEM", undefined, "BIO", "", "  ", "CHEM", "BIO"])).toEqual([
      { label: "BIO", count: 3 },
      { label: "Uncategorized", count: 3 },
      { label: "CHEM", count: 2 },
    ]);
    expect(byCourse(["a", "b", "c", "d", "e", "f", "g", "g"]).map((r) => r.label)).toEqual(["g", "a", "b", "c", "d", "e"]);
  });

  it("sizes bars against the largest count, at least one", () => {
    const rows = [
      { label: "x", count: 4 },
      { label: "y", count: 1 },
    ];
    expect(barPercent(1, rows)).toBe(25);
    expect(barPercent(4, rows)).toBe(100);
    expect(barPercent(0, [{ label: "z", count: 0 }])).toBe(0);
  });
});

describe("agenda", () => {
  const today = new Date(2025, 11, 30, 9);
  it("merges today-or-later events and open to-dos by date, events first on a date, eight at most", () => {
    const events = [
      ev("e-jan2", "2026-01-02"),
      ev("e-past", "2025-12-29"),
      ev("e-today", "2025-12-30"),
      ...Array.from({ length: 6 }, (_, i) => ev(`e-far${i}`, "2026-02-01")),
    ];
    const todos = [
      todo("t-today", { dueDate: "2025-12-30" }),
      todo("t-overdue", { dueDate: "2025-12-01" }),
      todo("t-done", { dueDate: "2025-12-31", done: true }),
      todo("t-nye", { dueDate: "2025-12-31" }),
      todo("t-undated"),
    ];
    const items = agenda(events, todos, today);
    expect(items.map((i) => (i.kind === "event" ? i.event.id : i.todo.id))).toEqual([
      "e-today",
      "t-today",
      "t-nye",
      "e-jan2",
      "e-far0",
      "e-far1",
      "e-far2",
      "e-far3",
    ]);
  });

  it.each([
    ["2025-12-30", "today"],
    ["2025-12-31", "tomorrow"],
    ["2026-01-11", "in 12d"],
    ["2026-03-09", "in 69d"], // across the spring change
    ["someday", "someday"],
  ])("when %s is %s", (date, want) => {
    expect(whenText(date, today)).toBe(want);
  });
});

describe("week", () => {
  it("gives seven consecutive local dates from today, across a clock change and a month end", () => {
    const today = new Date(2025, 9, 29, 23, 30);
    const events = [
      ...Array.from({ length: 5 }, (_, i) => ev(`x${i}`, "2025-11-02", { type: "exam" })),
      ev("y", "2025-10-29"),
    ];
    const todos = [
      todo("due", { dueDate: "2025-11-01" }),
      todo("also", { dueDate: "2025-11-02" }),
      todo("closed", { dueDate: "2025-11-01", done: true }),
    ];
    const days = week(events, todos, today, "en-US");
    expect(days.map((d) => [d.date, d.weekday, d.day, d.isToday, d.events.length, d.todosDue])).toEqual([
      ["2025-10-29", "Wed", 29, true, 1, 0],
      ["2025-10-30", "Thu", 30, false, 0, 0],
      ["2025-10-31", "Fri", 31, false, 0, 0],
      ["2025-11-01", "Sat", 1, false, 0, 1],
      ["2025-11-02", "Sun", 2, false, 5, 1],
      ["2025-11-03", "Mon", 3, false, 0, 0],
      ["2025-11-04", "Tue", 4, false, 0, 0],
    ]);
  });
});

describe("an event and its linked to-do", () => {
  const today = new Date(2025, 11, 30, 9);
  // Linked both ways as the calendar writes them, and by one side only as
  // another tool might.
  const events = [
    ev("essay", "2025-12-31", { todoId: "t-essay" }),
    ev("quiz", "2026-01-02"),
    ev("lab", "2026-01-03"),
    ev("talk", "2026-01-04"),
  ];
  const todos = [
    todo("t-essay", { dueDate: "2025-12-31", sourceEventId: "essay" }),
    todo("t-quiz", { dueDate: "2026-01-02", sourceEventId: "quiz" }),
    todo("t-lab", { dueDate: "2026-01-03", sourceEventId: "lab", done: true }),
    todo("t-read", { dueDate: "2026-01-03" }),
  ];
  const ids = (items: ReturnType<typeof agenda>) =>
    items.map((i) => (i.kind === "event" ? `${i.event.id}${i.done ? "(done)" : ""}` : i.todo.id));

  it("are one row on the agenda, shown done when the to-do is ticked", () => {
    expect(ids(agenda(events, todos, today))).toEqual(["essay", "quiz", "lab(done)", "t-read", "talk"]);
  });

  it("count once on the week strip, and not at all once done", () => {
    const days = week(events, todos, today, "en-US");
    expect(days.map((d) => [d.date, d.events.length, d.todosDue, d.due])).toEqual([
      ["2025-12-30", 0, 0, 0],
      ["2025-12-31", 1, 0, 1],
      ["2026-01-01", 0, 0, 0],
      ["2026-01-02", 1, 0, 1],
      ["2026-01-03", 1, 1, 1],
      ["2026-01-04", 1, 0, 1],
      ["2026-01-05", 0, 0, 0],
    ]);
  });

  it("leave a to-do on its own when its event is gone", () => {
    expect(ids(agenda([], todos, today))).toEqual(["t-essay", "t-quiz", "t-read"]);
  });
});

describe("quick-link addresses", () => {
  it.each([
    ["canvas.example.edu", "https://canvas.example.edu"],
    ["  portal.example/x  ", "https://portal.example/x"],
    ["https://a.example", "https://a.example"],
    ["HTTP://A.example", "HTTP://A.example"],
    ["ftp://files.example", "ftp://files.example"],
    ["git+ssh://host/repo", "git+ssh://host/repo"],
    ["x-my.app_1://open", "x-my.app_1://open"],
    ["mailto:me@example.com", "https://mailto:me@example.com"],
    ["1abc://x", "https://1abc://x"],
    ["localhost:8080", "https://localhost:8080"],
    ["   ", ""],
  ])("%j is saved as %j", (input, want) => {
    expect(normaliseAddress(input)).toBe(want);
  });

  it("drops rows without a label or an address and keeps the order", () => {
    expect(
      finishLinks([
        { id: "1", label: " Canvas ", url: "canvas.example" },
        { id: "2", label: "No address", url: "  " },
        { id: "3", label: "  ", url: "example.org" },
        { id: "4", label: "Mail", url: "https://mail.example" },
      ]),
    ).toEqual([
      { id: "1", label: "Canvas", url: "https://canvas.example" },
      { id: "4", label: "Mail", url: "https://mail.example" },
    ]);
  });
});
