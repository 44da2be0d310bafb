// Reading and writing the planner's data documents. A document that cannot be
// read (bad JSON, or not an array) is never written over: the change is
// refused with a message naming the file, and the file stays as it was.
import { useCallback, useEffect, useRef, useState } from "react";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { useCoreEvent } from "../lib/useCoreEvent";

const RETRY_MS = 400;

export type DocName = "calendar" | "todos" | "quicklinks";

export type ReadResult = { ok: true; value: unknown[] } | { ok: false; error: string };

export async function readArray(name: DocName): Promise<ReadResult> {
  try {
    const value = await CoreApi.readData(name);
    if (!Array.isArray(value)) return { ok: false, error: "it does not hold a list" };
    return { ok: true, value };
  } catch (e) {
    return { ok: false, error: errorText(e) };
  }
}

export function fileOf(name: DocName): string {
  return `.tallyleaf/${name}.json`;
}

export function notSavedText(name: DocName, error: string): string {
  return `Not saved: ${fileOf(name)} could not be read (${error}). The file was left as it is; fix it or move it away, then try again.`;
}

export class Unreadable extends Error {
  constructor(
    readonly doc: DocName,
    readonly reason: string,
  ) {
    super(notSavedText(doc, reason));
  }
}

// The stored array, for a read-modify-write; throws Unreadable.
export async function readForChange(name: DocName): Promise<unknown[]> {
  const r = await readArray(name);
  if (!r.ok) throw new Unreadable(name, r.error);
  return r.value;
}

// A write whose failure the views do not show: the screen already has the
// change, and the next re-read shows what was stored.
export async function writeQuietly(name: DocName, data: unknown[]): Promise<void> {
  try {
    await CoreApi.writeData(name, data);
  } catch (e) {
    console.error(`writing ${name} failed:`, e);
  }
}

export interface DataDocument {
  list: unknown[];
  // The last refused change's message; cleared by the next good read.
  problem: string | null;
  setProblem: (p: string | null) => void;
  reload: (isRetry?: boolean) => Promise<void>;
  // Shows the new array at once, then writes it. The caller has already
  // made sure the stored document is readable.
  replace: (update: (current: unknown[]) => unknown[]) => unknown[];
  // Checks the stored document, then replaces and writes; false when refused.
  change: (update: (current: unknown[]) => unknown[]) => Promise<boolean>;
}

// One data document as a view shows it: read when the view is first shown,
// and again on every data-changed (unless paused() says otherwise).
export function useDataDocument(name: DocName, shown: boolean, paused?: () => boolean): DataDocument {
  const [list, setList] = useState<unknown[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const listRef = useRef<unknown[]>([]);
  // Reads can finish out of order; only the newest one may replace the list,
  // and none that started before a local change.
  const generation = useRef(0);
  const started = useRef(false);

  const retry = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const reload = useCallback(async (isRetry = false) => {
    clearTimeout(retry.current);
    const mine = ++generation.current;
    const r = await readArray(name);
    if (mine !== generation.current) return;
    if (!r.ok) {
      console.error(`reading ${name} failed:`, r.error);
      // Another tool may have been half-way through writing the file, and
      // the change events of its finishing write can fall inside the
      // watcher's quiet interval; one later look catches up.
      if (!isRetry) retry.current = setTimeout(() => void reload(true), RETRY_MS);
      return;
    }
    listRef.current = r.value;
    setList(r.value);
    setProblem(null);
  }, [name]);

  const replace = useCallback(
    (update: (current: unknown[]) => unknown[]) => {
      const next = update(listRef.current);
      generation.current++;
      listRef.current = next;
      setList(next);
      void writeQuietly(name, next);
      return next;
    },
    [name],
  );

  const change = useCallback(
    async (update: (current: unknown[]) => unknown[]) => {
      const r = await readArray(name);
      if (!r.ok) {
        setProblem(notSavedText(name, r.error));
        return false;
      }
      replace(update);
      setProblem(null);
      return true;
    },
    [name, replace],
  );

  useEffect(() => {
    if (shown && !started.current) {
      started.current = true;
      void reload();
    }
  }, [shown, reload]);

  useEffect(() => () => clearTimeout(retry.current), []);

  useCoreEvent("data-changed", () => {
    if (started.current && !paused?.()) void reload();
  });

  return { list, problem, setProblem, reload, replace, change };
}
