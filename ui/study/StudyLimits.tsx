// The Study home says plainly what can write a set here, and when nothing
// can, how to get either engine.
import { Button } from "../kit";
import { providerChain } from "./EngineChoice";
import type { StudyEngines } from "./studyEngines";

export function StudyLimits({
  engines,
  onAddKey,
  onGetClaude,
}: {
  engines: StudyEngines;
  onAddKey?: () => void;
  onGetClaude: () => void;
}) {
  if (engines.claude === null || engines.keysLoading) return null;
  const free = engines.order.length > 0;
  if (engines.claude && free)
    return <p className="sd-limits">Sets are written by Claude Code or by your free AI models ({providerChain(engines)}).</p>;
  if (engines.claude)
    return (
      <p className="sd-limits">Sets are written by Claude Code. With a free AI key saved, the free models could write them too.</p>
    );
  if (free)
    return (
      <p className="sd-limits">
        Sets are written by your free AI models ({providerChain(engines)}), from the text of the files you choose. Claude Code,
        which reads whole files itself, isn't installed.
      </p>
    );
  return (
    <div className="sd-limits sd-limits--none">
      <p>
        Nothing can write a set yet. Add a free AI key (it takes about two minutes) or install Claude Code.
      </p>
      <div className="sd-limits__actions">
        {onAddKey && (
          <Button variant="primary" onClick={onAddKey}>
            Add a free key
          </Button>
        )}
        <Button onClick={onGetClaude}>Get Claude Code</Button>
      </div>
    </div>
  );
}
