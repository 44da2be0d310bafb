// The slides editor for tlslides files: a strip of thumbnails, the current
// slide on a stage where elements are placed, a properties panel, a
// full-window presentation and the PowerPoint export.
import {
  createContext,
  memo,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { flushSync } from "react-dom";
import { Button, Field, useToast } from "../../kit";
import { ExportToast } from "../ExportToast";
import { CoreApi } from "../../lib/coreApi";
import { errorText } from "../../lib/errorText";
import { IconDownload, IconPlus, IconPresentation, IconTrash, IconCopy, IconImage } from "../../lib/icons";
import { Platform } from "../../lib/platform";
import { sanitizerReady } from "../../lib/readers/sanitize";
import type { WorkspaceEntry } from "../../lib/types";
import { EditorTopBar } from "../EditorTopBar";
import { exportPptx } from "../exporters/pptx";
import { fileBaseName, loadDeckFile, newDeckFile, SLIDE_H, SLIDE_W, type DeckFile, type Slide, type SlideElement } from "../formats";
import { NumberInput } from "../NumberInput";
import { useAutosavedFile } from "../useAutosavedFile";
import {
  addSlide,
  clampMove,
  deleteSlide,
  duplicateSlide,
  moveSlide,
  newElement,
  presentationHint,
  presentationKey,
  resizeBox,
  restack,
  shownIndex,
  stageScale,
  type Edge,
  type NewElementKind,
} from "./model";
import { boxStyle, ElementBody, safeHtml, SlideView, textStyle } from "./SlideView";
import { ThumbScheduler } from "./thumbScheduler";
import "./slides.css";

export interface SlidesEditorProps {
  entry: WorkspaceEntry;
  workspaceDir: string;
  onBack: () => void;
  // The 1-based slide to show first (a search result).
  at?: number | null;
}

const IMAGE_EXTS = ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp"];
const THUMB_SCALE = 148 / SLIDE_W;

function folderOf(relPath: string): string {
  const i = relPath.lastIndexOf("/");
  return i < 0 ? "" : relPath.slice(0, i);
}

type Gesture =
  | { kind: "move"; id: string; px: number; py: number; box: Box }
  | { kind: "resize"; id: string; px: number; py: number; box: Box; edge: Edge };
type Box = { x: number; y: number; w: number; h: number };

export default function SlidesEditor({ entry, workspaceDir, onBack, at }: SlidesEditorProps) {
  const relPath = entry.rel_path;
  const name = fileBaseName(relPath);
  const folder = folderOf(relPath);
  const toast = useToast(3000);
  const file = useAutosavedFile<DeckFile>(relPath, 600, loadDeckFile, newDeckFile, toast.show);
  const [ready, setReady] = useState(false);
  const [current, setCurrent] = useState(() => Math.max(0, (at ?? 1) - 1));
  const [selected, setSelected] = useState<string | null>(null);
  const [scale, setScale] = useState(0.5);
  const [presenting, setPresenting] = useState<number | null>(null);
  // The box of the element being dragged or resized, until the gesture ends.
  const [live, setLive] = useState<{ id: string; box: Box } | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const stageArea = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    let on = true;
    sanitizerReady()
      .then(() => on && setReady(true))
      .catch((e) => on && toast.show(errorText(e)));
    return () => {
      on = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const deck = file.value;
  const index = deck ? shownIndex(deck, current) : 0;
  const slide = deck?.slides[index];
  const sel = slide?.elements.find((e) => e.id === selected) ?? null;

  // The canvas fits the stage area.
  useLayoutEffect(() => {
    const el = stageArea.current;
    if (!el) return;
    const fit = () => setScale(stageScale(el.clientWidth, el.clientHeight));
    fit();
    const ro = new ResizeObserver(fit);
    ro.observe(el);
    return () => ro.disconnect();
  }, [ready, deck !== null, presenting === null]);

  const update = file.update;
  // This render's values for the handlers made once: a pointer move then
  // redraws the dragged element alone, not the strip, panel and other elements.
  const now = useRef({ index, selected, scale });
  now.current = { index, selected, scale };

  const updateSelected = useCallback(
    (change: (el: SlideElement) => void) =>
      update((d) => {
        const el = d.slides[index].elements.find((e) => e.id === selected);
        if (el) change(el);
      }),
    [update, index, selected],
  );

  const add = (kind: NewElementKind, src = "") => {
    const el = newElement(kind, src);
    update((d) => void d.slides[index].elements.push(el));
    setSelected(el.id);
  };

  const removeSelected = useCallback(() => {
    if (!sel) return;
    update((d) => {
      d.slides[index].elements = d.slides[index].elements.filter((e) => e.id !== sel.id);
    });
    setSelected(null);
  }, [update, index, sel]);

  const slideOp = (op: (d: DeckFile, i: number) => number, clearSelection = true) => {
    let next = index;
    update((d) => {
      next = op(d, index);
    });
    setCurrent(next);
    if (clearSelection) setSelected(null);
  };

  const insertImage = async () => {
    try {
      const paths = await Platform.pickFiles("Image");
      if (!paths || paths.length !== 1) return;
      const ext = paths[0].includes(".") ? (paths[0].split(".").pop() ?? "").toLowerCase() : "";
      // The window's dialog offers every file; only pictures go in.
      if (!IMAGE_EXTS.includes(ext)) {
        toast.show("Not a picture: choose a png, jpg, jpeg, gif, webp, svg or bmp file");
        return;
      }
      const [stored] = await CoreApi.importPaths(folder, [paths[0]]);
      add("image", folder ? `${folder}/${stored}` : stored);
    } catch (e) {
      toast.show(errorText(e));
    }
  };

  const runExport = async () => {
    if (!deck) return;
    try {
      const written = await exportPptx(file.latest() ?? deck, relPath);
      toast.show("Exported " + fileBaseName(written));
    } catch (e) {
      toast.show("Export failed: " + errorText(e));
    }
  };

  // ---- Pointer gestures on the stage ---------------------------------------

  const startGesture = useCallback((e: ReactPointerEvent, el: SlideElement, edge: Edge | null) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    setSelected(el.id);
    const box = { x: el.x, y: el.y, w: el.w, h: el.h };
    // A selected text box is being edited: presses place the caret.
    if (!edge && el.type === "text" && now.current.selected === el.id) return;
    e.preventDefault();
    gesture.current = edge
      ? { kind: "resize", id: el.id, px: e.clientX, py: e.clientY, box, edge }
      : { kind: "move", id: el.id, px: e.clientX, py: e.clientY, box };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
  }, []);

  const gestureBox = (e: ReactPointerEvent): Box | null => {
    const g = gesture.current;
    if (!g) return null;
    const dx = (e.clientX - g.px) / now.current.scale;
    const dy = (e.clientY - g.py) / now.current.scale;
    if (g.kind === "move") return { ...g.box, ...clampMove({ ...g.box, x: g.box.x + dx, y: g.box.y + dy }) };
    return resizeBox(g.box, g.edge, dx, dy);
  };

  const moveGesture = useCallback((e: ReactPointerEvent) => {
    const box = gestureBox(e);
    if (box && gesture.current) setLive({ id: gesture.current.id, box });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const endGesture = useCallback((e: ReactPointerEvent) => {
    const g = gesture.current;
    const box = gestureBox(e);
    gesture.current = null;
    setLive(null);
    if (!g || !box) return;
    // A plain click (no drag) leaves the box as typed, unmoved and unrounded.
    if (e.clientX === g.px && e.clientY === g.py) return;
    if (box.x === g.box.x && box.y === g.box.y && box.w === g.box.w && box.h === g.box.h) return;
    const at = now.current.index;
    update((d) => {
      const el = d.slides[at].elements.find((x) => x.id === g.id);
      if (el) Object.assign(el, box);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const pickSlide = useCallback((i: number) => {
    setCurrent(i);
    setSelected(null);
  }, []);

  const commitText = useCallback(
    (id: string, html: string) =>
      update((d) => {
        for (const s of d.slides) {
          const el = s.elements.find((e) => e.id === id);
          if (el && el.type === "text") el.html = html;
        }
      }),
    [update],
  );

  // ---- Presentation ----------------------------------------------------------

  useEffect(() => {
    if (presenting === null || !deck) return;
    const onKey = (e: KeyboardEvent) => {
      const next = presentationKey(e.key, presenting, deck.slides.length);
      if (next === null) return;
      e.preventDefault();
      e.stopPropagation();
      setPresenting(next === "exit" ? null : next);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [presenting, deck]);

  const toastEl = <ExportToast toast={toast} workspaceDir={workspaceDir} folder={folder} />;

  if (!deck || !slide || !ready) {
    return (
      <div className="slides-editor" data-testid="slides-editor">
        <EditorTopBar name={name} title={relPath} status={file.status} onBack={onBack} />
        <div className="ed-loading">Loading…</div>
        {toastEl}
      </div>
    );
  }

  if (presenting !== null) {
    const p = shownIndex(deck, presenting);
    const ps = Math.min(window.innerWidth / SLIDE_W, window.innerHeight / SLIDE_H);
    return (
      <div
        className="sl-present"
        data-testid="presentation"
        onClick={(e) => {
          const next = e.clientX >= window.innerWidth / 2 ? p + 1 : p - 1;
          setPresenting(Math.max(0, Math.min(deck.slides.length - 1, next)));
        }}
      >
        <div className="sl-present__slide">
          <SlideView slide={deck.slides[p]} scale={ps} workspaceDir={workspaceDir} />
        </div>
        <div className="sl-present__hint">{presentationHint(p, deck.slides.length)}</div>
      </div>
    );
  }

  return (
    <div className="slides-editor" data-testid="slides-editor">
      <EditorTopBar name={name} title={relPath} status={file.status} onBack={onBack}>
        <span className="ed-spacer" />
        <Button size="small" icon={<IconPresentation size={16} />} onClick={() => setPresenting(index)}>
          Present
        </Button>
        <Button size="small" icon={<IconDownload size={16} />} onClick={() => void runExport()}>
          Export .pptx
        </Button>
      </EditorTopBar>
      <div className="sl-toolbar" role="toolbar" aria-label="Insert">
        <button type="button" className="sl-tool" title="Text box" onClick={() => add("text")}>
          <span className="sl-tool__t">T</span> Text
        </button>
        <button type="button" className="sl-tool" title="Image" onClick={() => void insertImage()}>
          <IconImage size={16} /> Image
        </button>
        <button type="button" className="sl-tool" title="Rectangle" aria-label="Rectangle" onClick={() => add("rect")}>
          <svg width="16" height="16" viewBox="0 0 16 16"><rect x="2" y="3" width="12" height="10" fill="none" stroke="currentColor" strokeWidth="1.6" /></svg>
        </button>
        <button type="button" className="sl-tool" title="Ellipse" aria-label="Ellipse" onClick={() => add("ellipse")}>
          <svg width="16" height="16" viewBox="0 0 16 16"><circle cx="8" cy="8" r="6" fill="none" stroke="currentColor" strokeWidth="1.6" /></svg>
        </button>
        <button type="button" className="sl-tool" title="Line" aria-label="Line" onClick={() => add("line")}>
          <svg width="16" height="16" viewBox="0 0 16 16"><line x1="2" y1="14" x2="14" y2="2" stroke="currentColor" strokeWidth="1.6" /></svg>
        </button>
        <span className="sl-sep" />
        <button type="button" className="sl-tool" title="Delete element" aria-label="Delete element" disabled={!sel} onClick={removeSelected}>
          <IconTrash size={16} />
        </button>
      </div>
      <div className="sl-body">
        <div className="sl-strip">
          <SlideStrip slides={deck.slides} index={index} workspaceDir={workspaceDir} onPick={pickSlide} />
          <div className="sl-strip__buttons">
            <Button size="small" icon={<IconPlus size={14} />} onClick={() => slideOp(addSlide)}>
              Slide
            </Button>
            <Button size="small" icon={<IconCopy size={14} />} onClick={() => slideOp(duplicateSlide, false)}>
              Duplicate
            </Button>
            <Button size="small" title="Move up" onClick={() => slideOp((d, i) => moveSlide(d, i, -1), false)}>
              ↑
            </Button>
            <Button size="small" title="Move down" onClick={() => slideOp((d, i) => moveSlide(d, i, 1), false)}>
              ↓
            </Button>
            <Button
              size="small"
              title="Delete slide"
              aria-label="Delete slide"
              disabled={deck.slides.length <= 1}
              onClick={() => slideOp(deleteSlide)}
            >
              <IconTrash size={14} />
            </Button>
          </div>
        </div>
        <div className="sl-stage" ref={stageArea}>
          <div className="sl-frame" style={{ width: SLIDE_W * scale, height: SLIDE_H * scale }}>
            <div
              className="sl-canvas"
              data-testid="slide-canvas"
              style={{ width: SLIDE_W, height: SLIDE_H, background: slide.background || "#ffffff", transform: `scale(${scale})` }}
              onPointerDown={() => setSelected(null)}
            >
              {slide.elements.map((el) => (
                <StageElement
                  key={el.id}
                  el={el}
                  liveBox={live?.id === el.id ? live.box : null}
                  selected={el.id === selected}
                  workspaceDir={workspaceDir}
                  onStart={startGesture}
                  onMove={moveGesture}
                  onEnd={endGesture}
                  onText={commitText}
                />
              ))}
            </div>
          </div>
        </div>
        <Properties deck={deck} index={index} sel={sel} update={update} updateSelected={updateSelected} onDelete={removeSelected} />
      </div>
      {toastEl}
    </div>
  );
}

// One element on the stage. It draws again only when it changes, is
// selected, or is the one being dragged.
const StageElement = memo(function StageElement({
  el,
  liveBox,
  selected,
  workspaceDir,
  onStart,
  onMove,
  onEnd,
  onText,
}: {
  el: SlideElement;
  // The box while a gesture moves or resizes this element.
  liveBox: Box | null;
  selected: boolean;
  workspaceDir: string;
  onStart: (e: ReactPointerEvent, el: SlideElement, edge: Edge | null) => void;
  onMove: (e: ReactPointerEvent) => void;
  onEnd: (e: ReactPointerEvent) => void;
  onText: (id: string, html: string) => void;
}) {
  return (
    <div
      className={"sl-el sl-el--edit" + (selected ? " is-selected" : "")}
      data-element-id={el.id}
      data-type={el.type}
      style={boxStyle(liveBox ?? el)}
      onPointerDown={(e) => onStart(e, el, null)}
      onPointerMove={onMove}
      onPointerUp={onEnd}
    >
      {selected && el.type === "text" ? (
        <EditableText
          el={el}
          onCommit={(html) => {
            if (html !== el.html) onText(el.id, html);
          }}
        />
      ) : (
        <ElementBody el={el} workspaceDir={workspaceDir} />
      )}
      {selected && <Handles onStart={(e, edge) => onStart(e, el, edge)} onMove={onMove} onEnd={onEnd} />}
    </div>
  );
});

// Thumbnails drawn per animation frame at most while the strip fills.
const THUMBS_PER_FRAME = 3;

const SchedulerContext = createContext<ThumbScheduler | null>(null);

// The strip of slides. It draws again only when the deck or the current
// slide changes.
const SlideStrip = memo(function SlideStrip({
  slides,
  index,
  workspaceDir,
  onPick,
}: {
  slides: Slide[];
  index: number;
  workspaceDir: string;
  onPick: (i: number) => void;
}) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [scheduler, setScheduler] = useState<ThumbScheduler | null>(null);
  useLayoutEffect(() => {
    // One frame's thumbnails are rendered together, inside that frame.
    const s = new ThumbScheduler(ref.current, { perFrame: THUMBS_PER_FRAME, batch: (draws) => flushSync(draws) });
    setScheduler(s);
    return () => s.close();
  }, []);
  return (
    <div className="sl-thumbs" ref={ref}>
      <SchedulerContext.Provider value={scheduler}>
        {slides.map((s, i) => (
          <button
            type="button"
            key={s.id + ":" + i}
            className={"sl-thumb" + (i === index ? " is-current" : "")}
            aria-label={`Slide ${i + 1}`}
            aria-current={i === index}
            onClick={() => onPick(i)}
          >
            <Thumbnail slide={s} workspaceDir={workspaceDir} />
            <span className="sl-thumb__n">{i + 1}</span>
          </button>
        ))}
      </SchedulerContext.Provider>
    </div>
  );
});

// A thumbnail is drawn once the strip's scheduler gives it its turn and stays
// drawn; a long deck thus opens with only the first few slides rendered.
function Thumbnail({ slide, workspaceDir }: { slide: Slide; workspaceDir: string }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const scheduler = useContext(SchedulerContext);
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (seen || !el || !scheduler) return;
    return scheduler.watch(el, () => setSeen(true));
  }, [seen, scheduler]);
  if (seen) return <SlideView slide={slide} scale={THUMB_SCALE} workspaceDir={workspaceDir} />;
  return (
    <div
      ref={ref}
      className="sl-frame sl-frame--pending"
      style={{ width: SLIDE_W * THUMB_SCALE, height: SLIDE_H * THUMB_SCALE, background: slide.background || "#ffffff" }}
    />
  );
}

// The text box being edited: the web view's editable region, whose HTML
// replaces the element's when it loses the focus, or when it goes away
// without losing it (a press on the canvas unselects it first, and a removed
// element reports no blur).
function EditableText({ el, onCommit }: { el: SlideElement & { type: "text" }; onCommit: (html: string) => void }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const draft = useRef<string | null>(null);
  const commit = useRef(onCommit);
  commit.current = onCommit;
  useLayoutEffect(() => {
    if (ref.current && document.activeElement !== ref.current) ref.current.innerHTML = safeHtml(el.html ?? "");
  }, [el.html]);
  useEffect(
    () => () => {
      if (draft.current !== null) commit.current(draft.current);
    },
    [],
  );
  return (
    <div
      ref={ref}
      className="sl-text sl-text--editing"
      contentEditable
      suppressContentEditableWarning
      role="textbox"
      aria-multiline="true"
      aria-label="Text"
      style={textStyle(el)}
      onInput={(e) => void (draft.current = e.currentTarget.innerHTML)}
      onBlur={(e) => {
        draft.current = null;
        onCommit(e.currentTarget.innerHTML);
      }}
    />
  );
}

const EDGES: Array<[string, Edge]> = [
  ["nw", { left: true, top: true }],
  ["n", { top: true }],
  ["ne", { right: true, top: true }],
  ["e", { right: true }],
  ["se", { right: true, bottom: true }],
  ["s", { bottom: true }],
  ["sw", { left: true, bottom: true }],
  ["w", { left: true }],
];

function Handles({
  onStart,
  onMove,
  onEnd,
}: {
  onStart: (e: ReactPointerEvent, edge: Edge) => void;
  onMove: (e: ReactPointerEvent) => void;
  onEnd: (e: ReactPointerEvent) => void;
}) {
  return (
    <>
      {EDGES.map(([name, edge]) => (
        <span
          key={name}
          className={"sl-handle sl-handle--" + name}
          data-handle={name}
          onPointerDown={(e) => onStart(e, edge)}
          onPointerMove={onMove}
          onPointerUp={onEnd}
        />
      ))}
    </>
  );
}

const Properties = memo(function Properties({
  deck,
  index,
  sel,
  update,
  updateSelected,
  onDelete,
}: {
  deck: DeckFile;
  index: number;
  sel: SlideElement | null;
  update: (change: (d: DeckFile) => void) => void;
  updateSelected: (change: (el: SlideElement) => void) => void;
  onDelete: () => void;
}) {
  const slide = deck.slides[index];
  return (
    <aside className="sl-props">
      <Field label="Slide background">
        <input
          type="color"
          value={slide.background || "#ffffff"}
          onChange={(e) => update((d) => void (d.slides[index].background = e.target.value))}
        />
      </Field>
      {!sel ? (
        <p className="sl-note">Select an element to edit it.</p>
      ) : (
        <>
          <div className="sl-xywh">
            {(["x", "y", "w", "h"] as const).map((k) => (
              <Field key={k} label={k.toUpperCase()}>
                <NumberInput value={sel[k]} onValue={(n) => updateSelected((el) => void (el[k] = n))} />
              </Field>
            ))}
          </div>
          {sel.type === "text" && (
            <>
              <Field label="Font size">
                <NumberInput value={sel.fontSize ?? 18} onValue={(n) => updateSelected((el) => void ((el as typeof sel).fontSize = n))} />
              </Field>
              <Field label="Text color">
                <input
                  type="color"
                  value={sel.color ?? "#131210"}
                  onChange={(e) => updateSelected((el) => void ((el as typeof sel).color = e.target.value))}
                />
              </Field>
              <div className="sl-label">Align</div>
              <div className="ed-switch" role="group" aria-label="Align">
                {(["left", "center", "right"] as const).map((a) => (
                  <Button
                    key={a}
                    size="small"
                    aria-pressed={(sel.align ?? "left") === a}
                    onClick={() => updateSelected((el) => void ((el as typeof sel).align = a))}
                  >
                    {a}
                  </Button>
                ))}
              </div>
            </>
          )}
          {sel.type === "shape" && (
            <>
              {sel.shape !== "line" && (
                <Field label="Fill">
                  <input
                    type="color"
                    value={sel.fill ?? "#c9def7"}
                    onChange={(e) => updateSelected((el) => void ((el as typeof sel).fill = e.target.value))}
                  />
                </Field>
              )}
              <Field label="Stroke">
                <input
                  type="color"
                  value={sel.stroke ?? "#131210"}
                  onChange={(e) => updateSelected((el) => void ((el as typeof sel).stroke = e.target.value))}
                />
              </Field>
            </>
          )}
          <div className="sl-row">
            <Button size="small" onClick={() => update((d) => restack(d.slides[index], sel.id, "front"))}>
              Bring front
            </Button>
            <Button size="small" onClick={() => update((d) => restack(d.slides[index], sel.id, "back"))}>
              Send back
            </Button>
          </div>
          <Button size="small" variant="danger" icon={<IconTrash size={14} />} onClick={onDelete}>
            Delete element
          </Button>
        </>
      )}
    </aside>
  );
});
