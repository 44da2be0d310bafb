// The wizard's last step names the engine that will write the set, and lets
// the student switch between the two.
import { providerGuides } from "../assistant/providerGuides";
import type { MaterialBudget } from "./freeStudy";
import type { StudyEngine, StudyEngines } from "./studyEngines";

const n = (x: number) => x.toLocaleString("en-US");

export function providerChain(engines: StudyEngines): string {
  return engines.order.map((id) => providerGuides[id].name).join(" → ");
}

export function EngineChoice({
  engine,
  engines,
  budget,
  onChange,
}: {
  engine: StudyEngine;
  engines: StudyEngines;
  budget: MaterialBudget;
  onChange: (engine: StudyEngine) => void;
}) {
  const noKeys = !engines.keysLoading && engines.order.length === 0;
  const detail =
    engine === "claude"
      ? engines.claude === false
        ? "Claude Code wasn't found on this computer; Generate shows how to get it."
        : "Claude Code reads the chosen files itself."
      : `Your free AI models, in your order (${providerChain(engines)}), get the text of the chosen files: up to ${n(
          budget.total,
        )} characters, ${n(budget.perFile)} from one file.`;
  return (
    <div className="sd-engine" role="group" aria-labelledby="sd-engine-label">
      <p id="sd-engine-label" className="sd-caption">
        Written by
      </p>
      <div className="sd-engine__buttons">
        {(["claude", "free"] as const).map((e) => (
          <button
            key={e}
            type="button"
            className={"sd-filechip sd-engine__button" + (engine === e ? " on" : "")}
            aria-pressed={engine === e}
            disabled={e === "free" && noKeys}
            onClick={() => onChange(e)}
          >
            {e === "claude" ? "Claude Code" : "Free AI models"}
          </button>
        ))}
      </div>
      <p className="sd-engine__detail">
        {detail}
        {noKeys && " No free AI key is saved yet: add one in the Terminal tab to use the free models."}
      </p>
    </div>
  );
}
