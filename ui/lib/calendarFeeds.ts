// Shapes of the calendar feed commands' answers.
export interface FeedSettings {
  name?: string;
  type?: string;
  addTodos?: boolean;
}

export interface FeedCounts {
  feedId: string;
  added?: number;
  updated?: number;
  unchanged?: number;
  removed?: number;
  error?: string;
}

// One entry of the "feeds" document: a subscribed address or an .ics file.
export interface CalendarFeed {
  id: string;
  url?: string;
  path?: string;
  name: string;
  type?: string;
  addTodos?: boolean;
  lastFetched?: string;
  lastError?: string;
}
