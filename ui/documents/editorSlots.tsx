// Which component opens a file inside the Documents tab. Each one loads the
// first time a file needs it; an editor replaces its line here.
import { lazy, type ComponentType } from "react";
import type { EditorExt } from "../editors/formats";
import type { WorkspaceEntry } from "../lib/types";

export interface OpenFileProps {
  entry: WorkspaceEntry;
  // Absolute path of the workspace folder.
  workspaceDir: string;
  // Closes the file and shows the grid again.
  onBack: () => void;
}

function lazyView(load: () => Promise<ComponentType<OpenFileProps>>): ComponentType<OpenFileProps> {
  return lazy(() => load().then((c) => ({ default: c })));
}

export const EDITORS: Record<EditorExt, ComponentType<OpenFileProps>> = {
  // Document editor
  tldoc: lazyView(() => import("../editors/document/DocumentEditor").then((m) => m.default)),
  // Slides editor
  tlslides: lazyView(() => import("../editors/slides/SlidesEditor").then((m) => m.default)),
  // Graph editor
  tlgraph: lazyView(() => import("../editors/graph/GraphEditor").then((m) => m.default)),
};

export const FileViewer = lazyView(() => import("./FileViewer").then((m) => m.FileViewer));
