// Hits of search_workspace grouped by file, in the order of each file's best
// hit, and how a hit's place in its file is named.
import type { SearchHit } from "../lib/types";

export interface HitGroup {
  relPath: string;
  hits: SearchHit[];
}

export function groupHits(hits: readonly SearchHit[]): HitGroup[] {
  const groups = new Map<string, HitGroup>();
  for (const h of hits) {
    let g = groups.get(h.rel_path);
    if (!g) groups.set(h.rel_path, (g = { relPath: h.rel_path, hits: [] }));
    g.hits.push(h);
  }
  return [...groups.values()];
}

export function extOf(relPath: string): string {
  const name = relPath.slice(relPath.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

// "Page 7" in a PDF, "Slide 2" in a deck; nothing for other files.
export function placeLabel(hit: SearchHit): string | null {
  if (hit.page == null) return null;
  const ext = extOf(hit.rel_path);
  return (ext === "pptx" || ext === "tlslides" ? "Slide " : "Page ") + hit.page;
}
