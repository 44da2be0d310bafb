// Opening an address in the browser or a file with its default application.
// A failure is logged, and shown where the caller has a place for it.
import { errorText } from "./errorText";
import { Platform } from "./platform";

export function openExternal(url: string, onFail?: (message: string) => void): void {
  Platform.openUrl(url).catch((e) => {
    console.error("opening a link failed:", e);
    onFail?.(`Couldn't open ${url}: ${errorText(e)}`);
  });
}

export function openPath(path: string): void {
  Platform.openPath(path).catch((e) => console.error("opening a file failed:", e));
}
