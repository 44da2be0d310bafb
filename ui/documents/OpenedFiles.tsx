// Files the desktop hands the program (a file manager's "Open with", a
// launch with file arguments): one inside the workspace opens where it is;
// one outside is offered a copy into a folder of the workspace first, since
// Tallyleaf works only on its own folder.
import { useState } from "react";
import { Button, Dialog, Field } from "../kit";
import type { WorkspaceEntry } from "../lib/types";

// The workspace-relative path of `path`, or null when it lies outside.
export function relativeToWorkspace(workspaceDir: string, path: string): string | null {
  if (!workspaceDir || !path.startsWith("/")) return null;
  const root = workspaceDir.replace(/\/+$/, "");
  const clean = path.replace(/\/+/g, "/");
  if (!clean.startsWith(root + "/")) return null;
  const rel = clean.slice(root.length + 1);
  if (!rel || rel.split("/").some((s) => s === "" || s === "." || s === "..")) return null;
  return rel;
}

// Every folder of the listing, the workspace itself ("") first.
export function workspaceFolders(tree: WorkspaceEntry[]): string[] {
  const out = [""];
  const walk = (entries: WorkspaceEntry[]) => {
    for (const e of entries) {
      if (!e.is_dir) continue;
      out.push(e.rel_path);
      walk(e.children ?? []);
    }
  };
  walk(tree);
  return out;
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function CopyIntoWorkspace(props: {
  path: string;
  folders: string[];
  initial: string;
  busy: boolean;
  onCancel: () => void;
  onCopy: (relFolder: string) => void;
}) {
  const [dest, setDest] = useState(props.folders.includes(props.initial) ? props.initial : "");
  return (
    <Dialog
      title={`Copy “${baseName(props.path)}” into your folder?`}
      onClose={props.onCancel}
      className="docs-prompt"
      testId="copy-into-workspace"
      footer={
        <>
          <Button onClick={props.onCancel}>Cancel</Button>
          <Button variant="primary" disabled={props.busy} onClick={() => props.onCopy(dest)}>
            Copy and open
          </Button>
        </>
      }
    >
      <p className="docs-copy-from">
        It is outside your Tallyleaf folder ({props.path}). Tallyleaf opens a copy there; the original stays as it is.
      </p>
      <Field label="Copy into">
        <select className="input" value={dest} onChange={(e) => setDest(e.target.value)} data-autofocus>
          {props.folders.map((f) => (
            <option key={f} value={f}>
              {f === "" ? "Your folder (top level)" : f}
            </option>
          ))}
        </select>
      </Field>
    </Dialog>
  );
}
