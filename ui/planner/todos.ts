import { normaliseAddress } from "./addresses";
import { dayCount } from "./dates";
import { isRecord, text, type TodoItem } from "./shapes";

export type GroupKey = "overdue" | "today" | "tomorrow" | "week" | "later" | "someday" | "done";

export const GROUPS: ReadonlyArray<{ key: GroupKey; heading: string }> = [
  { key: "overdue", heading: "Overdue" },
  { key: "today", heading: "Today" },
  { key: "tomorrow", heading: "Tomorrow" },
  { key: "week", heading: "This Week" },
  { key: "later", heading: "Later" },
  { key: "someday", heading: "No Due Date" },
  { key: "done", heading: "Done" },
];

export function isOpen(t: TodoItem): boolean {
  return t.done !== true;
}

export function groupOf(t: TodoItem, today: Date): GroupKey {
  if (!isOpen(t)) return "done";
  if (!t.dueDate) return "someday";
  const n = dayCount(t.dueDate, today);
  if (n < 0) return "overdue";
  if (n === 0) return "today";
  if (n === 1) return "tomorrow";
  if (n >= 2 && n <= 7) return "week";
  return "later"; // further ahead, or not a readable date
}

// Open before done; then by due date as text, undated last. Array.sort is
// stable, so equal tasks keep their stored order.
export function sortTodos(list: readonly TodoItem[]): TodoItem[] {
  const key = (t: TodoItem) => text(t.dueDate) || "9999";
  return [...list].sort((a, b) => {
    const open = Number(isOpen(b)) - Number(isOpen(a));
    if (open !== 0) return open;
    const ka = key(a);
    const kb = key(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  });
}

export interface TodoGroup {
  key: GroupKey;
  heading: string;
  items: TodoItem[];
}

export function groupTodos(list: readonly TodoItem[], today: Date): TodoGroup[] {
  const by = new Map<GroupKey, TodoItem[]>();
  for (const t of sortTodos(list)) {
    const k = groupOf(t, today);
    let items = by.get(k);
    if (!items) by.set(k, (items = []));
    items.push(t);
  }
  return GROUPS.filter((g) => by.has(g.key)).map((g) => ({ ...g, items: by.get(g.key)! }));
}

export function leftText(list: readonly TodoItem[]): string {
  const open = list.filter(isOpen).length;
  if (open === 0) return "All caught up";
  return `${open} ${open === 1 ? "thing" : "things"} left`;
}

// Only objects are shown as tasks; anything else another tool left in the
// array is kept in the document but not listed.
export function visibleTodos(list: readonly unknown[]): TodoItem[] {
  return list.filter(isRecord) as TodoItem[];
}

export interface TodoFields {
  text: string;
  dueDate: string;
  course: string;
  link: string;
}

export const EMPTY_FIELDS: TodoFields = { text: "", dueDate: "", course: "", link: "" };

// A new task from the add row, or null when its text is blank.
export function makeTodo(f: TodoFields, id: string): TodoItem | null {
  if (f.text.trim() === "") return null;
  const t: TodoItem = { id, text: f.text, done: false };
  if (f.dueDate !== "") t.dueDate = f.dueDate;
  if (f.course !== "") t.course = f.course;
  const link = normaliseAddress(f.link);
  if (link !== "") t.link = link;
  return t;
}

// The stored task with the dialog's fields applied; done, sourceEventId and
// fields other tools added stay as stored.
export function applyEdit(stored: TodoItem, f: TodoFields): TodoItem {
  const t: TodoItem = { ...stored, text: f.text.trim() };
  delete t.dueDate;
  delete t.course;
  delete t.link;
  if (f.dueDate !== "") t.dueDate = f.dueDate;
  const course = f.course.trim();
  if (course !== "") t.course = course;
  const link = normaliseAddress(f.link);
  if (link !== "") t.link = link;
  return t;
}

export function fieldsOf(t: TodoItem): TodoFields {
  return { text: text(t.text), dueDate: text(t.dueDate), course: text(t.course), link: text(t.link) };
}
