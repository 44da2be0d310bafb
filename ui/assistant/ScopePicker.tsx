// What the assistant may read: everything, one class folder, or nothing.
import { IconFolder, IconMortarboard, IconSparkles } from "../lib/icons";
import type { WorkspaceEntry } from "../lib/types";
import type { ChatScope } from "./context";
import { providerGuides, type ProviderId } from "./providerGuides";

export function ScopePicker({
  order,
  classes,
  onPick,
  onManage,
}: {
  order: ProviderId[];
  classes: WorkspaceEntry[];
  onPick: (scope: ChatScope) => void;
  onManage: () => void;
}) {
  const n = classes.length;
  return (
    <div className="ai-scopes">
      <div className="ai-scopes__order">
        <span>
          Trying in order: <b>{order.map((id) => providerGuides[id].name).join(" → ")}</b>
        </span>
        <button type="button" className="tt-chip" onClick={onManage}>
          Manage models
        </button>
      </div>
      <h2 className="ai-scopes__heading">What should the AI work with?</h2>
      <p className="ai-scopes__lead">
        Pick a class and it can read that class's files, calendar and to-dos. Or give it everything.
      </p>
      <div className="ai-scopes__grid">
        <button type="button" className="ai-card ai-card--hero" onClick={() => onPick({ kind: "all" })}>
          <IconMortarboard size={22} />
          <span className="ai-card__title">Everything</span>
          <span className="ai-card__sub">{`All ${n} class${n === 1 ? "" : "es"} + your schedule`}</span>
        </button>
        {classes.map((cls) => (
          <button
            type="button"
            key={cls.rel_path}
            className="ai-card"
            onClick={() => onPick({ kind: "class", cls })}
          >
            <IconFolder size={22} />
            <span className="ai-card__title">{cls.name}</span>
            <span className="ai-card__sub">Just this class</span>
          </button>
        ))}
        <button type="button" className="ai-card" onClick={() => onPick({ kind: "none" })}>
          <IconSparkles size={22} />
          <span className="ai-card__title">Regular chat</span>
          <span className="ai-card__sub">No class context</span>
        </button>
      </div>
      {n === 0 && (
        <p className="ai-scopes__none">No class folders yet. Add one in the Documents tab and it'll show up here.</p>
      )}
    </div>
  );
}
