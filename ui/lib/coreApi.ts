// One method per core command, in the order of the command table.
import { invoke } from "./bridge";
import { listWorkspace } from "./listing";
import type { Config, FolderIcon, SearchHit, SearchStatus, WorkspaceEntry } from "./types";
import type { CalendarFeed, FeedCounts, FeedSettings } from "./calendarFeeds";

export const CoreApi = {
  getConfig: () => invoke<Config>("get_config"),
  patchConfig: (patch: Partial<Config> & Record<string, unknown>) => invoke<Config>("patch_config", { patch }),
  setFolderIcon: (relPath: string, icon: FolderIcon | null) =>
    invoke<Config>("set_folder_icon", { relPath, icon }),
  setWorkspace: (path: string) => invoke<Config>("set_workspace", { path }),
  isDev: () => invoke<boolean>("is_dev"),
  devReset: () => invoke<null>("dev_reset"),
  // Shared between the views that ask at about the same time (listing.ts).
  listFiles: (): Promise<WorkspaceEntry[]> => listWorkspace(),
  readFileBase64: (relPath: string) => invoke<string>("read_file_base64", { relPath }),
  readTextFile: (relPath: string) => invoke<string>("read_text_file", { relPath }),
  createDir: (relParent: string, name: string) => invoke<null>("create_dir", { relParent, name }),
  createTextFile: (relParent: string, name: string, contents?: string | null) =>
    invoke<null>("create_text_file", { relParent, name, contents: contents ?? null }),
  writeTextFile: (relPath: string, contents: string) => invoke<null>("write_text_file", { relPath, contents }),
  writeFileBase64: (relPath: string, b64: string) => invoke<null>("write_file_base64", { relPath, b64 }),
  renameEntry: (relPath: string, newName: string) => invoke<null>("rename_entry", { relPath, newName }),
  trashEntry: (relPath: string) => invoke<null>("trash_entry", { relPath }),
  importPaths: (relDest: string, paths: string[]) => invoke<string[]>("import_paths", { relDest, paths }),
  readData: <T = unknown>(name: string) => invoke<T>("read_data_json", { name }),
  writeData: (name: string, data: unknown) => invoke<null>("write_data_json", { name, data }),
  ptySpawn: () => invoke<number>("pty_spawn"),
  ptyWrite: (id: number, data: string) => invoke<null>("pty_write", { id, data }),
  ptyResize: (id: number, rows: number, cols: number) => invoke<null>("pty_resize", { id, rows, cols }),
  ptyClose: (id: number) => invoke<null>("pty_close", { id }),
  // How many UTF-8 bytes of a session's output the page has shown; a session
  // far ahead of its page waits until it catches up.
  ptyAck: (id: number, bytes: number) => invoke<null>("pty_ack", { id, bytes }),
  // Bytes of output sent before a Ctrl+C, when the terminal drops unread output on it.
  ptyInterruptMark: (id: number) => invoke<number | null>("pty_interrupt_mark", { id }),
  studyGenerate: (prompt: string) => invoke<string>("study_generate", { prompt }),
  aiKeyStatus: (providerId: string) => invoke<boolean>("ai_key_status", { providerId }),
  aiSetKey: (providerId: string, key: string) => invoke<null>("ai_set_key", { providerId, key }),
  aiClearKey: (providerId: string) => invoke<null>("ai_clear_key", { providerId }),
  // `system` replaces the assistant's own instructions (study sets).
  aiChat: (providerIds: string[], requestId: string, messages: unknown[], context: unknown, system?: string) =>
    invoke<null>("ai_chat", system === undefined ? { providerIds, requestId, messages, context } : { providerIds, requestId, messages, context, system }),
  aiCancel: (requestId: string) => invoke<null>("ai_cancel", { requestId }),
  // Whether the login shell finds Claude Code.
  studyClaudeFound: () => invoke<boolean>("study_claude_found"),
  searchWorkspace: (query: string, limit?: number) =>
    invoke<{ hits: SearchHit[] }>("search_workspace", { query, limit: limit ?? null }),
  searchStatus: () => invoke<SearchStatus>("search_status"),
  calendarImport: (path: string, settings: FeedSettings = {}) =>
    invoke<FeedCounts>("calendar_import", { path, ...settings }),
  calendarSubscribe: (url: string, settings: FeedSettings = {}) =>
    invoke<FeedCounts>("calendar_subscribe", { url, ...settings }),
  // Without an id every feed is refreshed; one that fails answers its `error`.
  calendarRefresh: (feedId?: string) =>
    invoke<FeedCounts | FeedCounts[]>("calendar_refresh", feedId ? { feedId } : {}),
  calendarFeeds: () => invoke<CalendarFeed[]>("calendar_feeds"),
  calendarFeedUpdate: (feedId: string, settings: FeedSettings) =>
    invoke<CalendarFeed>("calendar_feed_update", { feedId, ...settings }),
  calendarUnsubscribe: (feedId: string, removeEvents: boolean) =>
    invoke<null>("calendar_unsubscribe", { feedId, removeEvents }),
  calendarExport: (relPath: string) =>
    invoke<{ path: string; events: number; todos: number }>("calendar_export", { relPath }),
} as const;

export type CoreApiType = typeof CoreApi;
