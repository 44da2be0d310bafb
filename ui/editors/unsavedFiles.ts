// Content an editor could not write after it was closed (a full disk, a
// folder gone read-only): kept here, in memory, until a retry writes it or
// the student discards it. The shell shows the list; an editor opening the
// same file again starts from this content instead of the older file.
import { useSyncExternalStore } from "react";
import { errorText } from "../lib/errorText";

export interface UnsavedFile {
  relPath: string;
  name: string;
  error: string;
  content: unknown;
  write: () => Promise<void>;
}

let files: readonly UnsavedFile[] = [];
const listeners = new Set<() => void>();

function set(next: readonly UnsavedFile[]) {
  files = next;
  for (const l of listeners) l();
}

export function keepUnsaved(relPath: string, error: unknown, content: unknown, write: () => Promise<void>): void {
  const entry = { relPath, name: relPath.slice(relPath.lastIndexOf("/") + 1), error: errorText(error), content, write };
  set([...files.filter((f) => f.relPath !== relPath), entry]);
}

// Writes the kept content again; answers whether it is on disk now.
export async function retryUnsaved(relPath: string): Promise<boolean> {
  const f = files.find((x) => x.relPath === relPath);
  if (!f) return true;
  try {
    await f.write();
  } catch (e) {
    if (files.includes(f)) set(files.map((x) => (x === f ? { ...f, error: errorText(e) } : x)));
    return false;
  }
  if (files.includes(f)) set(files.filter((x) => x !== f));
  return true;
}

export function discardUnsaved(relPath: string): void {
  set(files.filter((f) => f.relPath !== relPath));
}

// The kept content of a file, handed to an editor that opens it; it is the
// editor's to save from then on.
export function takeUnsaved(relPath: string): unknown {
  const f = files.find((x) => x.relPath === relPath);
  if (!f) return undefined;
  set(files.filter((x) => x !== f));
  return f.content;
}

function subscribe(l: () => void) {
  listeners.add(l);
  return () => void listeners.delete(l);
}

export function useUnsavedFiles(): readonly UnsavedFile[] {
  return useSyncExternalStore(subscribe, () => files);
}
