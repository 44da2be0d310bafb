// Stand-ins for the three editors until each one lands: they name the
// editor and the file and lead back to the grid.
import type { OpenFileProps } from "./editorSlots";
import { FileBar } from "./FileBar";

function EditorPlaceholder({ entry, onBack, editor }: OpenFileProps & { editor: string }) {
  return (
    <div className="docs-panel" data-editor-placeholder={editor}>
      <FileBar name={entry.name} ext={entry.ext} onBack={onBack} />
      <div className="docs-body docs-note">
        <p>
          The <b>{editor}</b> editor is coming soon.
        </p>
      </div>
    </div>
  );
}

export function DocumentEditorPlaceholder(p: OpenFileProps) {
  return <EditorPlaceholder {...p} editor="Document" />;
}
export function SlidesEditorPlaceholder(p: OpenFileProps) {
  return <EditorPlaceholder {...p} editor="Slides" />;
}
export function GraphEditorPlaceholder(p: OpenFileProps) {
  return <EditorPlaceholder {...p} editor="Graph" />;
}
