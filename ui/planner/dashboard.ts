import { colourType, EVENT_TYPES, isLinkedTo, type EventType } from "./calendar";
import { addDays, dayCount, formatDate } from "./dates";
import { isRecord, text, type CalendarEvent, type QuickLink, type TodoItem } from "./shapes";
import { normaliseAddress } from "./addresses";
import { isOpen } from "./todos";

export interface Counts {
  open: number;
  done: number;
  total: number;
  completion: number;
  dueThisWeek: number;
}

export function todoCounts(todos: readonly TodoItem[], today: Date): Counts {
  const total = todos.length;
  const openList = todos.filter(isOpen);
  const open = openList.length;
  const done = total - open;
  const completion = total === 0 ? 0 : Math.round((done / total) * 100);
  const dueThisWeek = openList.filter((t) => {
    if (!t.dueDate) return false;
    const n = dayCount(t.dueDate, today);
    return n >= 0 && n <= 7;
  }).length;
  return { open, done, total, completion, dueThisWeek };
}

export function monthEvents(events: readonly CalendarEvent[], today: Date): CalendarEvent[] {
  const prefix = formatDate(today).slice(0, 7);
  return events.filter((e) => text(e.date).startsWith(prefix));
}

export interface BarRow {
  label: string;
  count: number;
  colour?: EventType;
}

// One row per type with events, in the menus' order. A word of another
// tool's own is counted with "other", the family it is drawn in.
export function eventsByType(monthList: readonly CalendarEvent[]): BarRow[] {
  const counts = new Map<EventType, number>();
  for (const e of monthList) {
    const t = colourType(e.type);
    counts.set(t, (counts.get(t) ?? 0) + 1);
  }
  return EVENT_TYPES.filter((t) => counts.has(t)).map((t) => ({ label: t, count: counts.get(t)!, colour: t }));
}

// Counted by trimmed course, largest first, ties in order of first
// appearance, at most six rows.
export function byCourse(courses: readonly unknown[]): BarRow[] {
  const counts = new Map<string, number>();
  for (const c of courses) {
    const name = text(c).trim() || "Uncategorized";
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return [...counts.entries()]
    .map(([label, count]) => ({ label, count }))
    .sort((a, b) => b.count - a.count)
    .slice(0, 6);
}

export function barPercent(count: number, rows: readonly BarRow[]): number {
  const max = Math.max(1, ...rows.map((r) => r.count));
  return (count / max) * 100;
}

// An event and the to-do made from it are one deadline: the event's row and
// count stand for both, and it is done when its to-dos are.
interface Deadlines {
  // To-dos that an event in the list stands for.
  carried: Set<TodoItem>;
  doneEvents: Set<CalendarEvent>;
}

export function linkedDeadlines(events: readonly CalendarEvent[], todos: readonly TodoItem[]): Deadlines {
  const carried = new Set<TodoItem>();
  const doneEvents = new Set<CalendarEvent>();
  for (const e of events) {
    const linked = todos.filter((t) => isLinkedTo(t, e));
    linked.forEach((t) => carried.add(t));
    if (linked.length > 0 && linked.every((t) => !isOpen(t))) doneEvents.add(e);
  }
  return { carried, doneEvents };
}

export type AgendaItem =
  | { kind: "event"; date: string; title: string; course: string; done: boolean; event: CalendarEvent }
  | { kind: "todo"; date: string; title: string; course: string; done: false; todo: TodoItem };

export function agenda(events: readonly CalendarEvent[], todos: readonly TodoItem[], today: Date): AgendaItem[] {
  const from = formatDate(today);
  const { carried, doneEvents } = linkedDeadlines(events, todos);
  const items: AgendaItem[] = [];
  for (const e of events) {
    const date = text(e.date);
    if (date >= from)
      items.push({ kind: "event", date, title: text(e.title), course: text(e.course), done: doneEvents.has(e), event: e });
  }
  for (const t of todos) {
    const date = text(t.dueDate);
    if (isOpen(t) && !carried.has(t) && date !== "" && date >= from)
      items.push({ kind: "todo", date, title: text(t.text), course: text(t.course), done: false, todo: t });
  }
  // Stable sort: events were pushed first, so they lead on equal dates.
  return items.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0)).slice(0, 8);
}

export function whenText(date: string, today: Date): string {
  const n = dayCount(date, today);
  if (Number.isNaN(n)) return date; // a date another tool wrote in its own way
  if (n === 0) return "today";
  if (n === 1) return "tomorrow";
  return `in ${n}d`;
}

export interface WeekDay {
  date: string;
  weekday: string;
  day: number;
  isToday: boolean;
  events: CalendarEvent[];
  // Open to-dos due that day that no event of the list stands for.
  todosDue: number;
  // Events still to do plus those to-dos.
  due: number;
}

export function week(
  events: readonly CalendarEvent[],
  todos: readonly TodoItem[],
  today: Date,
  locale?: string,
): WeekDay[] {
  const fmt = new Intl.DateTimeFormat(locale, { weekday: "short" });
  const { carried, doneEvents } = linkedDeadlines(events, todos);
  return Array.from({ length: 7 }, (_, i) => {
    const d = addDays(today, i);
    const date = formatDate(d);
    const dayEvents = events.filter((e) => e.date === date);
    const todosDue = todos.filter((t) => isOpen(t) && !carried.has(t) && t.dueDate === date).length;
    return {
      date,
      weekday: fmt.format(d),
      day: d.getDate(),
      isToday: i === 0,
      events: dayEvents,
      todosDue,
      due: dayEvents.filter((e) => !doneEvents.has(e)).length + todosDue,
    };
  });
}

export { normaliseAddress } from "./addresses";

export function finishLinks(rows: readonly QuickLink[]): QuickLink[] {
  return rows
    .map((r) => ({ id: r.id, label: r.label.trim(), url: normaliseAddress(r.url) }))
    .filter((r) => r.label !== "" && r.url !== "");
}

export function visibleLinks(list: readonly unknown[]): QuickLink[] {
  return list
    .filter(isRecord)
    .map((l) => ({ id: text(l.id), label: text(l.label), url: text(l.url) }));
}
