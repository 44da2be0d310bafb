// Study sets written by the student's free AI models: the chosen files' text
// (read as the chat assistant reads them) goes with one chat request whose
// instructions ask for the stored JSON shapes; the reply is checked before
// anything is stored, and asked for once more when it cannot be used.
import { listen, type Unlisten } from "../lib/bridge";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import type { WorkspaceEntry } from "../lib/types";
import { newRequestId, waitStatus, type ChunkEvent, type FallbackEvent, type WaitEvent } from "../assistant/chatModel";
import { cutText, extractText, flattenFiles, LARGEST_FILE_BYTES, readFileText } from "../assistant/context";
import { providerGuides, type ProviderId } from "../assistant/providerGuides";
import { extractJsonText, showCard, showQuestion, type Flashcard, type QuizQuestion, type StudyKind } from "./studyModel";

// No set holds more than this many questions or cards.
export const STUDY_ITEM_LIMIT = 50;
// One file may take at most this share of the material.
export const FILE_SHARE = 0.5;
// A broken reply quoted back to the model is cut to this length.
const QUOTED_REPLY_CHARS = 6000;
const TRUNCATED = "\n[…truncated]";

// The chat gives up on a file after a few seconds; a set is made from the
// files the student picked, so a slow first read (a PDF while its reader
// loads) is waited for longer.
const STUDY_FILE_WAIT_MS = 30000;

async function studyFileText(entry: WorkspaceEntry): Promise<string> {
  if (entry.size > LARGEST_FILE_BYTES) return "";
  const quick = await readFileText(entry);
  if (quick) return quick;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const slow = new Promise<string>((resolve) => {
    timer = setTimeout(() => resolve(""), STUDY_FILE_WAIT_MS);
  });
  const full = extractText(entry).then(
    (t) => (typeof t === "string" ? t : ""),
    () => "",
  );
  return Promise.race([full, slow]).finally(() => clearTimeout(timer));
}

export interface MaterialBudget {
  total: number;
  perFile: number;
}

// The material must reach every provider that may answer whole: the core cuts
// the context to each provider's own limit, so the smallest one counts.
export function materialBudget(order: readonly ProviderId[]): MaterialBudget {
  if (order.length === 0) return { total: 0, perFile: 0 };
  const total = Math.min(...order.map((id) => providerGuides[id].budgetChars));
  return { total, perFile: Math.floor(total * FILE_SHARE) };
}

export interface Material {
  text: string;
  // Files of which only the beginning went in.
  cut: string[];
  // Files with no readable text (or gone from the folder).
  unread: string[];
  // Files left out because the material was already full.
  left: string[];
}

// The chosen files' text, in the chosen order, each under its own heading;
// the whole text, headings included, stays within `budget.total`.
export async function buildStudyMaterial(
  folder: WorkspaceEntry,
  paths: readonly string[],
  budget: MaterialBudget,
  onProgress: (status: string) => void = () => {},
): Promise<Material> {
  const files = new Map(flattenFiles(folder).map((f) => [f.rel_path, f]));
  const parts: string[] = [];
  const out: Material = { text: "", cut: [], unread: [], left: [] };
  let remaining = budget.total;
  for (const path of paths) {
    const entry = files.get(path);
    if (!entry) {
      out.unread.push(path);
      continue;
    }
    const heading = (parts.length ? "\n\n" : "") + `## File: ${path}\n`;
    // Room for the text once the heading and a possible cut mark are paid for.
    const room = Math.min(budget.perFile, remaining - heading.length - TRUNCATED.length);
    if (room <= 0) {
      out.left.push(path);
      continue;
    }
    onProgress(`Reading ${entry.name}…`);
    const body = (await studyFileText(entry)).replace(/\n{3,}/g, "\n\n").trim();
    if (!body) {
      out.unread.push(path);
      continue;
    }
    const take = cutText(body, room);
    const part = heading + take + (take.length < body.length ? TRUNCATED : "");
    if (take.length < body.length) out.cut.push(path);
    parts.push(part);
    remaining -= part.length;
  }
  out.text = parts.join("");
  return out;
}

const names = (paths: string[]) => paths.map((p) => p.split("/").pop()).join(", ");

// What the student is told about the material before the answer arrives.
export function materialNotes(m: Material, budget: MaterialBudget): string[] {
  const notes: string[] = [];
  const n = (x: number) => x.toLocaleString("en-US");
  if (m.cut.length)
    notes.push(`Only the beginning of ${names(m.cut)} was used (at most ${n(budget.perFile)} characters a file).`);
  if (m.left.length) notes.push(`Left out, the material was full (${n(budget.total)} characters): ${names(m.left)}.`);
  if (m.unread.length) notes.push(`No text could be read from ${names(m.unread)}.`);
  return notes;
}

const SHAPES: Record<StudyKind, string> = {
  quiz: '{"questions":[{"question":"...","choices":["...","...","...","..."],"correctIndex":0,"explanation":"..."}]}',
  flashcards: '{"cards":[{"front":"...","back":"..."}]}',
};

// The instructions that take the assistant's place for a study request.
export function studyInstructions(kind: StudyKind): string {
  const quiz = kind === "quiz";
  return [
    "You write study material for a student from their own class files. The files' text follows under \"Tallyleaf context\"; base the material only on it.",
    "Produce " + (quiz ? "8-10 questions" : "12-16 cards") + ".",
    quiz
      ? "Each question needs exactly 4 plausible choices, one correctIndex (0 to 3, the position of the right choice), and a one-sentence explanation of why the correct answer is right."
      : "Each flashcard has a short front (term/question) and a clear back (answer/definition).",
    "Respond with ONLY raw JSON matching this exact shape, no prose, no markdown fence:",
    SHAPES[kind],
  ].join("\n\n");
}

// The student's side of the request.
export function studyRequest(o: { className: string; kind: StudyKind; comments: string }): string {
  const what = o.kind === "quiz" ? "a multiple-choice quiz" : "a deck of flashcards";
  const comments = o.comments.trim();
  return (
    `Make ${what} for my class "${o.className}" from the files in the context.` +
    (comments ? "\n\nAdditional instructions from the student: " + comments : "")
  );
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// A question the quiz player can check: text, at least two non-empty
// choices, and a correctIndex that points at one of them.
function usableQuestion(v: unknown): QuizQuestion | null {
  const q = showQuestion(v);
  if (!q.question?.trim() || q.choices.length < 2 || q.choices.some((c) => !c.trim()) || q.correct === null) return null;
  return { question: q.question, choices: q.choices, correctIndex: q.correct, explanation: q.explanation ?? "" };
}

function usableCard(v: unknown): Flashcard | null {
  const c = showCard(v);
  return c.front?.trim() && c.back?.trim() ? { front: c.front, back: c.back } : null;
}

// The usable items of a reply, at most STUDY_ITEM_LIMIT; throws a message
// that says what was wrong, which is also what the retry quotes.
export function studyItemsOfReply(kind: StudyKind, reply: string): QuizQuestion[] | Flashcard[] {
  const member = kind === "quiz" ? "questions" : "cards";
  const text = extractJsonText(reply);
  if (!text) throw new Error("The reply was empty.");
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (e) {
    throw new Error(`The reply was not valid JSON (${errorText(e)}).`);
  }
  const list = isObject(parsed) ? parsed[member] : undefined;
  if (!Array.isArray(list)) throw new Error(`The reply had no "${member}" list.`);
  if (list.length === 0) throw new Error(`The reply's "${member}" list was empty.`);
  const usable = kind === "quiz" ? list.map(usableQuestion) : list.map(usableCard);
  const items = usable.filter((x) => x !== null).slice(0, STUDY_ITEM_LIMIT);
  if (items.length === 0)
    throw new Error(
      kind === "quiz"
        ? `None of the ${list.length} questions could be used: each needs a question, at least two choices and a correctIndex that points at one of them.`
        : `None of the ${list.length} cards could be used: each needs a front and a back.`,
    );
  return items as QuizQuestion[] | Flashcard[];
}

// The follow-up that asks once more, quoting what was wrong.
export function retryRequest(error: string): string {
  return `That reply could not be used: ${error} Reply again with ONLY the raw JSON object in the exact shape asked for, nothing else.`;
}

export class StudyStopped extends Error {
  constructor() {
    super("Stopped.");
  }
}

export interface FreeStudyRun {
  // The usable items and the label of the provider that wrote them.
  done: Promise<{ items: QuizQuestion[] | Flashcard[]; provider: string }>;
  // Cancels the request running now; `done` then fails with StudyStopped.
  stop: () => void;
}

export function runFreeStudy(o: {
  order: ProviderId[];
  kind: StudyKind;
  className: string;
  comments: string;
  material: string;
  onStatus: (status: string) => void;
}): FreeStudyRun {
  let current: string | null = null;
  let stopped = false;
  const stop = () => {
    stopped = true;
    if (current) CoreApi.aiCancel(current).catch(() => {});
  };

  // One request: the reply's text and who wrote it.
  const ask = async (messages: unknown[], again: boolean) => {
    const id = newRequestId();
    current = id;
    let reply = "";
    let provider = "";
    const first = o.order.length ? providerGuides[o.order[0]].name : "your free AI";
    o.onStatus(`Asking ${first}${again ? " again" : ""}…`);
    const subscriptions: Promise<Unlisten>[] = [
      listen<ChunkEvent>("ai-chunk", (e) => {
        if (e?.id !== id) return;
        if (!provider) {
          provider = e.provider;
          o.onStatus(`${e.provider} is writing…`);
        }
        reply += e.delta;
      }),
      listen<WaitEvent>("ai-wait", (e) => {
        if (e?.id === id) o.onStatus(waitStatus(e));
      }),
      listen<FallbackEvent>("ai-fallback", (e) => {
        if (e?.id === id) o.onStatus(`${e.from} didn't work. Asking ${e.to}…`);
      }),
    ];
    try {
      if (stopped) throw new StudyStopped();
      await CoreApi.aiChat(o.order, id, messages, o.material, studyInstructions(o.kind));
    } finally {
      current = null;
      for (const s of subscriptions) void s.then((unlisten) => unlisten());
    }
    // A cancelled request ends without an error.
    if (stopped) throw new StudyStopped();
    return { reply, provider };
  };

  const done = (async () => {
    const request = { role: "user", content: studyRequest(o) };
    const first = await ask([request], false);
    try {
      return { items: studyItemsOfReply(o.kind, first.reply), provider: first.provider };
    } catch (e) {
      const error = errorText(e);
      const quoted = cutText(first.reply, QUOTED_REPLY_CHARS);
      const second = await ask(
        [request, { role: "assistant", content: quoted || "(empty)" }, { role: "user", content: retryRequest(error) }],
        true,
      );
      try {
        return { items: studyItemsOfReply(o.kind, second.reply), provider: second.provider };
      } catch (e2) {
        throw new Error(`The free AI models didn't write a usable set, even when asked twice. ${errorText(e2)}`);
      }
    }
  })();
  return { done, stop };
}
