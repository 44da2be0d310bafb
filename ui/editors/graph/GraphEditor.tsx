// The graph editor for tlgraph files: a chart of a data table or plots of
// equations, drawn live, saved by itself, exported as PNG beside the file.
import { memo, useCallback, useMemo, useRef, useState } from "react";
import { Button, ConfirmDialog, Field, useToast } from "../../kit";
import { ExportToast } from "../ExportToast";
import { CoreApi } from "../../lib/coreApi";
import { errorText } from "../../lib/errorText";
import { joinWorkspacePath } from "../../lib/paths";
import { IconDownload, IconPlus, IconTrash, IconUpload } from "../../lib/icons";
import { Platform } from "../../lib/platform";
import type { WorkspaceEntry } from "../../lib/types";
import { EditorTopBar } from "../EditorTopBar";
import { NumberInput } from "../NumberInput";
import { fileBaseName, loadGraphFile, newGraphFile, replaceExtension, seriesPalette, type GraphFile } from "../formats";
import { useAutosavedFile } from "../useAutosavedFile";
import { ChartView, type ChartHandle } from "./ChartView";
import { compileEquation, equationProblem, type Equation } from "./equations";
import {
  addColumn,
  addRow,
  CHART_TYPES,
  removeColumn,
  removeRow,
  setCell,
  tableColumns,
  tableFromDelimited,
  workspaceRelative,
} from "./model";
import "./graph.css";

export interface GraphEditorProps {
  entry: WorkspaceEntry;
  workspaceDir: string;
  onBack: () => void;
}

function folderOf(relPath: string): string {
  const i = relPath.lastIndexOf("/");
  return i < 0 ? "" : relPath.slice(0, i);
}

export default function GraphEditor({ entry, workspaceDir, onBack }: GraphEditorProps) {
  const relPath = entry.rel_path;
  const name = fileBaseName(relPath);
  const folder = folderOf(relPath);
  const toast = useToast(3000);
  const file = useAutosavedFile<GraphFile>(relPath, 600, loadGraphFile, newGraphFile, toast.show);
  const chart = useRef<ChartHandle | null>(null);
  const graph = file.value;

  const exprTexts = graph && Array.isArray(graph.math?.exprs) ? graph.math.exprs.map((e) => String(e?.text ?? "")) : [];
  const exprKey = JSON.stringify(exprTexts);
  // Compiled once per change of an equation's text, not per sample; the
  // others keep their compiled form (and so their drawn points).
  const compiledByText = useRef(new Map<string, Equation | null>());
  const compiled = useMemo(() => {
    const before = compiledByText.current;
    const now = new Map<string, Equation | null>();
    const out = exprTexts.map((t) => {
      const eq = now.has(t) ? now.get(t)! : before.has(t) ? before.get(t)! : compileEquation(t);
      now.set(t, eq);
      return eq;
    });
    compiledByText.current = now;
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [exprKey]);

  const exportPng = async () => {
    try {
      const url = chart.current?.pngDataUrl();
      if (!url) throw new Error("nothing is drawn");
      const target = replaceExtension(relPath, "png");
      await CoreApi.writeFileBase64(target, url.slice(url.indexOf(",") + 1));
      toast.show("Exported " + fileBaseName(target));
    } catch (e) {
      toast.show("Export failed: " + errorText(e));
    }
  };

  const loadTable = async (rel: string) => {
    try {
      const text = await CoreApi.readTextFile(rel);
      const rows = tableFromDelimited(text, rel);
      file.update((g) => {
        g.data = { ...g.data, rows };
        g.mode = "data";
      });
    } catch (e) {
      toast.show("Couldn't read CSV: " + errorText(e));
    }
  };

  // A table from outside the workspace, waiting for the student's yes to a copy.
  const [outside, setOutside] = useState<string | null>(null);

  const loadCsv = async () => {
    let paths: string[] | null;
    try {
      // The dialog starts beside the graph, where its tables usually are.
      paths = await Platform.pickFiles("Load from CSV", joinWorkspacePath(workspaceDir, folder));
    } catch (e) {
      toast.show("Couldn't read CSV: " + errorText(e));
      return;
    }
    if (!paths || paths.length !== 1) return;
    const chosen = paths[0];
    // The window's dialog offers every file; only tables go in.
    if (!/\.(csv|tsv)$/i.test(chosen)) {
      toast.show("Couldn't read CSV: choose a .csv or .tsv file");
      return;
    }
    let rel: string;
    try {
      rel = workspaceRelative(chosen, workspaceDir);
    } catch {
      setOutside(chosen);
      return;
    }
    await loadTable(rel);
  };

  const copyAndLoad = async () => {
    const chosen = outside;
    setOutside(null);
    if (!chosen) return;
    try {
      const [name] = await CoreApi.importPaths(folder, [chosen]);
      await loadTable(folder ? `${folder}/${name}` : name);
    } catch (e) {
      toast.show("Couldn't copy the CSV: " + errorText(e));
    }
  };

  const outsideDialog = outside ? (
    <ConfirmDialog
      title={`Copy “${fileBaseName(outside)}” into your folder?`}
      confirmLabel="Copy and load"
      onConfirm={() => void copyAndLoad()}
      onCancel={() => setOutside(null)}
    >
      <p>
        It is outside your Tallyleaf folder. A copy goes next to this graph{folder ? ` in ${folder}` : ""}, and the graph
        is made from the copy.
      </p>
    </ConfirmDialog>
  ) : null;

  const toastEl = <ExportToast toast={toast} workspaceDir={workspaceDir} folder={folder} />;

  if (!graph) {
    return (
      <div className="graph-editor" data-testid="graph-editor">
        <EditorTopBar name={name} title={relPath} status={file.status} onBack={onBack} />
        <div className="ed-loading">Loading…</div>
        {toastEl}
      </div>
    );
  }

  const mode = graph.mode === "math" ? "math" : "data";
  const style = graph.style ?? newGraphFile().style;
  const update = file.update;

  return (
    <div className="graph-editor" data-testid="graph-editor">
      <EditorTopBar name={name} title={relPath} status={file.status} onBack={onBack}>
        <div className="ed-switch" role="group" aria-label="Mode">
          <Button size="small" aria-pressed={mode === "data"} onClick={() => update((g) => void (g.mode = "data"))}>
            Data
          </Button>
          <Button size="small" aria-pressed={mode === "math"} onClick={() => update((g) => void (g.mode = "math"))}>
            Equations
          </Button>
        </div>
        <span className="ed-spacer" />
        <Button size="small" icon={<IconDownload size={16} />} onClick={() => void exportPng()}>
          Export PNG
        </Button>
      </EditorTopBar>
      <div className="graph-body">
        <aside className="graph-panel">
          <StylePanel style={style} update={update} />
          {mode === "data" ? <DataPanel graph={graph} update={update} onLoadCsv={() => void loadCsv()} /> : <MathPanel math={graph.math} update={update} />}
        </aside>
        <div className="graph-stage">
          <div className="graph-chart">
            <ChartView ref={chart} graph={graph} compiled={compiled} />
          </div>
        </div>
      </div>
      {outsideDialog}
      {toastEl}
    </div>
  );
}

type Update = (change: (draft: GraphFile) => void) => void;

// The chart's title, axis labels and legend. Like the equation rows, it
// draws again only when what it shows changes, not on every key elsewhere.
const StylePanel = memo(function StylePanel({ style, update }: { style: GraphFile["style"]; update: Update }) {
  return (
    <>
      <Field label="Title">
        <input value={style.title ?? ""} onChange={(e) => update((g) => void (g.style = { ...g.style, title: e.target.value }))} />
      </Field>
      <div className="graph-row">
        <Field label="X label" grow>
          <input
            value={style.xLabel ?? ""}
            onChange={(e) => update((g) => void (g.style = { ...g.style, xLabel: e.target.value }))}
          />
        </Field>
        <Field label="Y label" grow>
          <input
            value={style.yLabel ?? ""}
            onChange={(e) => update((g) => void (g.style = { ...g.style, yLabel: e.target.value }))}
          />
        </Field>
      </div>
      <label className="graph-check">
        <input
          type="checkbox"
          checked={!!style.legend}
          onChange={(e) => update((g) => void (g.style = { ...g.style, legend: e.target.checked }))}
        />
        Show legend
      </label>
    </>
  );
});

function DataPanel({ graph, update, onLoadCsv }: { graph: GraphFile; update: Update; onLoadCsv: () => void }) {
  const rows = Array.isArray(graph.data?.rows) ? graph.data.rows : [];
  const cols = tableColumns(rows);
  // Edits read the newest rows, not this render's: a key and a click can both
  // land before the next render.
  const setRows = (edit: (rows: string[][]) => string[][]) =>
    update((g) => void (g.data = { ...g.data, rows: edit(Array.isArray(g.data?.rows) ? g.data.rows : []) }));
  return (
    <>
      <Field label="Chart type">
        <select
          value={graph.data?.type ?? "bar"}
          onChange={(e) => update((g) => void (g.data = { ...g.data, type: e.target.value as GraphFile["data"]["type"] }))}
        >
          {CHART_TYPES.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
      </Field>
      <div className="graph-label">Data</div>
      <div className="graph-table-wrap">
        <table className="graph-table">
          <tbody>
            {rows.map((row, r) => (
              <tr key={r}>
                {Array.from({ length: cols }, (_, c) => (
                  <td key={c}>
                    <input
                      aria-label={`Row ${r + 1} column ${c + 1}`}
                      value={row[c] ?? ""}
                      placeholder={r === 0 ? (c === 0 ? "label" : `series ${c}`) : undefined}
                      onChange={(e) => {
                        const text = e.target.value;
                        setRows((now) => setCell(now, r, c, text));
                      }}
                    />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="graph-row graph-row--buttons">
        <Button size="small" icon={<IconPlus size={14} />} onClick={() => setRows(addRow)} title="Add a row">
          Row
        </Button>
        <Button size="small" icon={<IconPlus size={14} />} onClick={() => setRows(addColumn)} title="Add a column">
          Column
        </Button>
        <Button size="small" icon={<IconTrash size={14} />} onClick={() => setRows(removeRow)} title="Remove the last row">
          Row
        </Button>
        <Button
          size="small"
          icon={<IconTrash size={14} />}
          onClick={() => setRows(removeColumn)}
          title="Remove the last column"
        >
          Column
        </Button>
      </div>
      <Button icon={<IconUpload size={16} />} onClick={onLoadCsv}>
        Load from CSV…
      </Button>
    </>
  );
}

type MathEdit = (edit: (now: GraphFile["math"], exprs: GraphFile["math"]["exprs"]) => Partial<GraphFile["math"]>) => void;

const MathPanel = memo(function MathPanel({ math: given, update }: { math: GraphFile["math"] | undefined; update: Update }) {
  const math = given ?? newGraphFile().math;
  const exprs = Array.isArray(math.exprs) ? math.exprs : [];
  const win = math.window ?? newGraphFile().math.window;
  // Edits read the newest equations, not this render's (see DataPanel).
  const editMath = useCallback<MathEdit>(
    (edit) =>
      update((g) => {
        const now = g.math ?? newGraphFile().math;
        g.math = { ...now, ...edit(now, Array.isArray(now.exprs) ? now.exprs : []) };
      }),
    [update],
  );
  const setExpr = useCallback(
    (i: number, patch: Partial<{ text: string; color: string }>) =>
      editMath((_, now) => ({ exprs: now.map((e, k) => (k === i ? { ...e, ...patch } : e)) })),
    [editMath],
  );
  const removeExpr = useCallback((i: number) => editMath((_, now) => ({ exprs: now.filter((_, k) => k !== i) })), [editMath]);
  return (
    <>
      <div className="graph-label">Equations (use x)</div>
      {exprs.map((e, i) => (
        <EquationRow key={i} index={i} text={e.text ?? ""} color={e.color} onEdit={setExpr} onRemove={removeExpr} />
      ))}
      <Button
        size="small"
        icon={<IconPlus size={14} />}
        onClick={() =>
          editMath((_, now) => ({ exprs: [...now, { text: "x", color: seriesPalette[now.length % seriesPalette.length] }] }))
        }
      >
        Equation
      </Button>
      <WindowFields win={win} editMath={editMath} />
    </>
  );
});

// One equation's text, colour and remove button: a key redraws this row
// alone of the panel.
const EquationRow = memo(function EquationRow({
  index: i,
  text,
  color,
  onEdit,
  onRemove,
}: {
  index: number;
  text: string;
  color: string | undefined;
  onEdit: (i: number, patch: Partial<{ text: string; color: string }>) => void;
  onRemove: (i: number) => void;
}) {
  const problem = useMemo(() => equationProblem(text), [text]);
  const problemId = `graph-eq-problem-${i}`;
  return (
    <>
      <div className="graph-eq">
        <b style={{ color }}>y=</b>
        <input
          aria-label={`Equation ${i + 1}`}
          className="graph-eq__text"
          value={text}
          spellCheck={false}
          aria-invalid={problem ? true : undefined}
          aria-describedby={problem ? problemId : undefined}
          onChange={(ev) => onEdit(i, { text: ev.target.value })}
        />
        <input
          type="color"
          aria-label={`Colour of equation ${i + 1}`}
          value={color || "#2f5fc4"}
          onChange={(ev) => onEdit(i, { color: ev.target.value })}
        />
        <button type="button" className="graph-icon-btn" aria-label={`Remove equation ${i + 1}`} title="Remove" onClick={() => onRemove(i)}>
          <IconTrash size={15} />
        </button>
      </div>
      {problem ? (
        <p className="graph-eq__problem" id={problemId}>
          {problem}
        </p>
      ) : null}
    </>
  );
});

const WindowFields = memo(function WindowFields({ win, editMath }: { win: GraphFile["math"]["window"]; editMath: MathEdit }) {
  return (
    <>
      <div className="graph-label">Window</div>
      {(["xmin", "xmax", "ymin", "ymax"] as const).map((k) => (
        <label className="graph-win" key={k}>
          <span>{k}</span>
          <NumberInput value={Number(win[k] ?? 0)} onValue={(n) => editMath((now) => ({ window: { ...(now.window ?? newGraphFile().math.window), [k]: n } }))} />
        </label>
      ))}
    </>
  );
});
