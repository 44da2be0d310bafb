// Shapes of what the core sends and stores.

export type FolderIcon = { kind: "emoji"; value: string };

export interface Config {
  schemaVersion: number;
  workspaceDir: string | null;
  setupComplete: boolean;
  tutorialComplete: boolean;
  tutorialChaptersSeen: string[];
  folderIcons: Record<string, unknown>;
  theme: string;
  terminalEnabled: boolean;
  terminalNoticeSeen: boolean;
  arcadeGame: string;
  arcadeSkin: string;
  lastSeenVersion: string | null;
  aiChoice: string | null;
  aiOrder: string[];
}

export interface WorkspaceEntry {
  name: string;
  rel_path: string;
  is_dir: boolean;
  ext: string | null;
  size: number;
  modified: number | null;
  children: WorkspaceEntry[] | null;
}

// One answer of search_workspace: page is the 1-based PDF page or slide.
export interface SearchHit {
  rel_path: string;
  page?: number;
  snippet: string;
}

export interface SearchProgress {
  indexed: number;
  total: number;
}

export interface SearchStatus extends SearchProgress {
  state: "indexing" | "ready";
  skipped: { rel_path: string; reason: string }[];
}

export interface ChatMessage {
  role: string;
  content: string;
}
