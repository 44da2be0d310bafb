// Planner dates are local calendar dates written "YYYY-MM-DD". Day counts are
// the difference between two local midnights divided by a day and rounded,
// so a 23- or 25-hour day across a clock change still counts as one.

export const DAY_MS = 86_400_000;

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

export function formatDate(d: Date): string {
  return `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

export function startOfDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

// The local midnight of a "YYYY-MM-DD" text, or null when the text is not a
// real calendar date (other tools may write anything in these fields).
export function parseDate(text: unknown): Date | null {
  if (typeof text !== "string") return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const y = Number(m[1]);
  const mo = Number(m[2]) - 1;
  const day = Number(m[3]);
  const d = new Date(y, mo, day);
  d.setFullYear(y); // years below 100 would otherwise map to 19xx
  if (d.getFullYear() !== y || d.getMonth() !== mo || d.getDate() !== day) return null;
  return d;
}

// Whole days from today's local midnight to the date's; NaN when the date
// cannot be read.
export function dayCount(date: unknown, today: Date): number {
  const d = parseDate(date);
  if (!d) return NaN;
  return Math.round((d.getTime() - startOfDay(today).getTime()) / DAY_MS);
}

// The same local date n days later; setDate keeps local midnight across a
// clock change, where adding milliseconds would not.
export function addDays(d: Date, n: number): Date {
  const r = startOfDay(d);
  r.setDate(r.getDate() + n);
  return r;
}

// Cells of a month grid: null for the hatched blanks, else the day number.
// Leading blanks up to the first weekday (Sunday first), trailing blanks up
// to a whole number of weeks.
export function monthCells(year: number, month: number): Array<number | null> {
  const first = new Date(year, month, 1).getDay();
  const days = new Date(year, month + 1, 0).getDate();
  const cells: Array<number | null> = [];
  for (let i = 0; i < first; i++) cells.push(null);
  for (let d = 1; d <= days; d++) cells.push(d);
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}

export function shiftMonth(year: number, month: number, by: number): { year: number; month: number } {
  const d = new Date(year, month + by, 1);
  return { year: d.getFullYear(), month: d.getMonth() };
}
