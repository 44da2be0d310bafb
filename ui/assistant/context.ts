// The context the free AI models get with every message: today's date, the
// whole schedule, and the readable text of the chosen class folders, within a
// character budget and a time budget.
import { CoreApi } from "../lib/coreApi";
import type { WorkspaceEntry } from "../lib/types";
import { formatDate } from "../planner/dates";
import { text as field, isRecord } from "../planner/shapes";
import { base64ToBytes, docxRawText, pdfPagesText, workbookCsv } from "./textReaders";

export type ChatScope = { kind: "all" } | { kind: "class"; cls: WorkspaceEntry } | { kind: "none" };

export const plainTextExtensions: readonly string[] = [
  "txt", "md", "markdown", "csv", "tsv", "json", "log", "py", "js", "ts", "tsx", "jsx", "java", "c", "h",
  "cpp", "hpp", "cs", "go", "rs", "rb", "php", "sql", "html", "xml", "yml", "yaml",
];
export const readableExtensions: readonly string[] = [...plainTextExtensions, "docx", "xlsx", "xls", "pdf", "tldoc"];

export const CLASS_SHARE = 0.25;
export const ALL_SHARE = 0.1;
export const PER_FILE_WAIT_MS = 8000;
export const READING_WINDOW_MS = 20000;
export const LARGEST_FILE_BYTES = 15 * 1024 * 1024;
export const PDF_PAGE_LIMIT = 60;
export const LIST_LIMIT = 200;

const PRIORITY_WORDS = ["syllabus", "schedule", "outline", "assignment", "homework", "hw", "exam"];

function extOf(entry: WorkspaceEntry): string {
  return (entry.ext ?? "").toLowerCase();
}

export function isPriorityFile(entry: WorkspaceEntry): boolean {
  const name = entry.name.toLowerCase();
  return PRIORITY_WORDS.some((w) => name.includes(w));
}

function normaliseCourse(text: unknown): string {
  return typeof text === "string" ? text.toLowerCase().replace(/[^a-z0-9]/g, "") : "";
}

export function courseMatchesClass(course: unknown, className: string): boolean {
  const a = normaliseCourse(course);
  const b = normaliseCourse(className);
  return a.length > 1 && b.length > 1 && (a.includes(b) || b.includes(a));
}

export function flattenFiles(folder: WorkspaceEntry): WorkspaceEntry[] {
  const out: WorkspaceEntry[] = [];
  const walk = (entries: WorkspaceEntry[] | null) => {
    for (const e of entries ?? []) {
      if (e.is_dir) walk(e.children);
      else out.push(e);
    }
  };
  walk(folder.children);
  return out;
}

// ---- reading files ----

// Keyed by path and modification time, so a changed file is read afresh.
export const fileTextCache = new Map<string, Promise<string>>();

function cacheKey(entry: WorkspaceEntry): string {
  return `${entry.rel_path}@${entry.modified ?? 0}`;
}

async function fileBytes(entry: WorkspaceEntry): Promise<ArrayBuffer> {
  return base64ToBytes(await CoreApi.readFileBase64(entry.rel_path));
}

// May fail; readFileText turns failures into the empty text.
export async function extractText(entry: WorkspaceEntry): Promise<string> {
  const ext = extOf(entry);
  if (plainTextExtensions.includes(ext)) return CoreApi.readTextFile(entry.rel_path);
  switch (ext) {
    case "tldoc": {
      const raw = await CoreApi.readTextFile(entry.rel_path);
      return raw.replace(/<[^>]*>/g, " ").replace(/\s+/g, " ");
    }
    case "docx":
      return docxRawText(await fileBytes(entry));
    case "xlsx":
    case "xls": {
      const sheets = await workbookCsv(await fileBytes(entry));
      return sheets.map((s) => `## Sheet: ${s.name}\n${s.csv}`).join("\n");
    }
    case "pdf":
      return pdfPagesText(await fileBytes(entry), PDF_PAGE_LIMIT);
    default:
      return "";
  }
}

// Never fails: the empty text when nothing could be read in time.
export function readFileText(entry: WorkspaceEntry): Promise<string> {
  if (entry.size > LARGEST_FILE_BYTES) return Promise.resolve("");
  const key = cacheKey(entry);
  const hit = fileTextCache.get(key);
  if (hit) return hit;
  const extraction = extractText(entry).then(
    (t) => (typeof t === "string" ? t : ""),
    () => "",
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  const slow = new Promise<string>((resolve) => {
    timer = setTimeout(() => resolve(""), PER_FILE_WAIT_MS);
  });
  const race = Promise.race([extraction, slow]).finally(() => clearTimeout(timer));
  fileTextCache.set(key, race);
  // A file too slow this time is ready for the next message.
  extraction.then((t) => {
    if (t) fileTextCache.set(key, Promise.resolve(t));
  });
  return race;
}

// ---- the context text ----

// The first `count` UTF-16 units, never ending in half a surrogate pair (a
// lone half is no text the core can read).
export function cutText(text: string, count: number): string {
  let cut = text.slice(0, Math.max(0, count));
  const last = cut.charCodeAt(cut.length - 1);
  if (cut.length < text.length && last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}

async function readList(name: string): Promise<Record<string, unknown>[]> {
  try {
    const value = await CoreApi.readData<unknown>(name);
    return Array.isArray(value) ? value.filter(isRecord) : [];
  } catch {
    return [];
  }
}

function byText<T>(key: (x: T) => string) {
  return (a: T, b: T) => {
    const x = key(a);
    const y = key(b);
    return x < y ? -1 : x > y ? 1 : 0;
  };
}

export async function buildAssistantContext(
  scope: ChatScope,
  tree: WorkspaceEntry[],
  budget: number,
  onProgress: (status: string) => void = () => {},
): Promise<string> {
  // The local date, as the planner shows it: the UTC date is already
  // tomorrow in the evening west of Greenwich.
  const today = formatDate(new Date());
  const parts: string[] = [`Today's date: ${today}`];

  const [events, todos] = await Promise.all([readList("calendar"), readList("todos")]);

  const className = scope.kind === "class" ? scope.cls.name : null;
  const star = (course: unknown) => (className !== null && courseMatchesClass(course, className) ? " ★" : "");

  parts.push("\n# SCHEDULE — the authoritative source for what is due");
  parts.push(
    "Every calendar event and to-do the student has, across all classes." +
      (className !== null ? ` Items marked ★ belong to ${className}.` : ""),
  );

  const shownEvents = [...events].sort(byText((e) => field(e.date))).slice(0, LIST_LIMIT);
  parts.push("\n## Calendar events");
  if (shownEvents.length === 0) parts.push("(none)");
  for (const e of shownEvents) {
    const date = field(e.date);
    const course = field(e.course);
    const notes = field(e.notes);
    parts.push(
      `- ${date}${date < today ? " (past)" : ""} [${field(e.type) || "event"}]` +
        (course ? ` ${course}:` : "") +
        ` ${field(e.title)}` +
        (notes ? ` — ${notes}` : "") +
        star(e.course),
    );
  }

  const open = todos.filter((t) => t.done !== true).sort(byText((t) => field(t.dueDate) || "9999"));
  parts.push("\n## To-do list (not yet done)");
  if (open.length === 0) parts.push("(nothing outstanding)");
  for (const t of open.slice(0, LIST_LIMIT)) {
    const due = field(t.dueDate);
    const course = field(t.course);
    parts.push(
      `- ${field(t.text)}` +
        (due ? ` (due ${due}${due < today ? ", OVERDUE" : ""})` : " (no due date)") +
        (course ? ` — ${course}` : "") +
        star(t.course),
    );
  }
  const done = todos.length - todos.filter((t) => t.done !== true).length;
  if (done > 0) parts.push(`(${done} completed to-do${done === 1 ? "" : "s"} not shown)`);

  // The chosen class as the tree shows it now, so files added since it was
  // picked are read too.
  const chosen = scope.kind === "class" ? (tree.find((e) => e.is_dir && e.rel_path === scope.cls.rel_path) ?? scope.cls) : null;
  const folders = scope.kind === "all" ? tree.filter((e) => e.is_dir) : chosen ? [chosen] : [];
  const cap = Math.floor(budget * (scope.kind === "class" ? CLASS_SHARE : ALL_SHARE));
  let remaining = budget;
  const deadline = Date.now() + READING_WINDOW_MS;

  for (const folder of folders) {
    parts.push(`\n# Class: ${folder.name}`);
    const files = flattenFiles(folder);
    if (files.length === 0) {
      parts.push("(no files in this class folder)");
      continue;
    }
    const readable = files.filter((f) => readableExtensions.includes(extOf(f)));
    const others = files.filter((f) => !readableExtensions.includes(extOf(f)));
    readable.sort((a, b) => {
      const pa = isPriorityFile(a) ? 0 : 1;
      const pb = isPriorityFile(b) ? 0 : 1;
      if (pa !== pb) return pa - pb;
      return (b.modified ?? 0) - (a.modified ?? 0);
    });
    for (const file of readable) {
      if (remaining <= 0 || Date.now() > deadline) {
        const why = remaining <= 0 ? "context is full" : "ran out of time reading files";
        parts.push(`- ${file.rel_path} (not included — ${why})`);
        continue;
      }
      onProgress(`Reading ${file.name}…`);
      const body = (await readFileText(file)).replace(/\n{3,}/g, "\n\n").trim();
      if (!body) {
        parts.push(`- ${file.rel_path} (couldn't read text from this file)`);
        continue;
      }
      const take = cutText(body, Math.min(cap, remaining));
      remaining -= take.length;
      parts.push(`\n## File: ${file.rel_path}\n${take}` + (take.length < body.length ? "\n[…truncated]" : ""));
    }
    if (others.length > 0) {
      parts.push(`\nOther files (not readable as text): ${others.map((f) => f.rel_path).join(", ")}`);
    }
  }

  return parts.join("\n");
}
