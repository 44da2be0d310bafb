// An editor's file kept whole in memory: every change makes a fresh copy,
// saved by itself a short time later through the shared save queue, and
// once more on leaving. A file that could not be used is moved aside before
// the first write over it.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../lib/errorText";
import { Autosave, type SaveStatus } from "./document/autosave";
import { fileBaseName, keepUnreadableOriginal, writeEditorFile, type LoadedEditorFile } from "./formats";
import { keepUnsaved, takeUnsaved } from "./unsavedFiles";

export interface AutosavedFile<T> {
  value: T | null;
  status: SaveStatus;
  // Applies a change to a deep copy of the value.
  update: (change: (draft: T) => void) => void;
  // The newest value (also between renders).
  latest: () => T | null;
}

function mutated<T>(value: T, change: (draft: T) => void): T {
  const copy = structuredClone(value);
  change(copy);
  return copy;
}

// `next` with every part that equals the same part of `prev` replaced by
// that part, so views memoised on a part (a slide's thumbnail) skip the
// parts a change did not touch.
export function keepUnchanged<T>(prev: T, next: T): T {
  return share(prev, next) as T;
}

function share(prev: unknown, next: unknown): unknown {
  if (prev === next || typeof prev !== "object" || typeof next !== "object" || prev === null || next === null) {
    return Object.is(prev, next) ? prev : next;
  }
  if (Array.isArray(prev) !== Array.isArray(next)) return next;
  let same = true;
  if (Array.isArray(prev)) {
    const a = next as unknown[];
    if (a.length !== prev.length) same = false;
    for (let i = 0; i < a.length; i++) {
      const v = i < prev.length ? share(prev[i], a[i]) : a[i];
      if (v !== prev[i]) same = false;
      a[i] = v;
    }
    return same ? prev : a;
  }
  const p = prev as Record<string, unknown>;
  const n = next as Record<string, unknown>;
  const pk = Object.keys(p);
  const nk = Object.keys(n);
  if (pk.length !== nk.length || pk.some((k, i) => k !== nk[i])) same = false;
  for (const k of nk) {
    const v = k in p ? share(p[k], n[k]) : n[k];
    if (v !== p[k]) same = false;
    n[k] = v;
  }
  return same ? prev : n;
}

export function useAutosavedFile<T>(
  relPath: string,
  delayMs: number,
  load: (relPath: string) => Promise<LoadedEditorFile<T>>,
  fresh: () => T,
  showToast: (message: string) => void,
): AutosavedFile<T> {
  const [value, setValue] = useState<T | null>(null);
  const [status, setStatus] = useState<SaveStatus>("loading");
  const latest = useRef<T | null>(null);
  const saver = useRef<Autosave<T> | null>(null);
  const toastRef = useRef(showToast);
  toastRef.current = showToast;

  useEffect(() => {
    let live = true;
    let unreadable = false;
    const name = fileBaseName(relPath);
    const write = async (content: T) => {
      if (unreadable) {
        const aside = await keepUnreadableOriginal(relPath);
        unreadable = false;
        if (aside && live) toastRef.current(`${name} could not be read; the original is kept as ${aside}`);
      }
      await writeEditorFile(relPath, content);
    };
    const s = new Autosave<T>({
      delayMs,
      snapshot: () => latest.current as T,
      write,
      onStatus: (st) => live && setStatus(st),
      onError: (e) => live && toastRef.current(errorText(e)),
      onLost: (e, content) => keepUnsaved(relPath, e, content, () => write(content)),
    });
    saver.current = s;
    latest.current = null;
    setValue(null);
    setStatus("loading");
    load(relPath)
      .catch(() => ({ value: fresh(), fresh: true, unreadable: false }))
      .then((loaded) => {
        if (!live) return;
        unreadable = loaded.unreadable;
        // What the last visit could not write is newer than the file.
        const kept = takeUnsaved(relPath) as T | undefined;
        latest.current = kept ?? loaded.value;
        setValue(latest.current);
        s.loaded();
        if (kept !== undefined) s.changed();
      });
    return () => {
      live = false;
      saver.current = null;
      void s.close();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [relPath]);

  const update = useCallback((change: (draft: T) => void) => {
    if (latest.current === null) return;
    const copy = keepUnchanged(latest.current, mutated(latest.current, change));
    latest.current = copy;
    setValue(copy);
    saver.current?.changed();
  }, []);

  const getLatest = useCallback(() => latest.current, []);
  return { value, status, update, latest: getLatest };
}
