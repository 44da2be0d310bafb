// How the file viewer treats a file, decided by its extension alone.
import { AUDIO_EXTS, CODE_EXTS, IMAGE_EXTS, PLAIN_TEXT_EXTS, PLAYABLE_VIDEO_EXTS, VIDEO_EXTS } from "./model";

export type ViewKind =
  | "page"
  | "image"
  | "audio"
  | "video"
  | "videoUnplayable"
  | "word"
  | "spreadsheet"
  | "table"
  | "markdown"
  | "code"
  | "none";

export function viewKind(ext: string | null | undefined): ViewKind {
  const e = (ext ?? "").toLowerCase();
  if (e === "pdf" || e === "html" || e === "htm") return "page";
  if (IMAGE_EXTS.includes(e)) return "image";
  if (AUDIO_EXTS.includes(e)) return "audio";
  if (VIDEO_EXTS.includes(e)) return PLAYABLE_VIDEO_EXTS.includes(e) ? "video" : "videoUnplayable";
  if (e === "docx") return "word";
  if (e === "xlsx" || e === "xls") return "spreadsheet";
  if (e === "csv" || e === "tsv") return "table";
  if (e === "md" || e === "markdown") return "markdown";
  if (PLAIN_TEXT_EXTS.includes(e) || CODE_EXTS.includes(e)) return "code";
  return "none";
}

// The web view's own PDF viewer reads the whole file before it draws a page,
// about a second per 20 MB here. From this size on, a PDF opens as pages the
// app draws from the parts they need, with the full viewer one click away.
export const PDF_PAGES_FROM = 8 << 20;

export function isBigPdf(entry: { ext?: string | null; size: number; is_dir?: boolean }): boolean {
  return !entry.is_dir && (entry.ext ?? "").toLowerCase() === "pdf" && entry.size >= PDF_PAGES_FROM;
}

export function isTextKind(k: ViewKind): boolean {
  return k === "table" || k === "markdown" || k === "code";
}

// Rows of a comma- or tab-separated text. Quotes as in RFC 4180: a quoted
// field may hold the separator, doubled quotes and line breaks. Line ends
// are LF or CRLF; empty lines are dropped; a leading byte-order mark is
// not part of the first cell.
export function parseDelimited(text: string, sep: "," | "\t"): string[][] {
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  const rows: string[][] = [];
  let row: string[] = [];
  let field = "";
  let quoted = false;
  // Whether the current line has anything in it (an empty line is dropped).
  let lineHasContent = false;
  const endLine = () => {
    if (lineHasContent) {
      row.push(field);
      rows.push(row);
    }
    row = [];
    field = "";
    lineHasContent = false;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else quoted = false;
      } else field += ch;
      continue;
    }
    if (ch === '"' && field === "") {
      quoted = true;
      lineHasContent = true;
    } else if (ch === sep) {
      row.push(field);
      field = "";
      lineHasContent = true;
    } else if (ch === "\n") {
      endLine();
    } else if (ch === "\r" && text[i + 1] === "\n") {
      // dropped; the LF ends the line
    } else {
      field += ch;
      lineHasContent = true;
    }
  }
  endLine();
  return rows;
}

// Line numbers for the gutter: one per line-feed-separated line.
export function lineCount(text: string): number {
  let n = 1;
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) === 10) n++;
  return n;
}

export function escapeHtml(s: string): string {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

// Where a picture of a Markdown note lives: a relative address resolved
// against the note's folder, as a workspace-relative path. Anything else
// (a scheme, an absolute path, a way out of the workspace) answers null.
export function notePicturePath(src: string, noteRelPath: string): string | null {
  if (src === "" || /^[a-z][a-z0-9+.-]*:/i.test(src) || src.startsWith("/") || src.startsWith("\\")) return null;
  const path = src.split(/[?#]/)[0];
  const parts = noteRelPath.split("/").slice(0, -1);
  for (const raw of path.split("/")) {
    let seg: string;
    try {
      seg = decodeURIComponent(raw);
    } catch {
      return null;
    }
    if (seg.includes("/") || seg.includes("\\") || seg.includes("\0")) return null;
    if (seg === "" || seg === ".") continue;
    if (seg === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else parts.push(seg);
  }
  return parts.length > 0 ? parts.join("/") : null;
}
