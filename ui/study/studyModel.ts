// The Study tab's rules without any view: the prompt, the progress curve,
// reading the model's answer, the class folder's sections, and the stored
// map of study sets.
import type { WorkspaceEntry } from "../lib/types";

export type StudyKind = "quiz" | "flashcards";

export interface QuizQuestion {
  question: string;
  choices: string[];
  correctIndex: number;
  explanation: string;
}

export interface Flashcard {
  front: string;
  back: string;
}

export interface Score {
  correct: number;
  total: number;
}

// Questions and cards are kept exactly as the model wrote them, so they are
// `unknown` until a player has looked at them.
export interface StudySet {
  id: string;
  kind: StudyKind;
  createdAt: number;
  className: string;
  classRel: string;
  sources: string[];
  questions?: unknown[];
  cards?: unknown[];
  lastScore?: Score;
  // Sets written by the free AI models say so, and which provider wrote
  // them; a set without `engine` was written by Claude Code.
  engine?: "claude" | "free";
  provider?: string;
}

// Class folder rel_path → its sets, newest first. Everything is kept as
// stored, so a save never drops what another tool put there.
export type StudyMap = Record<string, unknown>;

function listOf(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}

export function newStudyId(): string {
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

// Approaches 92 and never reaches it by itself; the answer sets 100.
export function progressAt(seconds: number): number {
  return 92 * (1 - Math.exp(-seconds / 20));
}

// A name as one line: control characters and line breaks dropped, so a file
// or class named with a line break cannot add its own lines to the prompt.
export function oneLine(name: string): string {
  // eslint-disable-next-line no-control-regex
  return name.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, "");
}

export function composePrompt(o: {
  className: string;
  kind: StudyKind;
  paths: string[];
  comments: string;
}): string {
  const quiz = o.kind === "quiz";
  const comments = o.comments.trim();
  const parts = [
    `You're helping a student study for their class "${oneLine(o.className)}".`,
    "Read the following file(s) from the student's workspace folder yourself, and base the material only on their contents:",
    o.paths.map((p) => "- " + oneLine(p)).join("\n"),
    comments ? "Additional instructions from the student: " + comments : "",
    "Produce " + (quiz ? "8-12 questions" : "12-20 cards") + ".",
    quiz
      ? "Each question needs exactly 4 plausible choices, one correctIndex, and a short explanation of why the correct answer is right."
      : "Each flashcard has a short front (term/question) and a clear back (answer/definition).",
    "Respond with ONLY raw JSON matching this exact shape, no prose, no markdown fence:",
    quiz
      ? '{"questions":[{"question":"...","choices":["...","...","...","..."],"correctIndex":0,"explanation":"..."}]}'
      : '{"cards":[{"front":"...","back":"..."}]}',
  ];
  return parts.filter((p) => p !== "").join("\n\n");
}

const FENCE = /```(?:json)?\s*([\s\S]*?)\s*```/i;

export function extractJsonText(text: string): string {
  const t = text.trim();
  const fenced = FENCE.exec(t);
  if (fenced) return fenced[1].trim();
  const open = t.indexOf("{");
  const close = t.lastIndexOf("}");
  if (open !== -1 && close > open) return t.slice(open, close + 1);
  return t;
}

export interface FileSection {
  name: string;
  files: WorkspaceEntry[];
}

export function groupClassFiles(folder: WorkspaceEntry): FileSection[] {
  const sections = new Map<string, WorkspaceEntry[]>();
  const add = (name: string, file: WorkspaceEntry) => {
    const list = sections.get(name);
    if (list) list.push(file);
    else sections.set(name, [file]);
  };
  const walk = (dir: WorkspaceEntry, section: string) => {
    for (const child of dir.children ?? []) {
      if (child.is_dir) walk(child, child.name);
      else add(section, child);
    }
  };
  walk(folder, "General");
  return [...sections].map(([name, files]) => ({ name, files }));
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// What the Study tab can list and open: an object with an id and a known kind.
export function asStudySet(v: unknown): StudySet | null {
  if (!isObject(v) || typeof v.id !== "string" || (v.kind !== "quiz" && v.kind !== "flashcards")) return null;
  return v as unknown as StudySet;
}

// The stored document as a map. An array (the default before any set exists)
// reads as an empty map; anything else but an object is not a study map.
export function readStudyMap(value: unknown): StudyMap | null {
  if (Array.isArray(value)) return {};
  return isObject(value) ? value : null;
}

export function recentStudySets(map: StudyMap): StudySet[] {
  const all: StudySet[] = [];
  for (const list of Object.values(map)) {
    for (const item of listOf(list)) {
      const set = asStudySet(item);
      if (set) all.push(set);
    }
  }
  const time = (s: StudySet) => (typeof s.createdAt === "number" ? s.createdAt : 0);
  return all.sort((a, b) => time(b) - time(a));
}

export function addSet(map: StudyMap, set: StudySet): StudyMap {
  return { ...map, [set.classRel]: [set, ...listOf(map[set.classRel])] };
}

export function withScore(map: StudyMap, classKey: string, id: string, score: Score): StudyMap {
  const list = map[classKey];
  if (!Array.isArray(list)) return map;
  return {
    ...map,
    [classKey]: list.map((item) => {
      const set = asStudySet(item);
      return set && set.id === id && set.kind === "quiz" ? { ...set, lastScore: score } : item;
    }),
  };
}

export function withoutSet(map: StudyMap, classKey: string, id: string): StudyMap {
  const list = map[classKey];
  if (!Array.isArray(list)) return map;
  return { ...map, [classKey]: list.filter((item) => asStudySet(item)?.id !== id) };
}

export function setDetails(set: StudySet): string {
  const count = set.kind === "quiz" ? lengthOf(set.questions) + " questions" : lengthOf(set.cards) + " cards";
  const score =
    set.kind === "quiz" && isObject(set.lastScore)
      ? ` · last score ${set.lastScore.correct}/${set.lastScore.total}`
      : "";
  return `${set.className} · ${count}${score}`;
}

function lengthOf(v: unknown): number {
  return Array.isArray(v) ? v.length : 0;
}

// The items of a generated answer; throws the message the tab shows.
export function itemsOfAnswer(kind: StudyKind, answer: string): unknown[] {
  const parsed: unknown = JSON.parse(extractJsonText(answer));
  const items = isObject(parsed) ? parsed[kind === "quiz" ? "questions" : "cards"] : undefined;
  if (!Array.isArray(items) || items.length === 0)
    throw new Error(kind === "quiz" ? "Claude didn't return any questions" : "Claude didn't return any cards");
  return items;
}

// Model output is shown as text only; numbers pass, anything else is absent.
export function textOf(v: unknown): string | null {
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "boolean") return String(v);
  return null;
}

export interface ShownQuestion {
  question: string | null;
  choices: string[];
  explanation: string | null;
  // The index of the right choice, or null when the question cannot be
  // checked (no choices, or an answer that is not one of them).
  correct: number | null;
}

export function showQuestion(v: unknown): ShownQuestion {
  const q = isObject(v) ? v : {};
  const choices = Array.isArray(q.choices) ? q.choices.map((c) => textOf(c) ?? "") : [];
  const i = q.correctIndex;
  const correct = typeof i === "number" && Number.isInteger(i) && i >= 0 && i < choices.length ? i : null;
  return { question: textOf(q.question), choices, explanation: textOf(q.explanation), correct };
}

export function showCard(v: unknown): { front: string | null; back: string | null } {
  const c = isObject(v) ? v : {};
  return { front: textOf(c.front), back: textOf(c.back) };
}
