// The Study tab: a short wizard (kind, class, files, comments) that has
// Claude Code write a quiz or a deck of flashcards from the student's own
// class files, stores it in the "study" document and opens it.
import { useCallback, useEffect, useRef, useState } from "react";
import { ClaudeCodeHelpDialog } from "../assistant/ClaudeCodeHelpDialog";
import { Button, ConfirmDialog, IconButton, Meter } from "../kit";
import { useConfig } from "../lib/config";
import { CoreApi } from "../lib/coreApi";
import { errorText } from "../lib/errorText";
import { IconCard, IconDocument, IconFolder, IconMortarboard, IconSparkles, IconTextPage, IconTrash } from "../lib/icons";
import type { WorkspaceEntry } from "../lib/types";
import { useCoreEvent } from "../lib/useCoreEvent";
import type { PageProps } from "../shell/pageTypes";
import { EngineChoice } from "./EngineChoice";
import { FlashcardPlayer } from "./FlashcardPlayer";
import { buildStudyMaterial, materialBudget, materialNotes, runFreeStudy, StudyStopped, type FreeStudyRun } from "./freeStudy";
import { QuizPlayer } from "./QuizPlayer";
import { loadStudyMap, saveStudyEdits, type StudyEdit } from "./studyData";
import { defaultEngine, useStudyEngines, type StudyEngine } from "./studyEngines";
import { StudyLimits } from "./StudyLimits";
import {
  addSet,
  composePrompt,
  groupClassFiles,
  itemsOfAnswer,
  newStudyId,
  progressAt,
  recentStudySets,
  setDetails,
  withoutSet,
  withScore,
  type Score,
  type StudyKind,
  type StudyMap,
  type StudySet,
} from "./studyModel";
import "./study.css";

export type Step = "kind" | "class" | "material" | "comments" | "generating" | "result";

const TICK_MS = 200;

// The login shell's own words for a missing `claude` (bash, zsh, dash, fish):
// the student needs the same help as when nothing could be started.
const NOT_INSTALLED = /claude: (command )?not found|command not found: claude|unknown command:? ["']?claude/i;

export function wantsHelp(message: string): boolean {
  return message.toLowerCase().includes("couldn't start claude code") || NOT_INSTALLED.test(message);
}
const RECENT_SHOWN = 4;

async function readTree(): Promise<WorkspaceEntry[]> {
  try {
    return await CoreApi.listFiles();
  } catch (e) {
    console.error("list_files failed:", e);
    return [];
  }
}

export function StudyTab({ navigate, active }: Partial<PageProps>) {
  const { config } = useConfig();
  // The login shell is asked only while Study is on (it shares the terminal's switch).
  const shown = active !== false;
  const engines = useStudyEngines(shown && config ? config.terminalEnabled !== false : false, shown);
  // The student's pick; until then the engine found on this computer.
  const [engineChoice, setEngineChoice] = useState<StudyEngine | null>(null);
  const engine = engineChoice ?? defaultEngine(engines);
  // The free models' progress ("Asking Gemini…") and what was cut from the material.
  const [freeStatus, setFreeStatus] = useState<string | null>(null);
  const [materialNote, setMaterialNote] = useState<string[]>([]);
  const freeRun = useRef<FreeStudyRun | null>(null);
  const [runningFree, setRunningFree] = useState(false);
  // Stop may come while the files are still being read.
  const stopAsked = useRef(false);
  const [tree, setTree] = useState<WorkspaceEntry[]>([]);
  const [map, setMap] = useState<StudyMap>({});
  const [step, setStep] = useState<Step>("kind");
  const [kind, setKind] = useState<StudyKind | null>(null);
  const [cls, setCls] = useState<WorkspaceEntry | null>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [comments, setComments] = useState("");
  const [current, setCurrent] = useState<StudySet | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState(0);
  const [helpOpen, setHelpOpen] = useState(false);
  // Why the last change could not be stored (an unreadable document).
  const [notSaved, setNotSaved] = useState<string | null>(null);

  const mapRef = useRef<StudyMap>({});
  const timer = useRef<number | undefined>(undefined);
  // Bumped when the workspace changes: a generation from the old one is dropped.
  const epoch = useRef(0);
  const lastWorkspace = useRef<string | null | undefined>(undefined);
  const saving = useRef<Promise<unknown>>(Promise.resolve());
  // The generation on screen; one that was stopped or replaced finds its
  // number changed and drops its answer.
  const generation = useRef(0);
  const generating = useRef(false);
  const [askStop, setAskStop] = useState(false);
  // Changes not stored yet, oldest first.
  const pending = useRef<StudyEdit[]>([]);

  const refreshTree = useCallback(async () => {
    const mine = epoch.current;
    const t = await readTree();
    if (mine === epoch.current) setTree(t);
  }, []);

  const loadMap = useCallback(async () => {
    const mine = epoch.current;
    const r = await loadStudyMap();
    if (mine !== epoch.current) return;
    if (!r.ok) console.error("reading study failed:", r.error);
    mapRef.current = r.ok ? r.map : {};
    setMap(mapRef.current);
  }, []);

  // Shows the change at once; the save applies it to the document as read
  // just before writing, never the map in memory over the file.
  const changeMap = useCallback((edit: StudyEdit) => {
    mapRef.current = edit(mapRef.current);
    setMap(mapRef.current);
    pending.current.push(edit);
    const mine = epoch.current;
    // One save at a time.
    saving.current = saving.current.then(async () => {
      const edits = pending.current.slice();
      if (mine !== epoch.current || edits.length === 0) return;
      const saved = await saveStudyEdits(edits);
      if (mine !== epoch.current) return;
      if (!saved.ok) {
        if (saved.notSaved) setNotSaved(saved.notSaved);
        return;
      }
      setNotSaved(null);
      pending.current = pending.current.slice(edits.length);
      mapRef.current = pending.current.reduce((m, e) => e(m), saved.map);
      setMap(mapRef.current);
    });
  }, []);

  const stopTimer = () => {
    window.clearInterval(timer.current);
    timer.current = undefined;
  };
  useEffect(() => stopTimer, []);

  const startOver = useCallback(() => {
    setStep("kind");
    setKind(null);
    setCls(null);
    setSelected([]);
    setComments("");
    setCurrent(null);
    setError(null);
    setMaterialNote([]);
  }, []);

  useEffect(() => {
    void refreshTree();
    void loadMap();
  }, [refreshTree, loadMap]);

  useEffect(() => {
    if (!config) return;
    const dir = config.workspaceDir;
    if (lastWorkspace.current === undefined) {
      lastWorkspace.current = dir;
      return;
    }
    if (dir === lastWorkspace.current) return;
    lastWorkspace.current = dir;
    epoch.current++;
    generation.current++;
    generating.current = false;
    setAskStop(false);
    pending.current = [];
    stopTimer();
    setNotSaved(null);
    startOver();
    void refreshTree();
    void loadMap();
  }, [config, refreshTree, loadMap, startOver]);

  useCoreEvent("fs-changed", () => void refreshTree());

  const classes = tree.filter((e) => e.is_dir);

  const pickKind = (k: StudyKind) => {
    setKind(k);
    setStep("class");
  };
  const pickClass = (folder: WorkspaceEntry) => {
    setCls(folder);
    setSelected(groupClassFiles(folder).flatMap((s) => s.files.map((f) => f.rel_path)));
    setStep("material");
  };
  const toggle = (path: string) =>
    setSelected((sel) => (sel.includes(path) ? sel.filter((p) => p !== path) : [...sel, path]));
  const openSet = (set: StudySet) => {
    setCls(classes.find((c) => c.rel_path === set.classRel) ?? null);
    setKind(set.kind);
    setSelected(Array.isArray(set.sources) ? set.sources.filter((s) => typeof s === "string") : []);
    setComments("");
    setCurrent(set);
    setError(null);
    setMaterialNote([]);
    // Regenerating uses the engine that wrote the set.
    setEngineChoice(set.engine === "free" ? "free" : "claude");
    setStep("result");
  };
  const recordScore = (classKey: string, id: string, score: Score) => {
    changeMap((m) => withScore(m, classKey, id, score));
  };
  const deleteSet = (classKey: string, id: string) => {
    changeMap((m) => withoutSet(m, classKey, id));
    if (current?.id === id) startOver();
  };

  const stopGenerating = () => {
    setAskStop(false);
    if (!generating.current) return;
    stopAsked.current = true;
    freeRun.current?.stop();
    generation.current++;
    generating.current = false;
    stopTimer();
    setStep("comments");
  };

  // The free models: the files' text goes with one chat request.
  const generateFree = async (folder: WorkspaceEntry, k: StudyKind, paths: string[], mine: number) => {
    const order = engines.order;
    if (order.length === 0) throw new Error("No free AI keys saved. Add one to continue.");
    const budget = materialBudget(order);
    const onStatus = (s: string) => {
      if (mine === epoch.current) setFreeStatus(s);
    };
    const material = await buildStudyMaterial(folder, paths, budget, onStatus);
    if (mine === epoch.current) setMaterialNote(materialNotes(material, budget));
    if (stopAsked.current) throw new StudyStopped();
    if (!material.text)
      throw new Error("None of the chosen files has text the free AI models can read (documents, Word, PDF, workbooks and text files can be read).");
    const run = runFreeStudy({ order, kind: k, className: folder.name, comments, material: material.text, onStatus });
    freeRun.current = run;
    try {
      const { items, provider } = await run.done;
      return { items, extra: { engine: "free" as const, provider } };
    } finally {
      if (freeRun.current === run) freeRun.current = null;
    }
  };

  const generate = async () => {
    if (!cls || !kind || selected.length === 0 || generating.current) return;
    generating.current = true;
    const run = ++generation.current;
    const mine = epoch.current;
    const folder = cls;
    const k = kind;
    const paths = selected;
    const free = engine === "free";
    setStep("generating");
    setError(null);
    setProgress(0);
    setFreeStatus(null);
    setMaterialNote([]);
    setRunningFree(free);
    stopAsked.current = false;
    stopTimer();
    const started = Date.now();
    timer.current = window.setInterval(() => setProgress(progressAt((Date.now() - started) / 1000)), TICK_MS);
    try {
      const { items, extra } = free
        ? await generateFree(folder, k, paths, mine)
        : {
            items: itemsOfAnswer(k, await CoreApi.studyGenerate(composePrompt({ className: folder.name, kind: k, paths, comments }))),
            extra: {},
          };
      if (run !== generation.current) return;
      generating.current = false;
      if (mine !== epoch.current) return;
      const set: StudySet = {
        id: newStudyId(),
        kind: k,
        createdAt: Date.now(),
        className: folder.name,
        classRel: folder.rel_path,
        sources: paths,
        ...(k === "quiz" ? { questions: items } : { cards: items }),
        ...extra,
      };
      changeMap((m) => addSet(m, set));
      stopTimer();
      setProgress(100);
      setCurrent(set);
      setStep("result");
    } catch (e) {
      if (run !== generation.current || mine !== epoch.current) return;
      generating.current = false;
      stopTimer();
      // Stopped on purpose: back to the last step, nothing to report.
      const message = e instanceof StudyStopped ? null : errorText(e);
      setError(message);
      if (message && !free && wantsHelp(message)) setHelpOpen(true);
      setStep("comments");
    }
  };
  const budget = materialBudget(engines.order);
  const help = helpOpen && <ClaudeCodeHelpDialog onRun={() => {}} onClose={() => setHelpOpen(false)} />;

  if (config && config.terminalEnabled === false)
    return (
      <div className="sd-page">
        <div className="sd-off">
          <IconSparkles size={30} />
          <h2>Study is turned off</h2>
          <p>It runs on the same terminal toggle — turn it back on in Settings.</p>
        </div>
      </div>
    );

  const recent = recentStudySets(map).slice(0, RECENT_SHOWN);
  const sections = cls ? groupClassFiles(cls) : [];

  return (
    <div className="sd-page">
      <header className="sd-header">
        <span className="sd-avatar" aria-hidden="true">
          <IconMortarboard size={20} />
        </span>
        <div className="sd-header__titles">
          <h2 className="sd-header__title">Study</h2>
          <span className="sd-header__sub">quizzes &amp; flashcards from your notes</span>
        </div>
        {step !== "kind" && step !== "generating" && (
          <button type="button" className="sd-chip" onClick={startOver}>
            Start over
          </button>
        )}
      </header>
      {notSaved && (
        <p className="sd-problem" role="alert">
          {notSaved}
        </p>
      )}

      {step === "kind" && (
        <section className="sd-step" aria-labelledby="sd-kind-title">
          <h3 id="sd-kind-title" className="sd-title">
            Quiz or Flashcards?
          </h3>
          <StudyLimits
            engines={engines}
            onAddKey={navigate ? () => navigate("agents") : undefined}
            onGetClaude={() => setHelpOpen(true)}
          />
          <div className="sd-bigcards">
            <button type="button" className="sd-bigcard" onClick={() => pickKind("quiz")}>
              <IconTextPage size={28} />
              <span className="sd-bigcard__name">Quiz</span>
              <span className="sd-bigcard__detail">Multiple choice, checked one at a time</span>
            </button>
            <button type="button" className="sd-bigcard" onClick={() => pickKind("flashcards")}>
              <IconCard size={28} />
              <span className="sd-bigcard__name">Flashcards</span>
              <span className="sd-bigcard__detail">Flip through term / answer pairs</span>
            </button>
          </div>
          {recent.length > 0 && (
            <div className="sd-recent">
              <p className="sd-caption">Continue where you left off</p>
              <ul className="sd-recent__list">
                {recent.map((set) => (
                  <li key={set.classRel + "/" + set.id} className="sd-recent__row">
                    <button type="button" className="sd-recent__open" onClick={() => openSet(set)}>
                      <span className="sd-recent__kind">{set.kind === "quiz" ? "Quiz" : "Flashcards"}</span>
                      <span className="sd-recent__details">{setDetails(set)}</span>
                    </button>
                    <IconButton label="Delete set" look="bare" onClick={() => deleteSet(set.classRel, set.id)}>
                      <IconTrash size={16} />
                    </IconButton>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </section>
      )}

      {step === "class" && (
        <section className="sd-step" aria-labelledby="sd-class-title">
          <h3 id="sd-class-title" className="sd-title">
            What class?
          </h3>
          {classes.length === 0 ? (
            <p className="sd-empty">No class folders yet — add folders in Documents to get started.</p>
          ) : (
            <div className="sd-bigcards sd-bigcards--classes">
              {classes.map((folder) => (
                <button key={folder.rel_path} type="button" className="sd-bigcard" onClick={() => pickClass(folder)}>
                  <IconFolder size={26} />
                  <span className="sd-bigcard__name">{folder.name}</span>
                </button>
              ))}
            </div>
          )}
          <div className="sd-nav">
            <Button variant="link" onClick={() => setStep("kind")}>
              ← back
            </Button>
          </div>
        </section>
      )}

      {step === "material" && cls && (
        <section className="sd-step" aria-labelledby="sd-material-title">
          <h3 id="sd-material-title" className="sd-title">
            Choose what material you want to include
          </h3>
          {sections.length === 0 ? (
            <p className="sd-empty">No files in {cls.name} yet.</p>
          ) : (
            sections.map((section) => (
              <div key={section.name} className="sd-section">
                <p className="sd-caption">{section.name}</p>
                <div className="sd-filechips">
                  {section.files.map((f) => {
                    const on = selected.includes(f.rel_path);
                    return (
                      <button
                        key={f.rel_path}
                        type="button"
                        className={"sd-filechip" + (on ? " on" : "")}
                        aria-pressed={on}
                        title={f.rel_path}
                        onClick={() => toggle(f.rel_path)}
                      >
                        <IconDocument size={14} />
                        {f.name}
                      </button>
                    );
                  })}
                </div>
              </div>
            ))
          )}
          <div className="sd-nav">
            <Button variant="link" onClick={() => setStep("class")}>
              ← back
            </Button>
            <Button variant="primary" disabled={selected.length === 0} onClick={() => setStep("comments")}>
              Continue ({selected.length} selected)
            </Button>
          </div>
        </section>
      )}

      {step === "comments" && (
        <section className="sd-step" aria-labelledby="sd-comments-title">
          <h3 id="sd-comments-title" className="sd-title">
            Any other comments?
          </h3>
          <textarea
            className="sd-comments"
            rows={4}
            aria-labelledby="sd-comments-title"
            placeholder="Optional — e.g. “focus on chapter 3” or “make it harder”"
            value={comments}
            onChange={(e) => setComments(e.target.value)}
          />
          <EngineChoice engine={engine} engines={engines} budget={budget} onChange={setEngineChoice} />
          {error && (
            <p className="sd-error" role="alert">
              {error}
            </p>
          )}
          <div className="sd-nav">
            <Button variant="link" onClick={() => setStep("material")}>
              ← back
            </Button>
            <Button variant="primary" onClick={() => void generate()}>
              Generate {kind === "flashcards" ? "Flashcards" : "Quiz"}
            </Button>
          </div>
        </section>
      )}

      {step === "generating" && (
        <section className="sd-step sd-generating" aria-live="polite">
          <Meter className="sd-meter" label="Generating" value={Math.round(progress)} />
          <p className="sd-working">Working on your {kind === "flashcards" ? "flashcards" : "quiz"}…</p>
          {freeStatus && <p className="sd-status">{freeStatus}</p>}
          {materialNote.map((note) => (
            <p key={note} className="sd-note">
              {note}
            </p>
          ))}
          <div className={runningFree ? "sd-nav sd-nav--center" : "sd-nav"}>
            {runningFree ? (
              <Button onClick={() => setAskStop(true)}>Stop</Button>
            ) : (
              <Button variant="link" onClick={() => setAskStop(true)}>
                ← stop
              </Button>
            )}
          </div>
        </section>
      )}
      {askStop && step === "generating" && (
        <ConfirmDialog
          title="Stop generating?"
          confirmLabel="Stop"
          cancelLabel="Keep going"
          tone="danger"
          onConfirm={stopGenerating}
          onCancel={() => setAskStop(false)}
        >
          <p>The {kind === "flashcards" ? "flashcards" : "quiz"} being written will be dropped.</p>
        </ConfirmDialog>
      )}

      {step === "result" && current && (
        <section className="sd-step" aria-label={current.kind === "quiz" ? "Quiz" : "Flashcards"}>
          <div className="sd-nav sd-nav--top">
            <Button variant="link" onClick={startOver}>
              ← start over
            </Button>
          </div>
          {materialNote.map((note) => (
            <p key={note} className="sd-note">
              {note}
            </p>
          ))}
          {current.kind === "quiz" ? (
            <QuizPlayer
              set={current}
              onScore={(score) => recordScore(current.classRel, current.id, score)}
              onRegenerate={() => void generate()}
              busy={false}
            />
          ) : (
            <FlashcardPlayer set={current} onRegenerate={() => void generate()} busy={false} />
          )}
        </section>
      )}
      {help}
    </div>
  );
}
