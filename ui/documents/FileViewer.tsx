// Shows a workspace file inside the Documents tab: pages, pictures, sound
// and video, Word files, workbooks, tables, Markdown, code and text, with
// editing for text files.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Button } from "../kit";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { IconExternal, IconFile, IconMusic, IconPencil } from "../lib/icons";
import { openPath } from "../lib/open";
import { assetUrl, joinWorkspacePath, mediaUrl } from "../lib/paths";
import { readWorkspaceBytes, streamWorkspaceFile } from "../lib/readers/bytes";
import { hasBuiltInPdfViewer } from "../lib/readers/pdf";
import { TooLargeToPreview, tooLargeToPreview } from "../lib/readers/previewLimits";
import { PdfPages } from "./PdfPages";
import type { Sheet } from "../lib/readers/sheetPack";
import type { OpenFileProps } from "./editorSlots";
import { FileBar } from "./FileBar";
import { FileGlyphIcon } from "./icons";
import { SheetTable } from "./SheetTable";
import { highlightLanguage } from "./model";
import { escapeHtml, isBigPdf, isTextKind, lineCount, notePicturePath, parseDelimited, viewKind } from "./viewerModel";
import "./viewer.css";

type SaveState = "idle" | "saving" | "saved";

// "pages": drawn by the app's PDF reader; "frame": the web view's own viewer.
type PdfMode = "pages" | "frame";

async function highlighted(text: string, ext: string): Promise<string> {
  const { default: hljs } = await import("highlight.js/lib/common");
  await import("highlight.js/styles/github.css");
  const lang = highlightLanguage(ext);
  try {
    if (lang && hljs.getLanguage(lang)) return hljs.highlight(text, { language: lang, ignoreIllegals: true }).value;
    return hljs.highlightAuto(text).value;
  } catch {
    return escapeHtml(text);
  }
}

// The note's own pictures show through the asset route (which applies the
// workspace's checks again); remote ones are not loaded.
async function renderedMarkdown(text: string, workspaceDir: string, relPath: string): Promise<string> {
  const [{ marked }, { sanitizeHtml }] = await Promise.all([import("marked"), import("../lib/readers/sanitize")]);
  return sanitizeHtml(marked.parse(text, { async: false, gfm: true }) as string, (src) => {
    const rel = notePicturePath(src, relPath);
    return rel === null ? null : assetUrl(joinWorkspacePath(workspaceDir, rel));
  });
}

// A new note is saved this long after the last key.
const AUTOSAVE_MS = 600;

export function FileViewer({ entry, workspaceDir, onBack, isNew, at }: OpenFileProps) {
  const ext = (entry.ext ?? "").toLowerCase();
  const kind = viewKind(ext);
  const abs = joinWorkspacePath(workspaceDir, entry.rel_path);
  const [error, setError] = useState<string | null>(null);
  const [tooLarge, setTooLarge] = useState(false);
  const [wordHtml, setWordHtml] = useState<string | null>(null);
  const [sheets, setSheets] = useState<Sheet[] | null>(null);
  const [sheet, setSheet] = useState(0);
  const [text, setText] = useState<string | null>(null);
  const [mdMode, setMdMode] = useState<"rendered" | "raw">("rendered");
  const hasFrameViewer = kind === "page" && ext === "pdf" && hasBuiltInPdfViewer();
  // Opened at a page (a search result): the app's own reader, which can show it.
  const [pdfMode, setPdfMode] = useState<PdfMode>(() =>
    hasFrameViewer && !isBigPdf(entry) && !at ? "frame" : "pages",
  );
  const [editing, setEditing] = useState(false);
  const [edited, setEdited] = useState("");
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const [saveError, setSaveError] = useState<string | null>(null);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // A note just made from the New menu opens in the editor and saves itself
  // as it is typed: there is nothing to read yet, and nothing to lose.
  const autosave = isNew === true && kind === "markdown";
  const started = useRef(false);
  useEffect(() => {
    if (!autosave || started.current || text === null) return;
    started.current = true;
    setEdited(text);
    setEditing(true);
  }, [autosave, text]);
  useEffect(() => {
    if (!autosave || !editing || text === null || edited === text) return;
    const t = setTimeout(() => {
      CoreApi.writeTextFile(entry.rel_path, edited)
        .then(() => {
          setText(edited);
          setSaveError(null);
        })
        .catch((e) => setSaveError(errorText(e)));
    }, AUTOSAVE_MS);
    return () => clearTimeout(t);
  }, [autosave, editing, edited, text, entry.rel_path]);
  // Keys typed just before Back are written too.
  const unsaved = useRef<string | null>(null);
  unsaved.current = autosave && editing && text !== null && edited !== text ? edited : null;
  useEffect(
    () => () => {
      if (unsaved.current !== null) void CoreApi.writeTextFile(entry.rel_path, unsaved.current).catch(() => {});
    },
    [entry.rel_path],
  );

  useEffect(() => {
    let live = true;
    const fail = (e: unknown) => {
      if (!live) return;
      if (e instanceof TooLargeToPreview) setTooLarge(true);
      else setError(errorText(e));
    };
    if (kind === "word") {
      readWorkspaceBytes(workspaceDir, entry.rel_path)
        .then(async (bytes) => {
          const { docxToHtml } = await import("../lib/readers/docx");
          const html = await docxToHtml(bytes);
          if (live) setWordHtml(html);
        })
        .catch(fail);
    } else if (kind === "spreadsheet") {
      streamWorkspaceFile(workspaceDir, entry.rel_path)
        .then(async (body) => {
          const { readWorkbook } = await import("../lib/readers/workbook");
          const read = await readWorkbook(body);
          if (live) setSheets(read);
        })
        .catch(fail);
    } else if (isTextKind(kind)) {
      CoreApi.readTextFile(entry.rel_path)
        .then((t) => {
          if (!live) return;
          if (tooLargeToPreview(t)) setTooLarge(true);
          else setText(t);
        })
        .catch(fail);
    }
    return () => {
      live = false;
      clearTimeout(savedTimer.current);
    };
  }, [entry.rel_path, kind, workspaceDir]);

  const save = useCallback(async () => {
    if (saveState === "saving") return;
    setSaveState("saving");
    setSaveError(null);
    try {
      await CoreApi.writeTextFile(entry.rel_path, edited);
      setText(edited);
      setEditing(false);
      setSaveState("saved");
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaveState("idle"), 1600);
    } catch (e) {
      // The typing stays on screen; the file on disk is unchanged.
      setSaveState("idle");
      setSaveError(errorText(e));
    }
  }, [edited, entry.rel_path, saveState]);

  const textActions =
    text !== null && error === null && isTextKind(kind) ? (
      editing ? (
        <>
          <Button
            onClick={() => {
              setEditing(false);
              setSaveError(null);
            }}
          >
            Cancel
          </Button>
          <Button variant="primary" disabled={saveState === "saving"} onClick={() => void save()}>
            {saveState === "saving" ? "Saving…" : "Save"}
          </Button>
        </>
      ) : (
        <>
          {kind === "markdown" && (
            <span className="docs-switch" role="group" aria-label="Markdown view">
              <button type="button" aria-pressed={mdMode === "rendered"} onClick={() => setMdMode("rendered")}>
                Rendered
              </button>
              <button type="button" aria-pressed={mdMode === "raw"} onClick={() => setMdMode("raw")}>
                Raw
              </button>
            </span>
          )}
          {saveState === "saved" && <span className="docs-saved">Saved ✓</span>}
          <Button
            icon={<IconPencil size={15} />}
            onClick={() => {
              setEdited(text);
              setSaveError(null);
              setEditing(true);
            }}
          >
            Edit
          </Button>
        </>
      )
    ) : null;

  return (
    <div className="docs-panel docs-viewer" data-view={error ? "error" : tooLarge ? "too-large" : kind}>
      <FileBar name={entry.name} ext={entry.ext} onBack={onBack}>
        {textActions}
        {hasFrameViewer && isBigPdf(entry) && (
          <span className="docs-switch" role="group" aria-label="PDF view">
            <button type="button" aria-pressed={pdfMode === "pages"} onClick={() => setPdfMode("pages")}>
              Pages
            </button>
            <button type="button" aria-pressed={pdfMode === "frame"} onClick={() => setPdfMode("frame")}>
              Full viewer
            </button>
          </span>
        )}
        <Button icon={<IconExternal size={15} />} title="Open in the default app" onClick={() => openPath(abs)}>
          Open externally
        </Button>
      </FileBar>
      <div className="docs-body">
        {tooLarge ? (
          <div className="docs-center docs-note">
            <IconFile size={48} />
            <p>This file is too large to preview.</p>
            <Button variant="primary" onClick={() => openPath(abs)}>
              Open externally
            </Button>
          </div>
        ) : (
          <Body
            kind={kind}
            workspaceDir={workspaceDir}
            relPath={entry.rel_path}
            ext={ext}
            name={entry.name}
            abs={abs}
            pdfMode={pdfMode}
            at={at ?? null}
            error={error}
            wordHtml={wordHtml}
            sheets={sheets}
            sheet={sheet}
            setSheet={setSheet}
            text={text}
            mdMode={mdMode}
            editing={editing}
            edited={edited}
            setEdited={setEdited}
            save={save}
            saveError={saveError}
          />
        )}
      </div>
    </div>
  );
}

interface BodyProps {
  kind: ReturnType<typeof viewKind>;
  workspaceDir: string;
  relPath: string;
  ext: string;
  name: string;
  abs: string;
  pdfMode: PdfMode;
  at: number | null;
  error: string | null;
  wordHtml: string | null;
  sheets: Sheet[] | null;
  sheet: number;
  setSheet: (i: number) => void;
  text: string | null;
  mdMode: "rendered" | "raw";
  editing: boolean;
  edited: string;
  setEdited: (t: string) => void;
  save: () => Promise<void>;
  saveError: string | null;
}

function Body(p: BodyProps) {
  if (p.error !== null) return <p className="docs-error" role="alert">Couldn't open this file: {p.error}</p>;
  switch (p.kind) {
    case "page":
      if (p.ext === "pdf" && p.pdfMode === "pages") return <PdfPages url={assetUrl(p.abs)} name={p.name} at={p.at} />;
      return p.ext === "pdf" ? (
        <iframe className="docs-frame" src={assetUrl(p.abs)} title={p.name} />
      ) : (
        // No allow-scripts: a workspace page runs nothing and cannot reach the bridge.
        <iframe className="docs-frame" src={assetUrl(p.abs)} title={p.name} sandbox="" />
      );
    case "image":
      return (
        <div className="docs-center">
          <img className="docs-image" src={assetUrl(p.abs)} alt={p.name} />
        </div>
      );
    case "audio":
      return (
        <div className="docs-center">
          <div className="docs-audio">
            <IconMusic size={56} />
            <p>{p.name}</p>
            <audio controls src={mediaUrl(p.abs)} />
          </div>
        </div>
      );
    case "video":
      return (
        <div className="docs-center">
          <video className="docs-video" controls src={mediaUrl(p.abs)} />
        </div>
      );
    case "videoUnplayable":
      return (
        <div className="docs-center docs-note">
          <FileGlyphIcon glyph="video" size={48} />
          <p>{p.ext.toUpperCase()} video can't preview here — the format isn't supported by the app's player.</p>
          <Button variant="primary" onClick={() => openPath(p.abs)}>
            Open in your video player
          </Button>
        </div>
      );
    case "word":
      return p.wordHtml === null ? (
        <p className="docs-wait">Converting document…</p>
      ) : (
        <article className="docs-doc" dangerouslySetInnerHTML={{ __html: p.wordHtml }} />
      );
    case "spreadsheet":
      return p.sheets === null ? (
        <p className="docs-wait">Reading spreadsheet…</p>
      ) : (
        <div className="docs-sheets">
          <div className="docs-sheet-tabs" role="tablist" aria-label="Sheets">
            {p.sheets.map((s, i) => (
              <button
                key={i}
                type="button"
                role="tab"
                aria-selected={i === p.sheet}
                className={i === p.sheet ? "is-current" : ""}
                onClick={() => p.setSheet(i)}
              >
                {s.name}
              </button>
            ))}
          </div>
          {p.sheets[p.sheet] && <SheetTable sheet={p.sheets[p.sheet]} />}
        </div>
      );
    case "table":
    case "markdown":
    case "code":
      return <TextBody {...p} />;
    default:
      return (
        <div className="docs-center docs-note">
          <IconFile size={48} />
          <p>
            No in-app preview for {p.ext ? <b>.{p.ext}</b> : <b>this file</b>} yet.
          </p>
          <Button variant="primary" onClick={() => openPath(p.abs)}>
            Open in the default app
          </Button>
        </div>
      );
  }
}

function TextBody(p: BodyProps) {
  if (p.editing) {
    return (
      <div className="docs-editing">
        {p.saveError !== null && (
          <p className="docs-error docs-save-error" role="alert">
            Couldn't save: {p.saveError}
          </p>
        )}
        <textarea
          className="docs-textarea"
          autoFocus
          aria-label={`Edit ${p.name}`}
          value={p.edited}
          spellCheck={p.kind === "markdown"}
          onChange={(e) => p.setEdited(e.target.value)}
          onKeyDown={(e) => {
            if ((e.ctrlKey || e.metaKey) && (e.key === "s" || e.key === "S")) {
              e.preventDefault();
              void p.save();
            }
          }}
        />
      </div>
    );
  }
  if (p.text === null) return <p className="docs-wait">Loading…</p>;
  if (p.kind === "table") return <DelimitedTable text={p.text} sep={p.ext === "tsv" ? "\t" : ","} />;
  if (p.kind === "markdown")
    return p.mdMode === "raw" ? <pre className="docs-raw">{p.text}</pre> : <MarkdownView text={p.text} workspaceDir={p.workspaceDir} relPath={p.relPath} />;
  return <CodeView text={p.text} ext={p.ext} />;
}

function DelimitedTable({ text, sep }: { text: string; sep: "," | "\t" }) {
  const rows = useMemo(() => parseDelimited(text, sep), [text, sep]);
  if (rows.length === 0) return <p className="docs-wait">This table is empty.</p>;
  const [head, ...body] = rows;
  return (
    <div className="docs-table-wrap">
      <table>
        <thead>
          <tr>
            {head.map((c, i) => (
              <th key={i}>{c}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {body.map((r, i) => (
            <tr key={i}>
              {r.map((c, j) => (
                <td key={j}>{c}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function MarkdownView({ text, workspaceDir, relPath }: { text: string; workspaceDir: string; relPath: string }) {
  const [html, setHtml] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    renderedMarkdown(text, workspaceDir, relPath)
      .then((h) => live && setHtml(h))
      .catch((e) => live && setHtml(`<p>${escapeHtml(errorText(e))}</p>`));
    return () => {
      live = false;
    };
  }, [text, workspaceDir, relPath]);
  if (html === null) return <p className="docs-wait">Loading…</p>;
  return <article className="docs-doc docs-markdown" dangerouslySetInnerHTML={{ __html: html }} />;
}

function CodeView({ text, ext }: { text: string; ext: string }) {
  const [html, setHtml] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    highlighted(text, ext)
      .then((h) => live && setHtml(h))
      .catch(() => live && setHtml(escapeHtml(text)));
    return () => {
      live = false;
    };
  }, [text, ext]);
  const lines = useMemo(() => {
    const n = lineCount(text);
    let s = "";
    for (let i = 1; i <= n; i++) s += i + "\n";
    return s;
  }, [text]);
  return (
    <div className="docs-code">
      <pre className="docs-gutter" aria-hidden="true">
        {lines}
      </pre>
      <pre className="docs-code-text hljs">
        {html === null ? <code>{text}</code> : <code dangerouslySetInnerHTML={{ __html: html }} />}
      </pre>
    </div>
  );
}
