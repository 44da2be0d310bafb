// What the Documents tab derives from the workspace tree: icons and types,
// counts, names for new files, and the folder path after a re-listing.
import type { WorkspaceEntry } from "../lib/types";

// Colour names: the window's variables with their defaults.
export const COLOURS = {
  quiz: "var(--quiz, #2f5fc4)",
  class: "var(--class, #148a72)",
  other: "var(--other, #5340a6)",
  assignment: "var(--assignment, #d9601f)",
  exam: "var(--exam, #bc2016)",
  accent: "var(--accent, #131210)",
  faint: "var(--text-faint, #86816f)",
} as const;

export type FolderGlyph =
  | "archive"
  | "cube"
  | "sigma"
  | "lineChart"
  | "openBook"
  | "briefcase"
  | "mortarboard"
  | "helix"
  | "flask"
  | "atom"
  | "code"
  | "brain"
  | "newspaper"
  | "palette"
  | "music"
  | "scale"
  | "people"
  | "globe"
  | "folder";

const COURSE_ICONS: Array<[string[], FolderGlyph, string]> = [
  [["MTH", "MAT"], "sigma", COLOURS.quiz],
  [["STA", "STAT"], "lineChart", COLOURS.quiz],
  [["ECO", "ECON"], "lineChart", COLOURS.class],
  [["ENG", "LIT"], "openBook", COLOURS.other],
  [["MGG", "MGT", "BUS", "MKT", "ACC", "FIN"], "briefcase", COLOURS.assignment],
  [["IDS", "GEN"], "mortarboard", COLOURS.accent],
  [["BIO"], "helix", COLOURS.class],
  [["CHM", "CHEM"], "flask", COLOURS.exam],
  [["PHY", "PHYS"], "atom", COLOURS.quiz],
  [["CSC", "CS", "IT"], "code", COLOURS.other],
  [["PSY"], "brain", COLOURS.other],
  [["HIS", "HIST"], "newspaper", COLOURS.assignment],
  [["ART"], "palette", COLOURS.exam],
  [["MUS"], "music", COLOURS.quiz],
  [["PHIL", "PHL", "POL"], "scale", COLOURS.other],
  [["SOC", "COM", "COMM"], "people", COLOURS.class],
  [["SPA", "FRE", "GEO"], "globe", COLOURS.exam],
];

export function folderIconByName(name: string): { glyph: FolderGlyph; colour: string } {
  const trimmed = name.trim();
  const lower = trimmed.toLowerCase();
  if (lower === "resources") return { glyph: "archive", colour: COLOURS.other };
  if (lower === "other" || lower === "misc") return { glyph: "cube", colour: COLOURS.faint };
  const m = /^([A-Za-z]{2,5})[ -]?[0-9]/.exec(trimmed);
  if (m) {
    const letters = m[1].toUpperCase();
    const hit = COURSE_ICONS.find(([codes]) => codes.includes(letters));
    return hit ? { glyph: hit[1], colour: hit[2] } : { glyph: "mortarboard", colour: COLOURS.accent };
  }
  return { glyph: "folder", colour: COLOURS.accent };
}

export const FOLDER_EMOJI = ["📚", "📐", "🧪", "💻", "📊", "🎨", "🎵", "⚖️", "🌍", "🧠", "📝", "🔬", "📽️", "🏛️", "❤️", "⭐", "🔥", "✅", "📁", "🗂️"];

// The emoji stored for a folder, or null.
export function folderEmoji(folderIcons: Record<string, unknown> | undefined, relPath: string): string | null {
  const icon = folderIcons?.[relPath] as { kind?: unknown; value?: unknown } | null | undefined;
  return icon && icon.kind === "emoji" && typeof icon.value === "string" && icon.value !== "" ? icon.value : null;
}

// ---- File types -----------------------------------------------------------

export type FileGlyph = "pdf" | "word" | "table" | "html" | "page" | "doc" | "slides" | "graph" | "image" | "video" | "music" | "code";

export interface FileType {
  glyph: FileGlyph;
  colour: string;
  label: string;
}

const EXACT: Record<string, FileType> = {
  pdf: { glyph: "pdf", colour: COLOURS.exam, label: "PDF" },
  docx: { glyph: "word", colour: COLOURS.quiz, label: "Word" },
  doc: { glyph: "word", colour: COLOURS.quiz, label: "Word" },
  xlsx: { glyph: "table", colour: COLOURS.class, label: "Sheet" },
  xls: { glyph: "table", colour: COLOURS.class, label: "Sheet" },
  csv: { glyph: "table", colour: COLOURS.class, label: "CSV" },
  html: { glyph: "html", colour: COLOURS.other, label: "HTML" },
  htm: { glyph: "html", colour: COLOURS.other, label: "HTML" },
  md: { glyph: "page", colour: COLOURS.accent, label: "Markdown" },
  tldoc: { glyph: "doc", colour: "#4f6fd0", label: "Document" },
  tlslides: { glyph: "slides", colour: "#d9601f", label: "Slideshow" },
  tlgraph: { glyph: "graph", colour: "#148a72", label: "Graph" },
};

export const IMAGE_EXTS = ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "avif", "ico"];
export const VIDEO_EXTS = ["mp4", "webm", "mov", "mkv", "avi", "m4v"];
export const PLAYABLE_VIDEO_EXTS = ["mp4", "webm", "mov", "m4v"];
export const AUDIO_EXTS = ["mp3", "wav", "ogg", "m4a", "flac", "aac"];
export const PLAIN_TEXT_EXTS = ["txt", "log", "csv", "tsv", "env", "gitignore", "conf", "cfg", "properties", "markdown"];

// Extension groups of the highlighter, each highlighted as one language.
const HIGHLIGHT_GROUPS: Array<[string[], string]> = [
  [["js", "jsx", "mjs", "cjs"], "javascript"],
  [["ts", "tsx"], "typescript"],
  [["py"], "python"],
  [["rs"], "rust"],
  [["rb"], "ruby"],
  [["go"], "go"],
  [["java"], "java"],
  [["c", "h"], "c"],
  [["cpp", "hpp"], "cpp"],
  [["cs"], "csharp"],
  [["php"], "php"],
  [["swift"], "swift"],
  [["kt"], "kotlin"],
  [["sh", "bash", "zsh"], "bash"],
  [["json"], "json"],
  [["yml", "yaml"], "yaml"],
  [["toml", "ini"], "ini"],
  [["xml", "html"], "xml"],
  [["css"], "css"],
  [["scss"], "scss"],
  [["sql"], "sql"],
  [["md"], "markdown"],
];

export function highlightLanguage(ext: string): string | null {
  return HIGHLIGHT_GROUPS.find(([exts]) => exts.includes(ext))?.[1] ?? null;
}

export const CODE_EXTS = HIGHLIGHT_GROUPS.flatMap(([exts]) => exts);

export function fileType(ext: string | null | undefined): FileType {
  const e = (ext ?? "").toLowerCase();
  if (EXACT[e]) return EXACT[e];
  if (IMAGE_EXTS.includes(e)) return { glyph: "image", colour: COLOURS.accent, label: "Image" };
  if (VIDEO_EXTS.includes(e)) return { glyph: "video", colour: COLOURS.exam, label: "Video" };
  if (AUDIO_EXTS.includes(e)) return { glyph: "music", colour: COLOURS.quiz, label: "Audio" };
  if (CODE_EXTS.includes(e)) return { glyph: "code", colour: COLOURS.other, label: e.toUpperCase() };
  return { glyph: "page", colour: COLOURS.faint, label: e === "" ? "File" : e.toUpperCase() };
}

// ---- Counting ---------------------------------------------------------------

const kids = (e: WorkspaceEntry): WorkspaceEntry[] => (e.is_dir && Array.isArray(e.children) ? e.children : []);

export function directCounts(folder: WorkspaceEntry): { folders: number; files: number } {
  const c = kids(folder);
  const folders = c.filter((e) => e.is_dir).length;
  return { folders, files: c.length - folders };
}

export function directCountText(folder: WorkspaceEntry): string {
  const { folders, files } = directCounts(folder);
  const parts: string[] = [];
  if (folders) parts.push(`${folders} ${folders === 1 ? "folder" : "folders"}`);
  if (files) parts.push(`${files} ${files === 1 ? "file" : "files"}`);
  return parts.length ? parts.join(" · ") : "empty";
}

export function nestedCounts(list: readonly WorkspaceEntry[]): { folders: number; files: number } {
  let folders = 0;
  let files = 0;
  // An explicit stack: deep trees must not overflow the call stack.
  const stack = [...list];
  while (stack.length) {
    const e = stack.pop()!;
    if (e.is_dir) {
      folders++;
      stack.push(...kids(e));
    } else files++;
  }
  return { folders, files };
}

// What a folder holds at any depth; an empty folder holds nothing, as its
// tile says.
export function itemsOf(folder: WorkspaceEntry): number {
  const n = nestedCounts(kids(folder));
  return n.folders + n.files;
}

export function itemsText(n: number): string {
  return n === 0 ? "empty" : n === 1 ? "1 item" : `${n} items`;
}

export interface TypeRow {
  label: string;
  colour: string;
  count: number;
}

export function fileTypeRows(list: readonly WorkspaceEntry[]): TypeRow[] {
  const counts = new Map<string, number>();
  const stack = [...list].reverse();
  while (stack.length) {
    const e = stack.pop()!;
    if (e.is_dir) stack.push(...[...kids(e)].reverse());
    else {
      const key = (e.ext ?? "").toLowerCase() || "other";
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  // Map keeps first appearance; the sort is stable, so ties stay in it.
  const rows = [...counts].map(([ext, count]) => {
    const t = fileType(ext);
    return { label: t.label, colour: t.colour, count };
  });
  rows.sort((a, b) => b.count - a.count);
  if (rows.length <= 6) return rows;
  const rest = rows.slice(5).reduce((s, r) => s + r.count, 0);
  return [...rows.slice(0, 5), { label: "Other", colour: COLOURS.faint, count: rest }];
}

export interface Overview {
  folders: number;
  files: number;
  total: number;
  largest: { name: string; items: number } | null;
  byFolder: Array<{ name: string; items: number }>;
  types: TypeRow[];
}

export function overview(list: readonly WorkspaceEntry[]): Overview {
  const { folders, files } = nestedCounts(list);
  const subfolders = list.filter((e) => e.is_dir).map((e) => ({ name: e.name, items: itemsOf(e) }));
  let largest: Overview["largest"] = null;
  for (const f of subfolders) if (!largest || f.items > largest.items) largest = f;
  const byFolder = [...subfolders].sort((a, b) => b.items - a.items);
  return { folders, files, total: folders + files, largest, byFolder, types: fileTypeRows(list) };
}

// ---- Names and paths -------------------------------------------------------------

// The first free "Base.ext", "Base 2.ext", … among the folder's files.
export function typedFileName(entries: readonly WorkspaceEntry[], base: string, ext: string): string {
  const taken = new Set(entries.filter((e) => !e.is_dir).map((e) => e.name));
  let name = `${base}.${ext}`;
  for (let n = 2; taken.has(name); n++) name = `${base} ${n}.${ext}`;
  return name;
}

// Where a file's name ends and its extension begins: the last dot, unless it
// leads the name (".gitignore" is all name).
export function stemLength(name: string, isDir: boolean): number {
  const dot = name.lastIndexOf(".");
  return isDir || dot <= 0 ? name.length : dot;
}

// A file renamed without an extension keeps the one it had, so it still
// opens in its editor.
export function renamedName(oldName: string, typed: string, isDir: boolean): string {
  const name = typed.trim();
  const stem = stemLength(oldName, isDir);
  if (stem === oldName.length || stemLength(name, false) !== name.length) return name;
  return name + oldName.slice(stem);
}

export function childPath(folderRel: string, name: string): string {
  return folderRel ? `${folderRel}/${name}` : name;
}

// The old path walked through the new tree, stopping at the first folder
// that is gone. The old path itself when it holds the same entries (an
// unchanged tree), so nothing is drawn again.
export function rebuildPath(oldPath: WorkspaceEntry[], tree: readonly WorkspaceEntry[]): WorkspaceEntry[] {
  const out: WorkspaceEntry[] = [];
  let level: readonly WorkspaceEntry[] = tree;
  for (const old of oldPath) {
    const found = level.find((e) => e.is_dir && e.rel_path === old.rel_path);
    if (!found) break;
    out.push(found);
    level = kids(found);
  }
  return out.length === oldPath.length && out.every((e, i) => e === oldPath[i]) ? oldPath : out;
}

export function currentEntries(tree: readonly WorkspaceEntry[], path: readonly WorkspaceEntry[]): WorkspaceEntry[] {
  return path.length ? kids(path[path.length - 1]) : [...tree];
}

export function addedText(count: number): string {
  return `Added ${count} ${count === 1 ? "item" : "items"}`;
}
