// Which words of a snippet to mark for the student's search text, folded
// for case and accents the way the index folds them. The result is plain
// segments of text; the page draws them as text nodes, so nothing in a
// file's words is ever read as HTML.

export interface Segment {
  text: string;
  marked: boolean;
}

const WORD = /[\p{L}\p{N}]+/gu;

export function fold(word: string): string {
  return word.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

interface QueryWord {
  word: string;
  prefix: boolean;
}

// The words of the search text; the last is a prefix while it is being typed
// (no space or closing quote after it), as in the index.
export function queryWords(query: string): QueryWord[] {
  const words = [...query.matchAll(WORD)].map((m) => ({ word: fold(m[0]), prefix: false, end: (m.index ?? 0) + m[0].length }));
  if (words.length && words[words.length - 1].end === query.length) words[words.length - 1].prefix = true;
  return words.map(({ word, prefix }) => ({ word, prefix }));
}

export function markSegments(snippet: string, query: string): Segment[] {
  const words = queryWords(query);
  const out: Segment[] = [];
  const push = (text: string, marked: boolean) => {
    if (!text) return;
    const last = out[out.length - 1];
    if (last && last.marked === marked) last.text += text;
    else out.push({ text, marked });
  };
  let at = 0;
  for (const m of snippet.matchAll(WORD)) {
    const start = m.index ?? 0;
    const token = fold(m[0]);
    const hit = words.some((w) => (w.prefix ? token.startsWith(w.word) : token === w.word));
    push(snippet.slice(at, start), false);
    push(m[0], hit);
    at = start + m[0].length;
  }
  push(snippet.slice(at), false);
  return out;
}
