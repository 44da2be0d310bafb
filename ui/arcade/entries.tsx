// The arcade's two places in the shell, each loaded on first show so the
// start-up script does not carry the games. The host element is there from
// the first render, so the shell's page keeps one child throughout.
import { lazy, Suspense } from "react";
import type { ArcadePanelProps, StudyBreakCabinetProps } from "../shell/pageTypes";

const Panel = lazy(() => import("./ArcadePanel").then((m) => ({ default: m.ArcadePanel })));
const Box = lazy(() => import("./StudyBreak").then((m) => ({ default: m.StudyBreak })));

export function ArcadePanelEntry(props: ArcadePanelProps) {
  return (
    <div className="arcade-host">
      <Suspense fallback={null}>
        <Panel {...props} />
      </Suspense>
    </div>
  );
}

export function StudyBreakEntry(props: StudyBreakCabinetProps) {
  return (
    <div className="study-break-host">
      <Suspense fallback={null}>
        <Box {...props} />
      </Suspense>
    </div>
  );
}
