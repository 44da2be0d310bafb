import { describe, expect, it } from "vitest";
import {
  badgeWord,
  colourType,
  eventsByDate,
  makeEvent,
  noteLink,
  removeLinkedTodos,
  syncLinkedTodos,
  type EventForm,
} from "./calendar";
import type { CalendarEvent } from "./shapes";

const ids = () => {
  let n = 0;
  return () => `id-${++n}`;
};

const form = (f: Partial<EventForm> = {}): EventForm => ({
  title: "Midterm",
  date: "2025-10-21",
  course: "MATH 2",
  type: "exam",
  notes: "",
  alsoTodo: true,
  ...f,
});

describe("noteLink", () => {
  it.each([
    ["  https://lms.example/hw3  ", "https://lms.example/hw3"],
    ["HTTP://Example.com", "HTTP://Example.com"],
    ["http://a.b/c?d=e#f", "http://a.b/c?d=e#f"],
    ["See https://lms.example/hw3", undefined],
    ["https://a.example b", undefined],
    ["ftp://files.example", undefined],
    ["lms.example/hw3", undefined],
    ["", undefined],
    [undefined, undefined],
  ])("%j", (notes, want) => {
    expect(noteLink(notes)).toBe(want);
  });
});

describe("makeEvent", () => {
  it("links the event and its to-do both ways", () => {
    const made = makeEvent(form({ notes: " https://lms.example/exam " }), ids())!;
    expect(made.event).toStrictEqual({
      id: "id-1",
      title: "Midterm",
      date: "2025-10-21",
      course: "MATH 2",
      type: "exam",
      notes: " https://lms.example/exam ",
      todoId: "id-2",
    });
    expect(made.todo).toStrictEqual({
      id: "id-2",
      text: "Midterm",
      done: false,
      dueDate: "2025-10-21",
      course: "MATH 2",
      link: "https://lms.example/exam",
      sourceEventId: "id-1",
    });
  });

  it("stores an empty course and notes on the event but not on the to-do", () => {
    const made = makeEvent(form({ course: "", notes: "bring a calculator" }), ids())!;
    expect(made.event).toMatchObject({ course: "", notes: "bring a calculator" });
    expect(made.todo).not.toHaveProperty("course");
    expect(made.todo).not.toHaveProperty("link");
  });

  it("makes no to-do and no todoId when the box is not ticked", () => {
    const made = makeEvent(form({ alsoTodo: false }), ids())!;
    expect(made.todo).toBeNull();
    expect(made.event).not.toHaveProperty("todoId");
  });

  it.each(["", "   "])("refuses the blank title %j", (title) => {
    expect(makeEvent(form({ title }), ids())).toBeNull();
  });
});

describe("linked to-dos", () => {
  const event: CalendarEvent = { id: "ev1", title: "Essay", date: "2025-10-10", course: "ENG", type: "assignment", todoId: "td1" };
  const todos = [
    { id: "td1", text: "Essay", done: true, dueDate: "2025-10-10", course: "ENG", link: "https://x", sourceEventId: "ev1" },
    { id: "renamed-by-a-tool", text: "Essay (copy)", done: false, sourceEventId: "ev1", note: "kept" },
    { id: "other", text: "Unrelated", done: false, dueDate: "2025-10-10", sourceEventId: "ev2" },
    "not a record",
  ];

  it("an edit changes text, due date and course of every linked to-do and keeps done and link", () => {
    const edited = { ...event, title: "Final essay", date: "2025-10-12", course: "" };
    expect(syncLinkedTodos(todos, event, edited)).toStrictEqual([
      { id: "td1", text: "Final essay", done: true, dueDate: "2025-10-12", link: "https://x", sourceEventId: "ev1" },
      {
        id: "renamed-by-a-tool",
        text: "Final essay",
        done: false,
        dueDate: "2025-10-12",
        sourceEventId: "ev1",
        note: "kept",
      },
      todos[2],
      "not a record",
    ]);
    expect(syncLinkedTodos(todos, event, { ...edited, course: "ENG 2" })[0]).toMatchObject({ course: "ENG 2" });
  });

  it("a delete removes the to-do by its id or by its source event", () => {
    expect(removeLinkedTodos(todos, event)).toStrictEqual([todos[2], "not a record"]);
    // A to-do whose id another tool changed still goes, by sourceEventId.
    expect(removeLinkedTodos([todos[1]], event)).toStrictEqual([]);
    // One whose sourceEventId was dropped still goes, by the event's todoId.
    expect(removeLinkedTodos([{ id: "td1", text: "Essay", done: false }], event)).toStrictEqual([]);
  });
});

describe("types", () => {
  it.each([
    ["exam", "exam", "exam"],
    [undefined, "other", "other"],
    ["", "other", "other"],
    ["lab", "other", "lab"],
    [7, "other", "other"],
  ])("%j is drawn as %s with badge %s", (type, colour, badge) => {
    expect(colourType(type)).toBe(colour);
    expect(badgeWord(type)).toBe(badge);
  });
});

describe("eventsByDate", () => {
  it("keeps array order within a day", () => {
    const list: CalendarEvent[] = [
      { id: "a", title: "A", date: "2025-10-02" },
      { id: "b", title: "B", date: "2025-10-01" },
      { id: "c", title: "C", date: "2025-10-02" },
    ];
    const by = eventsByDate(list);
    expect(by.get("2025-10-02")!.map((e) => e.id)).toEqual(["a", "c"]);
    expect(by.get("2025-10-01")!.map((e) => e.id)).toEqual(["b"]);
  });
});
