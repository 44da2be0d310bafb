// The Documents tab: the workspace as folder and file tiles, one level at a
// time, with the editors and the file viewer opening inside the tab.
import { memo, Suspense, useCallback, useMemo, useEffect, useRef, useState, type AnimationEvent as ReactAnimationEvent, type JSX, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { isEditorExt, newEditorFileText, type EditorExt } from "../editors/formats";
import { Button, Card, Dialog, Field, Menu, MenuButton, Toast, useToast, type MenuEntry } from "../kit";
import { useConfig } from "../lib/config";
import { CoreApi } from "../lib/coreApi";
import { desktopWords } from "../lib/desktopWords";
import { errorText } from "../lib/errorText";
import {
  IconChart,
  IconChevronRight,
  IconExternal,
  IconFile,
  IconFolder,
  IconFolderPlus,
  IconPencil,
  IconPlus,
  IconPresentation,
  IconTextPage,
  IconTrash,
  IconUpload,
} from "../lib/icons";
import { openPath } from "../lib/open";
import { joinWorkspacePath } from "../lib/paths";
import { Platform } from "../lib/platform";
import type { WorkspaceEntry } from "../lib/types";
import { useCoreEvent } from "../lib/useCoreEvent";
import { ErrorBoundary } from "../shell/ErrorBoundary";
import { onOpenRequest, openSearch, takeOpenRequest } from "../search/searchBus";
import type { PageProps } from "../shell/pageTypes";
import { EDITORS, FileViewer, type OpenFileProps } from "./editorSlots";
import { FileGlyphIcon, FolderGlyphIcon } from "./icons";
import { copiedText, importPaths, type DragEvent } from "./importing";
import { CopyIntoWorkspace, relativeToWorkspace, workspaceFolders } from "./OpenedFiles";
import {
  FOLDER_EMOJI,
  childPath,
  currentEntries,
  directCountText,
  fileType,
  folderEmoji,
  folderIconByName,
  overview,
  rebuildPath,
  itemsText,
  renamedName,
  stemLength,
  typedFileName,
} from "./model";
import { useGridWindow } from "./gridWindow";
import { isBigPdf } from "./viewerModel";
import "../planner/planner.css";
import "./documents.css";

type Prompt = { kind: "newfolder" } | { kind: "newfile" } | { kind: "rename"; entry: WorkspaceEntry };

const TYPED: Array<{ label: string; ext: EditorExt | "md"; base: string; icon: JSX.Element }> = [
  { label: "Document", ext: "tldoc", base: "Document", icon: <IconTextPage size={16} /> },
  { label: "Slideshow", ext: "tlslides", base: "Slideshow", icon: <IconPresentation size={16} /> },
  { label: "Graph", ext: "tlgraph", base: "Graph", icon: <IconChart size={16} /> },
  { label: "Markdown file", ext: "md", base: "Notes", icon: <IconFile size={16} /> },
];

function fileEntry(folderRel: string, name: string): WorkspaceEntry {
  const dot = name.lastIndexOf(".");
  return {
    name,
    rel_path: childPath(folderRel, name),
    is_dir: false,
    ext: dot > 0 ? name.slice(dot + 1).toLowerCase() : "",
    size: 0,
    modified: null,
    children: null,
  };
}

export function DocumentsPage({ active, navigate }: PageProps) {
  const { config, refresh } = useConfig();
  const workspaceDir = config?.workspaceDir ?? "";
  const [tree, setTree] = useState<WorkspaceEntry[]>([]);
  const [path, setPath] = useState<WorkspaceEntry[]>([]);
  const [open, setOpen] = useState<WorkspaceEntry | null>(null);
  // The file the New menu just made, which opens ready for typing.
  const [made, setMade] = useState<string | null>(null);
  // Set when a search result opened the file: its page or slide.
  const [openAt, setOpenAt] = useState<{ at: number | null; seq: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const [ctx, setCtx] = useState<{ entry: WorkspaceEntry; at: { x: number; y: number } } | null>(null);
  const [iconFor, setIconFor] = useState<WorkspaceEntry | null>(null);
  const [prompt, setPrompt] = useState<Prompt | null>(null);
  const toast = useToast(2600);
  const listed = useRef(false);
  const asked = useRef(0);
  const shown = useRef(0);
  // The drop handler runs outside React's render; it needs the folder on
  // display as it is now.
  const pathRef = useRef(path);
  pathRef.current = path;

  const folderRel = path.length ? path[path.length - 1].rel_path : "";
  const entries = useMemo(() => currentEntries(tree, path), [tree, path]);
  const entriesRef = useRef(entries);
  entriesRef.current = entries;
  const scroller = useRef<HTMLDivElement>(null);
  const filesGrid = useRef<HTMLDivElement>(null);

  // Once the grid has settled, the file viewer loads (it is small), and the
  // PDF reader too when a big PDF is in view, so the first file opened does
  // not wait for them.
  const bigPdfShown = active && entries.some(isBigPdf);
  useEffect(() => {
    if (!active) return;
    const t = setTimeout(() => {
      FileViewer.preload().catch(() => {});
      if (bigPdfShown) void import("../lib/readers/pdf").then((m) => m.warmUpPdfReader()).catch(() => {});
    }, 1000);
    return () => clearTimeout(t);
  }, [active, bigPdfShown]);

  const list = useCallback(async () => {
    const mine = ++asked.current;
    try {
      const next = await CoreApi.listFiles();
      // An older listing that answers late must not undo a newer one; one
      // that answers before a newer one is shown at once.
      if (mine < shown.current) return;
      shown.current = mine;
      setTree(next);
      setPath((old) => rebuildPath(old, next));
    } catch (e) {
      console.error("listing the workspace failed:", e);
    }
  }, []);

  useEffect(() => {
    if (active && !listed.current) {
      listed.current = true;
      void list();
    }
  }, [active, list]);

  useCoreEvent("fs-changed", () => {
    listed.current = true;
    void list();
  });

  const runImport = useCallback(
    async (paths: string[], skipped: string[] = []) => {
      const rel = pathRef.current.length ? pathRef.current[pathRef.current.length - 1].rel_path : "";
      const result = await importPaths(rel, paths, skipped);
      toast.show(result.message);
      await list();
    },
    [list, toast.show],
  );

  // Files handed over by the desktop: those in the workspace open at once,
  // the others wait, one at a time, for the copy prompt.
  const [outside, setOutside] = useState<string[]>([]);
  const [copying, setCopying] = useState(false);
  const workspaceRef = useRef(workspaceDir);
  workspaceRef.current = workspaceDir;
  const takeOpened = useCallback(async () => {
    let given: string[];
    try {
      given = await Platform.takeOpenedFiles();
    } catch (e) {
      console.error("taking the files to open failed:", e);
      return;
    }
    if (!Array.isArray(given) || given.length === 0) return;
    navigate("documents");
    const away: string[] = [];
    for (const p of given) {
      const rel = relativeToWorkspace(workspaceRef.current, p);
      if (rel === null) away.push(p);
      else {
        const slash = rel.lastIndexOf("/");
        setOpen(fileEntry(slash < 0 ? "" : rel.slice(0, slash), rel.slice(slash + 1)));
      }
    }
    if (away.length) setOutside((q) => [...q, ...away]);
  }, [navigate]);
  useEffect(() => {
    if (workspaceDir) void takeOpened();
  }, [workspaceDir, takeOpened]);
  useCoreEvent("files-opened", () => void takeOpened());

  const copyOutside = async (relFolder: string) => {
    const source = outside[0];
    setCopying(true);
    try {
      const names = await CoreApi.importPaths(relFolder, [source]);
      await list();
      if (Array.isArray(names) && names.length) setOpen(fileEntry(relFolder, names[0]));
    } catch (e) {
      toast.show(errorText(e));
    } finally {
      setCopying(false);
      setOutside((q) => q.slice(1));
    }
  };

  // A large drop copies for a while on the core's worker; it says how far.
  useCoreEvent<{ bytes?: unknown }>("import-progress", (p) => {
    if (p && typeof p.bytes === "number") toast.show(`Adding… ${copiedText(p.bytes)} copied`);
  });

  useCoreEvent<DragEvent>("window-drag", (ev) => {
    if (!ev || typeof ev !== "object") return;
    if (ev.kind === "enter" || ev.kind === "over") setDragging(true);
    else if (ev.kind === "leave") setDragging(false);
    else if (ev.kind === "drop") {
      setDragging(false);
      void runImport(Array.isArray(ev.paths) ? ev.paths : [], Array.isArray(ev.skipped) ? ev.skipped : []);
    }
  });

  // A tile may hold the entry of an earlier listing; the path takes the
  // current one, with the current children.
  const showFolder = useCallback((entry: WorkspaceEntry) => {
    const fresh = entriesRef.current.find((e) => e.rel_path === entry.rel_path) ?? entry;
    setPath((p) => [...p, fresh]);
  }, []);
  // Tiles are not drawn again when only a file's size or time changed, so
  // the one clicked may hold an older listing's entry.
  const openFile = useCallback((entry: WorkspaceEntry) => {
    setOpenAt(null);
    setOpen(entriesRef.current.find((e) => e.rel_path === entry.rel_path) ?? entry);
  }, []);

  // A search result to open, asked for before this page loaded or since.
  useEffect(() => {
    const take = () => {
      const r = takeOpenRequest();
      if (!r) return;
      const slash = r.relPath.lastIndexOf("/");
      setOpen(fileEntry(slash < 0 ? "" : r.relPath.slice(0, slash), r.relPath.slice(slash + 1)));
      setOpenAt({ at: r.at, seq: r.seq });
    };
    take();
    return onOpenRequest(take);
  }, []);
  const openEntry = (entry: WorkspaceEntry) => (entry.is_dir ? showFolder(entry) : openFile(entry));

  const createTyped = async (t: (typeof TYPED)[number]) => {
    const name = typedFileName(entries, t.base, t.ext);
    const contents = t.ext === "md" ? "# Untitled\n\n" : newEditorFileText(t.ext);
    try {
      await CoreApi.createTextFile(folderRel, name, contents);
      await list();
      const entry = fileEntry(folderRel, name);
      setMade(entry.rel_path);
      setOpenAt(null);
      setOpen(entry);
    } catch (e) {
      toast.show(errorText(e));
    }
  };

  const importByDialog = async () => {
    let chosen: string[] | null;
    try {
      chosen = await Platform.pickFiles("Add files to this folder");
    } catch (e) {
      toast.show(errorText(e));
      return;
    }
    if (chosen && chosen.length) await runImport(chosen);
  };

  const confirmPrompt = async (p: Prompt, name: string) => {
    setPrompt(null);
    try {
      if (p.kind === "newfolder") await CoreApi.createDir(folderRel, name);
      else if (p.kind === "newfile") await CoreApi.createTextFile(folderRel, name);
      else await CoreApi.renameEntry(p.entry.rel_path, renamedName(p.entry.name, name, p.entry.is_dir));
    } catch (e) {
      toast.show(errorText(e));
    }
    await list();
  };

  const trash = async (entry: WorkspaceEntry) => {
    try {
      await CoreApi.trashEntry(entry.rel_path);
      toast.show(`Moved “${entry.name}” to the ${desktopWords().trash}`);
    } catch (e) {
      toast.show(errorText(e));
    }
    await list();
  };

  const back = useCallback(() => {
    setOpen(null);
    setMade(null);
    setOpenAt(null);
    void list();
  }, [list]);

  const newItems: MenuEntry[] = [
    ...TYPED.map((t) => ({ label: t.label, icon: t.icon, onSelect: () => void createTyped(t) })),
    { label: "New folder", icon: <IconFolderPlus size={16} />, onSelect: () => setPrompt({ kind: "newfolder" }) },
    { label: "Text file…", icon: <IconFile size={16} />, onSelect: () => setPrompt({ kind: "newfile" }) },
    { label: "Import files…", icon: <IconUpload size={16} />, onSelect: () => void importByDialog() },
  ];

  const onTileMenu = useCallback((e: ReactMouseEvent, entry: WorkspaceEntry) => {
    e.preventDefault();
    setCtx({ entry, at: { x: e.clientX, y: e.clientY } });
  }, []);

  const ctxItems = (entry: WorkspaceEntry): MenuEntry[] => [
    { label: "Open", onSelect: () => openEntry(entry) },
    { label: "Rename", icon: <IconPencil size={15} />, onSelect: () => setPrompt({ kind: "rename", entry }) },
    ...(entry.is_dir ? [{ label: "Set icon…", onSelect: () => setIconFor(entry) }] : []),
    {
      label: "Open externally",
      icon: <IconExternal size={15} />,
      onSelect: () => openPath(joinWorkspacePath(workspaceDir, entry.rel_path)),
    },
    { label: `Move to ${desktopWords().trash}`, icon: <IconTrash size={15} />, danger: true, onSelect: () => void trash(entry) },
  ];

  const folders = entries.filter((e) => e.is_dir);
  const files = entries.filter((e) => !e.is_dir);
  const win = useGridWindow(scroller, filesGrid, files.length, folderRel);
  const shownFiles = win ? files.slice(win.first, win.last) : files;
  const folderIcons = (config?.folderIcons ?? {}) as Record<string, unknown>;

  return (
    <div className={"pl-page docs-page" + (dragging ? " is-dragging" : "")} data-testid="documents" data-gpu={NO_GPU ? "none" : undefined}>
      {outside.length ? (
        <CopyIntoWorkspace
          key={outside[0]}
          path={outside[0]}
          folders={workspaceFolders(tree)}
          initial={folderRel}
          busy={copying}
          onCancel={() => setOutside((q) => q.slice(1))}
          onCopy={(f) => void copyOutside(f)}
        />
      ) : null}
      {open ? (
        <OpenFile
          key={open.rel_path + (openAt ? "#" + openAt.seq : "")}
          entry={open}
          workspaceDir={workspaceDir}
          onBack={back}
          isNew={open.rel_path === made}
          at={openAt?.at ?? null}
        />
      ) : (
        <>
          <header className="pl-header docs-header">
            <div className="pl-header-text">
              <div className="pl-kicker">
                <IconFolder size={16} />
                <span>Documents</span>
              </div>
              <div className="docs-title-row">
                <h1 className="pl-title">Browse</h1>
                <input
                  className="search-docs-field"
                  type="search"
                  value=""
                  placeholder="Search all files (Ctrl+K)"
                  aria-label="Search all files"
                  onChange={(e) => openSearch(e.target.value)}
                  onKeyDown={(e) => e.key === "Enter" && openSearch("")}
                />
                <span data-tour="doc-actions" className="docs-new">
                  <MenuButton items={newItems} label="New" className="btn btn--primary docs-new-button">
                    <IconPlus size={16} />
                    New
                  </MenuButton>
                </span>
              </div>
            </div>
          </header>

          <nav className="docs-crumbs" aria-label="Folder path">
            <button type="button" className={"docs-crumb" + (path.length === 0 ? " is-current" : "")} onClick={() => setPath([])}>
              Home
            </button>
            {path.map((f, i) => (
              <span key={f.rel_path} className="docs-crumb-step">
                <IconChevronRight size={13} />
                <button
                  type="button"
                  className={"docs-crumb" + (i === path.length - 1 ? " is-current" : "")}
                  onClick={() => setPath(path.slice(0, i + 1))}
                >
                  {f.name}
                </button>
              </span>
            ))}
          </nav>

          <div className="docs-scroll" data-tour="doc-grid" ref={scroller}>
            {entries.length === 0 ? (
              <div className="docs-empty">
                <IconFolder size={56} />
                <p>
                  This folder is empty. Drag files in, or use <b>New</b>.
                </p>
              </div>
            ) : (
              <>
                {folders.length > 0 && (
                  <section aria-label="Folders">
                    <h2 className="docs-section">Folders</h2>
                    <div className="docs-folders">
                      {folders.map((f, i) => (
                        <FolderTile
                          key={f.rel_path}
                          entry={f}
                          index={i}
                          counts={directCountText(f)}
                          emoji={folderEmoji(folderIcons, f.rel_path)}
                          onOpen={showFolder}
                          onMenu={onTileMenu}
                        />
                      ))}
                    </div>
                  </section>
                )}
                {files.length > 0 && (
                  <section aria-label="Files">
                    <h2 className="docs-section">Files</h2>
                    <div
                      className="docs-files"
                      ref={filesGrid}
                      style={win ? { paddingTop: win.before, paddingBottom: win.after } : undefined}
                    >
                      {shownFiles.map((f, k) => (
                        <FileTile
                          key={f.rel_path}
                          entry={f}
                          index={(win?.first ?? 0) + k}
                          settled={win?.moved}
                          onOpen={openFile}
                          onMenu={onTileMenu}
                        />
                      ))}
                    </div>
                  </section>
                )}
                <OverviewSection entries={entries} />
              </>
            )}
          </div>

          {dragging && (
            <div className="docs-drop" aria-hidden="true">
              <p>
                Drop to add to <b>{path.length ? path[path.length - 1].name : "Home"}</b>
              </p>
            </div>
          )}
        </>
      )}

      {ctx && <Menu items={ctxItems(ctx.entry)} at={ctx.at} label={ctx.entry.name} onClose={() => setCtx(null)} />}
      {prompt && <NamePrompt prompt={prompt} onCancel={() => setPrompt(null)} onConfirm={(name) => void confirmPrompt(prompt, name)} />}
      {iconFor && (
        <IconPicker
          folder={iconFor}
          current={folderEmoji(folderIcons, iconFor.rel_path)}
          onClose={() => setIconFor(null)}
          onStore={async (icon) => {
            try {
              await CoreApi.setFolderIcon(iconFor.rel_path, icon);
              await refresh();
              setIconFor(null);
            } catch (e) {
              console.error("storing the folder icon failed:", e);
            }
          }}
        />
      )}
      <Toast message={toast.message} onDismiss={toast.clear} />
    </div>
  );
}

type TileProps = {
  entry: WorkspaceEntry;
  index: number;
  // Shown without the fade-in (scrolled into view in a large folder).
  settled?: boolean;
  onOpen: (e: WorkspaceEntry) => void;
  onMenu: (ev: ReactMouseEvent, e: WorkspaceEntry) => void;
};

// Told by the window: without a GPU the tiles fade more cheaply (documents.css).
const NO_GPU = typeof window !== "undefined" && window.__TALLYLEAF__?.gpu === false;

// Tiles fade in one after another, the first few staggered (steps of 1).
// The delay stops growing after the fifteenth tile.
const fadeDelay = (index: number) => Math.min(index, 14);

// A tile whose fade-in has ended drops its animation (see documents.css):
// thousands of finished ones made every later change of the grid slow.
// React never sets this attribute, so re-renders keep it.
const markFaded = (e: ReactAnimationEvent<HTMLElement>) => {
  if (e.target === e.currentTarget) e.currentTarget.dataset.faded = "";
};

// A re-listing hands over new entry objects; a tile whose shown values are
// unchanged is not drawn again (a folder may hold thousands, and a file
// added near the top moves every later one along without changing it).
const sameTile = (a: TileProps & { counts?: string; emoji?: string | null }, b: TileProps & { counts?: string; emoji?: string | null }) =>
  a.entry.rel_path === b.entry.rel_path &&
  a.entry.name === b.entry.name &&
  a.entry.ext === b.entry.ext &&
  fadeDelay(a.index) === fadeDelay(b.index) &&
  a.counts === b.counts &&
  a.emoji === b.emoji &&
  a.settled === b.settled &&
  a.onOpen === b.onOpen &&
  a.onMenu === b.onMenu;

const FolderTile = memo(function FolderTile({ entry, index, counts, emoji, onOpen, onMenu }: TileProps & { counts: string; emoji: string | null }) {
  const byName = folderIconByName(entry.name);
  return (
    <button
      type="button"
      className="docs-folder"
      data-path={entry.rel_path}
      style={{ animationDelay: `${fadeDelay(index) * 0.03}s` }}
      onAnimationEnd={markFaded}
      onClick={() => onOpen(entry)}
      onContextMenu={(e) => onMenu(e, entry)}
    >
      <span className="docs-plate" style={{ color: byName.colour }} data-icon={emoji ? "emoji" : byName.glyph}>
        {emoji ? <span className="docs-emoji">{emoji}</span> : <FolderGlyphIcon glyph={byName.glyph} size={44} />}
      </span>
      <span className="docs-name">{entry.name}</span>
      <span className="docs-counts">{counts}</span>
    </button>
  );
}, sameTile);

const FileTile = memo(function FileTile({ entry, index, settled, onOpen, onMenu }: TileProps) {
  const t = fileType(entry.ext);
  return (
    <button
      type="button"
      className="docs-file"
      data-path={entry.rel_path}
      data-faded={settled ? "" : undefined}
      title={entry.name}
      style={{ animationDelay: `${fadeDelay(index) * 0.025}s` }}
      onAnimationEnd={markFaded}
      onClick={() => onOpen(entry)}
      onContextMenu={(e) => onMenu(e, entry)}
    >
      <span className="docs-file-icon" style={{ color: t.colour }}>
        <FileGlyphIcon glyph={t.glyph} size={26} />
      </span>
      <span className="docs-name">{entry.name}</span>
    </button>
  );
}, sameTile);

function OpenFile(props: OpenFileProps) {
  const ext = props.entry.ext ?? "";
  const View = isEditorExt(ext) ? EDITORS[ext] : FileViewer;
  return (
    <ErrorBoundary
      what={props.entry.name}
      onBack={props.onBack}
      onOpenExternally={() => openPath(joinWorkspacePath(props.workspaceDir, props.entry.rel_path))}
    >
      <Suspense fallback={<p className="docs-loading">{isEditorExt(ext) ? "Opening editor…" : "Loading…"}</p>}>
        <View {...props} />
      </Suspense>
    </ErrorBoundary>
  );
}

function OverviewSection({ entries }: { entries: WorkspaceEntry[] }) {
  const o = useMemo(() => overview(entries), [entries]);
  const maxFolder = Math.max(1, ...o.byFolder.map((r) => r.items));
  const maxType = Math.max(1, ...o.types.map((r) => r.count));
  return (
    <section aria-label="Overview" className="docs-overview">
      <h2 className="docs-section">Overview</h2>
      <div className="pl-dash-grid">
        <Stat label="Folders" value={o.folders} note="nested in this view" />
        <Stat label="Files" value={o.files} note="across all subfolders" />
        <Stat label="Total items" value={o.total} note="folders + files" />
        <Stat
          label="Largest folder"
          value={<span className="docs-largest">{o.largest ? o.largest.name : "—"}</span>}
          note={o.largest ? itemsText(o.largest.items) : "no subfolders"}
        />
        {o.byFolder.length > 0 && (
          <Card title="Items by folder" className="pl-span-2">
            <Bars rows={o.byFolder.map((r) => ({ label: r.name, count: r.items }))} max={maxFolder} />
          </Card>
        )}
        {o.types.length > 0 && (
          <Card title="File types" className="pl-span-2">
            <Bars rows={o.types} max={maxType} />
          </Card>
        )}
      </div>
    </section>
  );
}

function Stat(props: { label: string; value: ReactNode; note: string }) {
  return (
    <Card title={props.label} className="pl-tile">
      <div className="pl-stat">{props.value}</div>
      <div className="pl-stat-note">{props.note}</div>
    </Card>
  );
}

function Bars({ rows, max }: { rows: Array<{ label: string; count: number; colour?: string }>; max: number }) {
  return (
    <div className="pl-bars">
      {rows.map((r, i) => (
        <div key={r.label + i} className="pl-bar-row">
          <span className="pl-bar-label" title={r.label}>
            {r.label}
          </span>
          <span className="pl-bar-track">
            <span className="pl-bar" style={{ width: `${(r.count / max) * 100}%`, background: r.colour }} />
          </span>
          <span className="pl-bar-count">{r.count}</span>
        </div>
      ))}
    </div>
  );
}

function NamePrompt({ prompt, onCancel, onConfirm }: { prompt: Prompt; onCancel: () => void; onConfirm: (name: string) => void }) {
  const [value, setValue] = useState(prompt.kind === "rename" ? prompt.entry.name : "");
  const title = prompt.kind === "newfolder" ? "New folder" : prompt.kind === "newfile" ? "New text file" : `Rename “${prompt.entry.name}”`;
  const blank = value.trim() === "";
  // As in file managers: the name is selected, its extension is not. After
  // the dialog has moved focus in (its effect runs first).
  const field = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    const el = field.current;
    if (!el || prompt.kind !== "rename") return;
    el.focus();
    el.setSelectionRange(0, stemLength(prompt.entry.name, prompt.entry.is_dir));
    // Only when the field opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const confirm = () => {
    if (!blank) onConfirm(value.trim());
  };
  return (
    <Dialog
      title={title}
      onClose={onCancel}
      className="docs-prompt"
      footer={
        <>
          <Button onClick={onCancel}>Cancel</Button>
          <Button variant="primary" disabled={blank} onClick={confirm}>
            {prompt.kind === "rename" ? "Rename" : "Create"}
          </Button>
        </>
      }
    >
      <Field label="Name">
        <input
          ref={field}
          className="input"
          data-autofocus
          autoFocus
          value={value}
          spellCheck={false}
          onChange={(e) => setValue(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              confirm();
            }
          }}
        />
      </Field>
    </Dialog>
  );
}

function IconPicker(props: {
  folder: WorkspaceEntry;
  current: string | null;
  onClose: () => void;
  onStore: (icon: { kind: "emoji"; value: string } | null) => void;
}) {
  return (
    <Dialog
      title={`Icon for “${props.folder.name}”`}
      onClose={props.onClose}
      className="docs-icons"
      footer={
        <>
          {props.current && <Button onClick={() => props.onStore(null)}>Reset to default</Button>}
          <Button variant="primary" onClick={props.onClose}>
            Done
          </Button>
        </>
      }
    >
      <div className="docs-emoji-grid" role="group" aria-label="Emoji">
        {FOLDER_EMOJI.map((e) => (
          <button
            key={e}
            type="button"
            className={"docs-emoji-choice" + (e === props.current ? " is-current" : "")}
            aria-pressed={e === props.current}
            onClick={() => props.onStore({ kind: "emoji", value: e })}
          >
            {e}
          </button>
        ))}
      </div>
    </Dialog>
  );
}
