// Files an editor could not write after it was closed, reported by the
// window so the message outlives the editor: the file, the error, "Retry"
// and "Discard". The content stays in memory until one of them is chosen.
import { useState } from "react";
import { discardUnsaved, retryUnsaved, useUnsavedFiles } from "../editors/unsavedFiles";
import "../kit/Toast.css";
import "./UnsavedFilesNotice.css";

export function UnsavedFilesNotice() {
  const files = useUnsavedFiles();
  const [busy, setBusy] = useState<string | null>(null);
  if (files.length === 0) return null;
  const f = files[0];
  const retry = async () => {
    setBusy(f.relPath);
    await retryUnsaved(f.relPath);
    setBusy(null);
  };
  return (
    <div className="toast-region unsaved-files" role="alert">
      <div className="toast">
        <span className="toast__text">
          Couldn't save {f.name}: {f.error}
          {files.length > 1 && ` (and ${files.length - 1} more)`}
        </span>
        <button type="button" className="toast__action" disabled={busy === f.relPath} onClick={() => void retry()}>
          Retry
        </button>
        <button type="button" className="toast__action" onClick={() => discardUnsaved(f.relPath)}>
          Discard
        </button>
      </div>
    </div>
  );
}
