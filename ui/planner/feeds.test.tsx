import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CalendarPage } from "./CalendarPage";
import { formatDate } from "./dates";
import { eventTime, lastRefreshText, looksLikeAddress, REFRESH_EVERY_MS } from "./feeds";
import { installDataCore } from "../lib/fakeCore";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
const navigate = () => {};

describe("feed helpers", () => {
  it.each([
    ["https://lms.example/cal.ics", true],
    ["webcal://timetable.example/x", true],
    ["WEBCAL://T.example/x", true],
    ["http://127.0.0.1:8080/a.ics", true],
    ["lms.example/cal.ics", false],
    ["https://lms.example/a b", false],
    ["", false],
  ])("%s reads as an address: %s", (input, expected) => {
    expect(looksLikeAddress(input)).toBe(expected);
  });

  it.each([
    [{ time: "09:05" }, "09:05"],
    [{ time: "9:05" }, ""],
    [{ time: 905 }, ""],
    [{}, ""],
  ])("the time shown for %j is %s", (fields, expected) => {
    expect(eventTime({ id: "a", title: "t", date: "2027-01-01", ...fields })).toBe(expected);
  });

  it.each([
    [undefined, "never"],
    ["garbage", "never"],
    ["2026-12-18T11:59:40Z", "just now"],
    ["2026-12-18T11:15:00Z", "45 min ago"],
    ["2026-12-18T06:00:00Z", "6 h ago"],
  ])("a refresh at %s reads %s", (iso, expected) => {
    expect(lastRefreshText(iso, new Date("2026-12-18T12:00:00Z"))).toBe(expected);
  });
});

describe("feed events on the calendar", () => {
  const today = formatDate(new Date());
  const stored = JSON.stringify([
    { id: "mine", title: "My own", date: today, time: "08:00" },
    { id: "lab", title: "Lab 1", date: today, time: "09:00", feedId: "F", feedUid: "u1" },
    { id: "quiz", title: "Quiz 1", date: today, feedId: "F", feedUid: "u2", feedRemoved: true },
  ]);

  it("show a feed mark and their time, and a removed one is struck through with the reason in its dialog", async () => {
    installDataCore({ calendar: stored }, { calendar_refresh: () => [] });
    const { container } = render(<CalendarPage active navigate={navigate} />);
    await waitFor(() => expect(container.querySelector('[data-event="lab"]')).not.toBeNull());
    const lab = container.querySelector('[data-event="lab"]')!;
    expect(lab.querySelector(".pl-feed-mark")).not.toBeNull();
    expect(lab.textContent).toBe("09:00Lab 1");
    // Only a feed's events carry the mark; a time written by another tool is not a feed's.
    expect(container.querySelector('[data-event="mine"] .pl-feed-mark')).toBeNull();
    expect(container.querySelector('[data-event="quiz"]')!.classList.contains("pl-chip-removed")).toBe(true);
    expect(lab.classList.contains("pl-chip-removed")).toBe(false);

    fireEvent.click(container.querySelector('[data-event="quiz"]')!);
    expect((await screen.findByRole("dialog")).textContent).toContain("Removed from the feed");
  });

  it("are refreshed when the page starts and every six hours", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const core = installDataCore({ calendar: stored }, { calendar_refresh: () => [] });
    render(<CalendarPage active navigate={navigate} />);
    await waitFor(() => expect(core.callsOf("calendar_refresh")).toHaveLength(1));
    expect(core.callsOf("calendar_refresh")[0]).toEqual({});
    await act(async () => {
      vi.advanceTimersByTime(REFRESH_EVERY_MS - 1000);
    });
    expect(core.callsOf("calendar_refresh")).toHaveLength(1);
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    expect(core.callsOf("calendar_refresh")).toHaveLength(2);
  });

  it("subscribing sends the address with the feed's options and lists the feed with its error", async () => {
    const feeds = [
      { id: "F", url: "https://lms.example/c.ics", name: "lms.example", lastFetched: new Date().toISOString(), lastError: "" },
    ];
    const core = installDataCore(
      { calendar: "[]" },
      {
        calendar_refresh: () => [],
        calendar_feeds: () => feeds,
        calendar_subscribe: () => {
          feeds.push({ id: "G", url: "webcal://t.example/x", name: "t.example", lastFetched: "", lastError: "The feed's server answered HTTP 503." });
          return { feedId: "G", added: 3, updated: 0, unchanged: 0, removed: 0 };
        },
      },
    );
    render(<CalendarPage active navigate={navigate} />);
    fireEvent.click(screen.getByRole("button", { name: "Import or subscribe…" }));
    const subscribe = await screen.findByRole("button", { name: "Subscribe" });
    expect((subscribe as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("https://… or webcal://…"), { target: { value: " webcal://t.example/x " } });
    // The first such box is the new feed's option; each listed feed has its own.
    fireEvent.click(screen.getAllByLabelText("Also add to To-Do")[0]);
    fireEvent.click(subscribe);
    await screen.findByText("Subscribed: 3 added, 0 updated.");
    expect(core.callsOf("calendar_subscribe")).toEqual([{ url: "webcal://t.example/x", type: "assignment", addTodos: true }]);
    await waitFor(() => expect(screen.getAllByText("Last refresh:", { exact: false })).toHaveLength(2));
    expect(screen.getByText("The feed's server answered HTTP 503.")).toBeTruthy();
    expect(screen.getByText("Last refresh: just now")).toBeTruthy();
  });
});
