// Pictures of a document are stored as asset URLs of absolute paths. After
// the workspace folder is moved or renamed those paths name the old place;
// the picture is then looked for at the same place inside the current
// workspace. Only what is shown changes: the stored address stays as it is.
import { CoreApi } from "../../lib/coreApi";
import { assetUrl, joinWorkspacePath } from "../../lib/paths";
import type { WorkspaceEntry } from "../../lib/types";
import { absPathOfAssetUrl } from "../exporters/helpers";

// Workspace-relative paths of every file in a listing.
export function filesOf(tree: readonly WorkspaceEntry[]): Set<string> {
  const files = new Set<string>();
  const walk = (entries: readonly WorkspaceEntry[]) => {
    for (const e of entries) {
      if (e.is_dir) walk(e.children ?? []);
      else files.add(e.rel_path);
    }
  };
  walk(tree);
  return files;
}

const rootOf = (workspaceDir: string) => workspaceDir.replace(/[/\\]+$/, "").replace(/\\/g, "/") + "/";

// The workspace file an absolute picture path stands for: the path itself
// when it lies in the workspace, otherwise the longest tail of it that is a
// file of the workspace (the part cut off was the old workspace). Null when
// nothing fits.
// Only listed files can answer, so the result never leaves the workspace.
export function movedPicturePath(absPath: string, workspaceDir: string, files: ReadonlySet<string>): string | null {
  const path = absPath.replace(/\\/g, "/");
  const segs = path.split("/").filter((s) => s !== "");
  if (segs.length === 0 || segs.some((s) => s === ".." || s === ".")) return null;
  const root = rootOf(workspaceDir);
  // Inside the current workspace the path is right, or the file is gone.
  if (path.startsWith(root)) return files.has(path.slice(root.length)) ? path.slice(root.length) : null;
  for (let i = 0; i < segs.length; i++) {
    const rel = segs.slice(i).join("/");
    if (files.has(rel)) return rel;
  }
  return null;
}

// The pictures of one document are looked up together: they share one listing.
let listing: Promise<Set<string>> | null = null;
function workspaceFiles(): Promise<Set<string>> {
  if (!listing) {
    const pending = CoreApi.listFiles().then(filesOf);
    listing = pending;
    const done = () => {
      if (listing === pending) listing = null;
    };
    pending.then(done, done);
  }
  return listing;
}

// The address to show for a stored picture address: a new asset URL when
// the picture moved with the workspace, null when the stored one is right
// or nothing better is found.
export async function shownPictureSource(src: string, workspaceDir: string): Promise<string | null> {
  const abs = absPathOfAssetUrl(src);
  if (abs === null || !workspaceDir) return null;
  // A path inside the current workspace is shown as stored, without a listing.
  if (abs.replace(/\\/g, "/").startsWith(rootOf(workspaceDir))) return null;
  const rel = movedPicturePath(abs, workspaceDir, await workspaceFiles());
  if (rel === null) return null;
  const url = assetUrl(joinWorkspacePath(workspaceDir, rel));
  return url === src ? null : url;
}

// An HTML fragment with each picture at the address it is shown from, so
// exports and printouts carry what the page shows.
export function withShownPictures(html: string, shown: ReadonlyMap<string, string>): string {
  if (shown.size === 0) return html;
  const doc = new DOMParser().parseFromString(html, "text/html");
  let changed = false;
  for (const img of doc.body.querySelectorAll("img")) {
    const url = shown.get(img.getAttribute("src") ?? "");
    if (url === undefined) continue;
    img.setAttribute("src", url);
    changed = true;
  }
  return changed ? doc.body.innerHTML : html;
}
