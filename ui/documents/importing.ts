// Copying outside files into the workspace, by dialog or by dropping them
// on the window.
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { addedText } from "./model";

// What the window sends while files are dragged over it and dropped.
export interface DragEvent {
  kind: "enter" | "over" | "leave" | "drop";
  paths?: string[];
  // Dropped things that are no local file (links and the like).
  skipped?: string[];
}

export interface ImportResult {
  added: number;
  failed: Array<{ what: string; error: string }>;
  message: string;
}

// "240 MB", "3.5 GB": how much a running import has copied.
export function copiedText(bytes: number): string {
  if (bytes < 1e6) return `${Math.max(0, Math.round(bytes / 1e3))} KB`;
  if (bytes < 1e9) return `${Math.round(bytes / 1e6)} MB`;
  return `${(bytes / 1e9).toFixed(1)} GB`;
}

function lastSegment(p: string): string {
  const trimmed = p.replace(/[/\\]+$/, "");
  return trimmed.slice(Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\")) + 1) || p;
}

// One path at a time, so that one bad item (a file that vanished, a folder
// into itself) neither stops the rest nor leaves a half-counted batch.
export async function importPaths(relDest: string, paths: string[], skipped: string[] = []): Promise<ImportResult> {
  let added = 0;
  const failed: ImportResult["failed"] = skipped.map((what) => ({ what, error: "not a file on this computer" }));
  for (const p of paths) {
    try {
      const names = await CoreApi.importPaths(relDest, [p]);
      added += Array.isArray(names) ? names.length : 0;
    } catch (e) {
      failed.push({ what: lastSegment(p), error: errorText(e) });
    }
  }
  let message = addedText(added);
  if (failed.length) {
    const first = failed[0];
    const others = failed.length > 1 ? ` and ${failed.length - 1} more` : "";
    message += `. Couldn't add “${first.what}”${others}: ${first.error}`;
  }
  return { added, failed, message };
}
