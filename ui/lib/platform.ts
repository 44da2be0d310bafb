// What the window itself offers the page besides the core's commands.
import { send } from "./bridge";

// A newer version; `installable` is false when this copy cannot replace
// itself (the package manager installed it).
export interface UpdateOffer {
  version: string;
  notes?: string;
  installable?: boolean;
}

export const Platform = {
  openUrl: (url: string) => send<null>("plugin:open_url", { url }),
  openPath: (path: string) => send<null>("plugin:open_path", { path }),
  // Several files; null when the dialog was cancelled.
  // `folder`: where the dialog starts (an absolute path); home without it.
  pickFiles: (title: string, folder?: string) =>
    send<string[] | null>("plugin:dialog_open", { title, directory: false, multiple: true, ...(folder ? { folder } : {}) }),
  // One folder; null when the dialog was cancelled.
  pickFolder: (title: string) =>
    send<string | null>("plugin:dialog_open", { title, directory: true, multiple: false }),
  message: (message: string, title?: string) => send<null>("plugin:message", { message, title: title ?? null }),
  confirm: (message: string, title?: string) => send<boolean>("plugin:confirm", { message, title: title ?? null }),
  osInfo: () => send<Record<string, string>>("plugin:os_info"),
  homeDir: () => send<string>("plugin:home_dir"),
  appVersion: () => send<string>("plugin:app_version"),
  // The update feed; null when no newer version exists.
  checkUpdate: () => send<UpdateOffer | null>("plugin:update_check"),
  installUpdate: () => send<null>("plugin:update_install"),
  restart: () => send<null>("plugin:restart"),
  // Files the desktop asked the program to open, each given once.
  takeOpenedFiles: () => send<string[]>("plugin:take_opened_files"),
  // The shell's first frame is on screen: the window's background work may start.
  firstFrame: () => send<null>("plugin:first_frame"),
};

// Joins path segments the way the platform does (forward slashes).
export function joinPath(...parts: string[]): string {
  return parts
    .filter((p) => p !== "")
    .map((p, i) => (i === 0 ? p.replace(/\/+$/, "") : p.replace(/^\/+|\/+$/g, "")))
    .join("/");
}
