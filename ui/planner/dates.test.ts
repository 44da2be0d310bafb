import "./newYorkTime";
import { describe, expect, it } from "vitest";
import { addDays, dayCount, formatDate, monthCells, parseDate, shiftMonth } from "./dates";

describe("time zone of these tests", () => {
  it("is one with daylight saving", () => {
    expect(new Date(2025, 0, 15).getTimezoneOffset()).toBe(300);
    expect(new Date(2025, 6, 15).getTimezoneOffset()).toBe(240);
  });
});

describe("dayCount", () => {
  it.each([
    // [date, today (local), expected]
    ["2025-03-10", new Date(2025, 2, 9, 12), 1], // spring forward: a 23-hour day
    ["2025-03-09", new Date(2025, 2, 8, 0, 30), 1],
    ["2025-03-16", new Date(2025, 2, 8, 23, 59), 8],
    ["2025-11-03", new Date(2025, 10, 2, 0, 5), 1], // fall back: a 25-hour day
    ["2025-11-01", new Date(2025, 10, 2, 23, 59), -1],
    ["2025-03-01", new Date(2025, 1, 28, 18), 1], // month end, non-leap
    ["2024-03-01", new Date(2024, 1, 28, 18), 2], // leap year
    ["2024-02-29", new Date(2024, 1, 28), 1],
    ["2026-01-01", new Date(2025, 11, 31, 23), 1],
    ["2025-12-31", new Date(2025, 11, 31, 23, 59), 0],
    ["2025-01-01", new Date(2025, 11, 31), -364],
  ])("%s seen from %s is %i", (date, today, want) => {
    expect(dayCount(date, today)).toBe(want);
  });

  it.each(["", "soon", "2025-02-30", "2025-13-01", "2025-1-5", "2025-01-05T10:00", null, 20250105])(
    "%s is not a readable date",
    (date) => {
      expect(dayCount(date, new Date(2025, 0, 1))).toBeNaN();
    },
  );
});

describe("parseDate and formatDate", () => {
  it.each(["2025-03-09", "2025-11-02", "2024-02-29", "0099-06-01"])("%s round-trips at local midnight", (s) => {
    const d = parseDate(s)!;
    expect(formatDate(d)).toBe(s);
    expect([d.getHours(), d.getMinutes()]).toEqual([0, 0]);
  });
});

describe("addDays", () => {
  it("walks one calendar day at a time across both clock changes", () => {
    const from = new Date(2025, 10, 1, 22);
    expect(Array.from({ length: 4 }, (_, i) => formatDate(addDays(from, i)))).toEqual([
      "2025-11-01",
      "2025-11-02",
      "2025-11-03",
      "2025-11-04",
    ]);
    const spring = new Date(2025, 2, 8);
    expect(formatDate(addDays(spring, 1))).toBe("2025-03-09");
    expect(formatDate(addDays(spring, 2))).toBe("2025-03-10");
    expect(formatDate(addDays(new Date(2024, 1, 28), 1))).toBe("2024-02-29");
    expect(formatDate(addDays(new Date(2025, 11, 31), 1))).toBe("2026-01-01");
  });
});

describe("monthCells", () => {
  const shape = (y: number, m: number) => {
    const cells = monthCells(y, m);
    return {
      lead: cells.indexOf(1),
      days: cells.filter((c) => c !== null).length,
      rows: cells.length / 7,
    };
  };
  it.each([
    // February 2015 starts on a Sunday and is not a leap year: four full rows.
    [2015, 1, { lead: 0, days: 28, rows: 4 }],
    [2026, 1, { lead: 0, days: 28, rows: 4 }],
    [2024, 1, { lead: 4, days: 29, rows: 5 }], // leap February, starts Thursday
    [2025, 5, { lead: 0, days: 30, rows: 5 }], // June 2025 starts on a Sunday
    [2025, 7, { lead: 5, days: 31, rows: 6 }], // August 2025: Friday start, six rows
    [2025, 10, { lead: 6, days: 30, rows: 6 }], // November 2025 (clocks change)
    [2025, 2, { lead: 6, days: 31, rows: 6 }], // March 2025 (clocks change)
  ])("%i-%i", (y, m, want) => {
    expect(shape(y, m)).toEqual(want);
    expect(monthCells(y, m).length % 7).toBe(0);
  });

  it("pads only up to the end of the last week", () => {
    const cells = monthCells(2025, 9); // October 2025: Wednesday the 1st, 31 days
    expect(cells.slice(0, 3)).toEqual([null, null, null]);
    expect(cells.slice(-1)).toEqual([null]);
    expect(cells.length).toBe(35);
  });
});

describe("shiftMonth", () => {
  it.each([
    [2025, 0, -1, { year: 2024, month: 11 }],
    [2025, 11, 1, { year: 2026, month: 0 }],
    [2025, 4, 1, { year: 2025, month: 5 }],
  ])("%i-%i by %i", (y, m, by, want) => {
    expect(shiftMonth(y, m, by)).toEqual(want);
  });
});
