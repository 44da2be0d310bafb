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
  // Made a moment ago from the New menu: it opens ready for typing.
  isNew?: boolean;
  // Where to open it: the 1-based page of a PDF or slide of a deck.
  at?: number | null;
}

export type LazyView = ComponentType<OpenFileProps> & {
  // Loads the view ahead of its first use; a view loaded so is shown at once
  // rather than after a fallback, which React keeps up for at least 300 ms.
  preload: () => Promise<void>;
};

function lazyView(load: () => Promise<ComponentType<OpenFileProps>>): LazyView {
  let loaded: ComponentType<OpenFileProps> | null = null;
  let loading: Promise<ComponentType<OpenFileProps>> | null = null;
  const start = () => (loading ??= load().then((c) => (loaded = c)));
  const Lazy = lazy(() => start().then((c) => ({ default: c })));
  const View = ((props: OpenFileProps) => {
    const Loaded = loaded;
    return Loaded ? <Loaded {...props} /> : <Lazy {...props} />;
  }) as LazyView;
  View.preload = () => start().then(() => undefined);
  return View;
}

export const EDITORS: Record<EditorExt, LazyView> = {
  // Document editor
  tldoc: lazyView(() => import("../editors/document/DocumentEditor").then((m) => m.default)),
  // Slides editor
  tlslides: lazyView(() => import("../editors/slides/SlidesEditor").then((m) => m.default)),
  // Graph editor
  tlgraph: lazyView(() => import("../editors/graph/GraphEditor").then((m) => m.default)),
};

export const FileViewer = lazyView(() => import("./FileViewer").then((m) => m.FileViewer));
