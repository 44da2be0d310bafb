import { isRecord, text, type CalendarEvent, type TodoItem } from "./shapes";

export const EVENT_TYPES = ["assignment", "exam", "quiz", "class", "other"] as const;
export type EventType = (typeof EVENT_TYPES)[number];

export function isKnownType(t: unknown): t is EventType {
  return typeof t === "string" && (EVENT_TYPES as readonly string[]).includes(t);
}

// The colour family an event is drawn in: its type, or "other" for an absent
// type or a word of another tool's own.
export function colourType(t: unknown): EventType {
  return isKnownType(t) ? t : "other";
}

// The word on the edit dialog's badge: the stored word when there is one.
export function badgeWord(t: unknown): string {
  return typeof t === "string" && t !== "" ? t : "other";
}

// Defaults of the window's colour variables named after the types; a skin may
// redefine the variables.
export const TYPE_COLOURS: Record<EventType, string> = {
  assignment: "#d9601f",
  exam: "#bc2016",
  quiz: "#2f5fc4",
  class: "#148a72",
  other: "#5340a6",
};

export function typeColour(t: unknown): string {
  const c = colourType(t);
  return `var(--${c}, ${TYPE_COLOURS[c]})`;
}

export function visibleEvents(list: readonly unknown[]): CalendarEvent[] {
  return list.filter(isRecord) as CalendarEvent[];
}

export function eventsByDate(list: readonly CalendarEvent[]): Map<string, CalendarEvent[]> {
  const by = new Map<string, CalendarEvent[]>();
  for (const e of list) {
    const d = text(e.date);
    let day = by.get(d);
    if (!day) by.set(d, (day = []));
    day.push(e);
  }
  return by;
}

// A link for the linked to-do only when the notes are one web address.
export function noteLink(notes: unknown): string | undefined {
  const t = text(notes).trim();
  return /^https?:\/\/\S*$/i.test(t) ? t : undefined;
}

export interface EventForm {
  title: string;
  date: string;
  course: string;
  type: EventType;
  notes: string;
  alsoTodo: boolean;
}

// The event and, when asked for, its linked to-do. Null for a blank title.
export function makeEvent(
  f: EventForm,
  newId: () => string,
): { event: CalendarEvent; todo: TodoItem | null } | null {
  if (f.title.trim() === "") return null;
  const event: CalendarEvent = {
    id: newId(),
    title: f.title,
    date: f.date,
    course: f.course,
    type: f.type,
    notes: f.notes,
  };
  if (!f.alsoTodo) return { event, todo: null };
  const todo: TodoItem = { id: newId(), text: f.title, done: false, dueDate: f.date, sourceEventId: event.id };
  if (f.course !== "") todo.course = f.course;
  const link = noteLink(f.notes);
  if (link !== undefined) todo.link = link;
  event.todoId = todo.id;
  return { event, todo };
}

export function isLinkedTo(t: unknown, event: CalendarEvent): boolean {
  if (!isRecord(t)) return false;
  return (event.todoId !== undefined && t.id === event.todoId) || t.sourceEventId === event.id;
}

// The to-do document after an edit of a linked event: its to-dos take the
// edited title, date and course; done and link stay.
export function syncLinkedTodos(todos: readonly unknown[], event: CalendarEvent, edited: CalendarEvent): unknown[] {
  return todos.map((t) => {
    if (!isLinkedTo(t, event)) return t;
    const next: Record<string, unknown> = { ...(t as Record<string, unknown>), text: edited.title, dueDate: edited.date };
    delete next.course;
    const course = text(edited.course);
    if (course !== "") next.course = course;
    return next;
  });
}

export function removeLinkedTodos(todos: readonly unknown[], event: CalendarEvent): unknown[] {
  return todos.filter((t) => !isLinkedTo(t, event));
}
