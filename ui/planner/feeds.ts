// Calendar feeds in the planner: which events came from a feed, how a feed
// and its last refresh read on screen, and the refresh timer's rule.
import type { CalendarFeed } from "../lib/calendarFeeds";
import { text, type CalendarEvent } from "./shapes";

// Feeds are refreshed when the window opens and then this often while it stays open.
export const REFRESH_EVERY_MS = 6 * 60 * 60 * 1000;

export function isFromFeed(ev: CalendarEvent): boolean {
  return typeof ev.feedId === "string" && ev.feedId !== "";
}

export function isRemovedFromFeed(ev: CalendarEvent): boolean {
  return isFromFeed(ev) && ev.feedRemoved === true;
}

// "HH:MM" when the event has a readable time of day, else empty.
export function eventTime(ev: CalendarEvent): string {
  const t = text(ev.time);
  return /^\d{2}:\d{2}$/.test(t) ? t : "";
}

export function feedSource(feed: CalendarFeed): string {
  return feed.url ?? feed.path ?? "";
}

// "just now", "5 min ago", "3 h ago", or the local date and time; "never"
// for a feed without a recorded refresh.
export function lastRefreshText(iso: string | undefined, now: Date): string {
  if (!iso) return "never";
  const when = new Date(iso);
  if (Number.isNaN(when.getTime())) return "never";
  const minutes = Math.round((now.getTime() - when.getTime()) / 60000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  if (minutes < 24 * 60) return `${Math.floor(minutes / 60)} h ago`;
  return when.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
}

// What the student typed in the address box: a web address to subscribe to.
export function looksLikeAddress(input: string): boolean {
  return /^(https?|webcal):\/\/\S+$/i.test(input.trim());
}

export function countsText(c: { added?: number; updated?: number; removed?: number }): string {
  const parts = [`${c.added ?? 0} added`, `${c.updated ?? 0} updated`];
  if (c.removed) parts.push(`${c.removed} removed`);
  return parts.join(", ");
}
