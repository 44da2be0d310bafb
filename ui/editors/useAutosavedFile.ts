// An editor's file kept whole in memory: every change is a fresh deep copy,
// saved by itself a short time later through the shared save queue, and
// once more on leaving. A file that could not be used is moved aside before
// the first write over it.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../lib/errorText";
import { Autosave, type SaveStatus } from "./document/autosave";
import { fileBaseName, keepUnreadableOriginal, writeEditorFile, type LoadedEditorFile } from "./formats";

export interface AutosavedFile<T> {
  value: T | null;
  status: SaveStatus;
  // Applies a change to a deep copy of the value.
  update: (change: (draft: T) => void) => void;
  // The newest value (also between renders).
  latest: () => T | null;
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
    const s = new Autosave<T>({
      delayMs,
      snapshot: () => latest.current as T,
      write: async (content) => {
        if (unreadable) {
          const aside = await keepUnreadableOriginal(relPath);
          unreadable = false;
          if (aside && live) toastRef.current(`${name} could not be read; the original is kept as ${aside}`);
        }
        await writeEditorFile(relPath, content);
      },
      onStatus: (st) => live && setStatus(st),
      onError: (e) => live && toastRef.current(errorText(e)),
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
        latest.current = loaded.value;
        setValue(loaded.value);
        s.loaded();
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
    const copy = structuredClone(latest.current);
    change(copy);
    latest.current = copy;
    setValue(copy);
    saver.current?.changed();
  }, []);

  const getLatest = useCallback(() => latest.current, []);
  return { value, status, update, latest: getLatest };
}
