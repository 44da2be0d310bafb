// How the search box reaches the rest of the page without the shell passing
// props through: a request to open the search box (from the Documents
// header), and a request to open a file at a page or slide (from a result),
// kept until the Documents page, which may still be loading, takes it.

export interface OpenRequest {
  relPath: string;
  // 1-based page of a PDF or slide of a deck.
  at: number | null;
  // Tells two requests for the same file apart.
  seq: number;
}

let pending: OpenRequest | null = null;
let seq = 0;
const fileListeners = new Set<() => void>();
const searchListeners = new Set<(text: string) => void>();

export function requestOpenFile(relPath: string, at: number | null) {
  pending = { relPath, at, seq: ++seq };
  for (const l of [...fileListeners]) l();
}

export function takeOpenRequest(): OpenRequest | null {
  const p = pending;
  pending = null;
  return p;
}

export function onOpenRequest(listener: () => void): () => void {
  fileListeners.add(listener);
  return () => fileListeners.delete(listener);
}

export function openSearch(text = "") {
  for (const l of [...searchListeners]) l(text);
}

export function onOpenSearch(listener: (text: string) => void): () => void {
  searchListeners.add(listener);
  return () => searchListeners.delete(listener);
}
