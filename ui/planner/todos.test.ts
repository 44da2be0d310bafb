import "./newYorkTime";
import { describe, expect, it } from "vitest";
import type { TodoItem } from "./shapes";
import { applyEdit, groupOf, groupTodos, leftText, makeTodo, sortTodos } from "./todos";

const todo = (id: string, extra: Partial<TodoItem> = {}): TodoItem => ({ id, text: id, done: false, ...extra });

describe("groupOf", () => {
  // Sunday 9 March 2025, evening: the clocks went forward this morning.
  const today = new Date(2025, 2, 9, 21, 30);
  it.each([
    ["2025-03-08", "overdue"],
    ["2024-12-31", "overdue"],
    ["2025-03-09", "today"],
    ["2025-03-10", "tomorrow"],
    ["2025-03-11", "week"],
    ["2025-03-16", "week"], // 7 days
    ["2025-03-17", "later"], // 8 days
    ["2026-01-01", "later"],
    ["next friday", "later"], // not a readable date
    ["2025-02-30", "later"],
  ])("due %s is %s", (dueDate, want) => {
    expect(groupOf(todo("a", { dueDate }), today)).toBe(want);
  });

  it.each([
    [todo("a"), "someday"],
    [todo("a", { dueDate: "" }), "someday"],
    [todo("a", { done: true, dueDate: "2025-03-01" }), "done"],
    [todo("a", { done: true }), "done"],
  ])("%o is %s", (t, want) => {
    expect(groupOf(t, today)).toBe(want);
  });

  it("counts across the autumn change and a month end by calendar days", () => {
    const fallBack = new Date(2025, 10, 1, 23, 50);
    expect(groupOf(todo("a", { dueDate: "2025-11-02" }), fallBack)).toBe("tomorrow");
    expect(groupOf(todo("a", { dueDate: "2025-11-08" }), fallBack)).toBe("week");
    expect(groupOf(todo("a", { dueDate: "2025-11-09" }), fallBack)).toBe("later");
    expect(groupOf(todo("a", { dueDate: "2024-03-01" }), new Date(2024, 1, 29))).toBe("tomorrow");
  });
});

describe("sortTodos and groupTodos", () => {
  const today = new Date(2025, 9, 15);
  const list = [
    todo("someday-1"),
    todo("done-late", { done: true, dueDate: "2025-12-01" }),
    todo("later", { dueDate: "2025-11-30" }),
    todo("today-1", { dueDate: "2025-10-15" }),
    todo("done-early", { done: true, dueDate: "2025-01-01" }),
    todo("overdue", { dueDate: "2025-10-01" }),
    todo("today-2", { dueDate: "2025-10-15" }),
    todo("someday-2"),
    todo("done-undated", { done: true }),
  ];

  it("puts open before done, then due date as text, undated last, ties in stored order", () => {
    expect(sortTodos(list).map((t) => t.id)).toEqual([
      "overdue",
      "today-1",
      "today-2",
      "later",
      "someday-1",
      "someday-2",
      "done-early",
      "done-late",
      "done-undated",
    ]);
  });

  it("shows the non-empty groups in their fixed order", () => {
    const groups = groupTodos(list, today);
    expect(groups.map((g) => [g.heading, g.items.map((t) => t.id)])).toEqual([
      ["Overdue", ["overdue"]],
      ["Today", ["today-1", "today-2"]],
      ["Later", ["later"]],
      ["No Due Date", ["someday-1", "someday-2"]],
      ["Done", ["done-early", "done-late", "done-undated"]],
    ]);
  });

  it("moves a ticked overdue task to the end of Done and back when unticked", () => {
    const ticked = list.map((t) => (t.id === "overdue" ? { ...t, done: true } : t));
    const groups = groupTodos(ticked, today);
    expect(groups[0].key).toBe("today");
    // Done is the last group, itself ordered by due date as text.
    expect(groups.at(-1)!.items.map((t) => t.id)).toEqual(["done-early", "overdue", "done-late", "done-undated"]);
    expect(groupTodos(list, today)[0].items.map((t) => t.id)).toEqual(["overdue"]);
  });
});

describe("leftText", () => {
  it.each([
    [[], "All caught up"],
    [[todo("a", { done: true })], "All caught up"],
    [[todo("a"), todo("b", { done: true })], "1 thing left"],
    [[todo("a"), todo("b"), todo("c")], "3 things left"],
  ])("%j", (list, want) => {
    expect(leftText(list as TodoItem[])).toBe(want);
  });
});

describe("makeTodo", () => {
  it.each([
    [{ text: "  Read ch. 4 ", dueDate: "", course: "", link: "" }, { text: "  Read ch. 4 ", done: false }],
    [
      { text: "Essay", dueDate: "2025-10-20", course: "ENG 101", link: "  https://lms.example/essay  " },
      { text: "Essay", done: false, dueDate: "2025-10-20", course: "ENG 101", link: "https://lms.example/essay" },
    ],
    [{ text: "Quiz", dueDate: "", course: "", link: "   " }, { text: "Quiz", done: false }],
    // Typed without a scheme, as in the quick links.
    [
      { text: "Register", dueDate: "", course: "", link: " registrar.example.edu " },
      { text: "Register", done: false, link: "https://registrar.example.edu" },
    ],
  ])("%j", (fields, want) => {
    expect(makeTodo(fields, "id-1")).toStrictEqual({ id: "id-1", ...want });
  });

  it.each(["", "   ", "\t"])("refuses the blank text %j", (text) => {
    expect(makeTodo({ text, dueDate: "2025-01-01", course: "X", link: "" }, "id")).toBeNull();
  });
});

describe("applyEdit", () => {
  const stored: TodoItem = {
    id: "t1",
    text: "Lab report",
    done: true,
    dueDate: "2025-10-01",
    course: "CHEM",
    link: "https://old",
    sourceEventId: "ev-9",
    priority: "high",
  };

  it("trims, drops emptied fields and keeps done, the source event and other tools' fields", () => {
    expect(applyEdit(stored, { text: "  Lab report v2 ", dueDate: "", course: "  ", link: " " })).toStrictEqual({
      id: "t1",
      text: "Lab report v2",
      done: true,
      sourceEventId: "ev-9",
      priority: "high",
    });
    expect(applyEdit(stored, { text: "x", dueDate: "", course: "", link: "lms.example/lab" })).toMatchObject({
      link: "https://lms.example/lab",
    });
    expect(applyEdit(stored, { text: "x", dueDate: "2025-10-05", course: " BIO ", link: " https://new " })).toMatchObject({
      dueDate: "2025-10-05",
      course: "BIO",
      link: "https://new",
    });
  });
});
