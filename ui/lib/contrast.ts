// The contrast mode: on when the desktop asks for more contrast
// (prefers-contrast: more) or when the user turned it on in Settings. The
// choice is a preference of this window only, so it lives in the page's own
// storage rather than in the core's configuration.
import { useSyncExternalStore } from "react";

const KEY = "tallyleaf.contrast";
const QUERY = "(prefers-contrast: more)";
const listeners = new Set<() => void>();

function media(): MediaQueryList | null {
  return typeof window !== "undefined" && window.matchMedia ? window.matchMedia(QUERY) : null;
}

export function contrastChosen(): boolean {
  try {
    return window.localStorage.getItem(KEY) === "more";
  } catch {
    return false;
  }
}

export function contrastActive(): boolean {
  return contrastChosen() || media()?.matches === true;
}

function apply() {
  const root = document.documentElement;
  if (contrastActive()) root.dataset.contrast = "more";
  else delete root.dataset.contrast;
  listeners.forEach((fn) => fn());
}

export function chooseContrast(on: boolean) {
  try {
    if (on) window.localStorage.setItem(KEY, "more");
    else window.localStorage.removeItem(KEY);
  } catch {
    // Storage refused: the mode still changes for this run.
  }
  apply();
}

// Sets the mode before the first paint and follows the desktop's changes.
export function startContrast() {
  apply();
  media()?.addEventListener?.("change", apply);
}

export function useContrast(): { chosen: boolean; active: boolean } {
  const chosen = useSyncExternalStore(subscribe, contrastChosen);
  const active = useSyncExternalStore(subscribe, contrastActive);
  return { chosen, active };
}

function subscribe(fn: () => void) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}
