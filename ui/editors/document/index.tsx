// The document editor is loaded the first time a document is opened: the
// Documents tab and the first paint carry none of the editing engine.
import { lazy, Suspense } from "react";
import type { DocumentEditorProps } from "./DocumentEditor";

const Editor = lazy(() => import("./DocumentEditor"));

export function LazyDocumentEditor(props: DocumentEditorProps) {
  return (
    <Suspense fallback={null}>
      <Editor {...props} />
    </Suspense>
  );
}
