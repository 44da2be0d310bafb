// Opening an address in the browser or a file with its default application.
// A failure has nowhere useful to go on screen, so it is logged.
import { Platform } from "./platform";

export function openExternal(url: string): void {
  Platform.openUrl(url).catch((e) => console.error("opening a link failed:", e));
}

export function openPath(path: string): void {
  Platform.openPath(path).catch((e) => console.error("opening a file failed:", e));
}
