// Shapes of the planner's data documents. Outside tools write these files
// too, so every field is read defensively and unknown fields are kept.

export interface TodoItem {
  id: string;
  text: string;
  done: boolean;
  dueDate?: string;
  course?: string;
  link?: string;
  sourceEventId?: string;
  [other: string]: unknown;
}

export interface CalendarEvent {
  id: string;
  title: string;
  date: string;
  course?: string;
  type?: string;
  notes?: string;
  todoId?: string;
  [other: string]: unknown;
}

export interface QuickLink {
  id: string;
  label: string;
  url: string;
}

// A field as display text: strings as they are, anything else empty.
export function text(v: unknown): string {
  return typeof v === "string" ? v : "";
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function newId(): string {
  return crypto.randomUUID();
}

// Where an item shown on screen sits in the current array: the same object,
// or, after a re-read replaced the objects, the one with its id.
export function indexOfItem(list: readonly unknown[], item: unknown): number {
  const i = list.indexOf(item);
  if (i >= 0 || !isRecord(item) || typeof item.id !== "string") return i;
  return list.findIndex((x) => isRecord(x) && x.id === item.id);
}

export function replaceItem(list: readonly unknown[], item: unknown, next: (stored: Record<string, unknown>) => unknown) {
  const i = indexOfItem(list, item);
  if (i < 0) return [...list];
  const copy = [...list];
  copy[i] = next(list[i] as Record<string, unknown>);
  return copy;
}

export function removeItem(list: readonly unknown[], item: unknown): unknown[] {
  const i = indexOfItem(list, item);
  return i < 0 ? [...list] : list.filter((_, j) => j !== i);
}

// Items taken out of a list with where they stood, so an undo can put each
// back exactly as stored.
export interface Removed {
  index: number;
  item: unknown;
}

export function takeOut(list: readonly unknown[], goes: (x: unknown) => boolean): { list: unknown[]; removed: Removed[] } {
  const removed: Removed[] = [];
  const kept: unknown[] = [];
  list.forEach((x, index) => (goes(x) ? removed.push({ index, item: x }) : kept.push(x)));
  return { list: kept, removed };
}

// Back at their old places (or the end, if the list has since shrunk); an
// item whose id is in the list again, put back by someone else, is skipped.
export function putBack(list: readonly unknown[], removed: readonly Removed[]): unknown[] {
  const copy = [...list];
  for (const { index, item } of [...removed].sort((a, b) => a.index - b.index)) {
    if (isRecord(item) && typeof item.id === "string" && indexOfItem(copy, { id: item.id }) >= 0) continue;
    copy.splice(Math.min(index, copy.length), 0, item);
  }
  return copy;
}
