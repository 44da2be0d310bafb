// The word processor for tldoc files: one page of rich text, saved by
// itself shortly after every change, exported to Word, a web page or print.
import type { Editor, JSONContent } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { EditorContent, useEditor } from "@tiptap/react";
import { useEffect, useRef, useState } from "react";
import { Button, Dialog, Field, MenuButton, useToast } from "../../kit";
import { ExportToast } from "../ExportToast";
import { CoreApi } from "../../lib/coreApi";
import { errorText } from "../../lib/errorText";
import { IconDownload } from "../../lib/icons";
import { assetUrl, joinWorkspacePath } from "../../lib/paths";
import { Platform } from "../../lib/platform";
import type { WorkspaceEntry } from "../../lib/types";
import { exportDocx, exportHtml } from "../exporters/document";
import { EditorTopBar } from "../EditorTopBar";
import { fileBaseName, keepUnreadableOriginal, loadDocumentFile, newDocumentFile, writeEditorFile } from "../formats";
import { withKnownTypes } from "../normalise";
import { keepUnsaved, takeUnsaved } from "../unsavedFiles";
import { Autosave, type SaveStatus } from "./autosave";
import { documentExtensions } from "./extensions";
import { shownPictureSource, withShownPictures } from "./movedPictures";
import { openPrintView } from "./print";
import { Toolbar } from "./Toolbar";
import "./document.css";

export interface DocumentEditorProps {
  entry: WorkspaceEntry;
  workspaceDir: string;
  onBack: () => void;
  isNew?: boolean;
}

const IMAGE_EXTS = ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp"];

export function folderOf(relPath: string): string {
  const i = relPath.lastIndexOf("/");
  return i < 0 ? "" : relPath.slice(0, i);
}


// Puts a stored tree into the engine without an undo step or a change
// event; a tree the engine's schema refuses is answered with false.
function loadTree(editor: Editor, doc: unknown): boolean {
  let node: PmNode;
  try {
    node = editor.schema.nodeFromJSON(doc);
    node.check();
  } catch {
    return false;
  }
  editor
    .chain()
    .setMeta("addToHistory", false)
    .setContent(node.toJSON() as JSONContent, { emitUpdate: false })
    .run();
  return true;
}

export default function DocumentEditor({ entry, workspaceDir, onBack, isNew }: DocumentEditorProps) {
  const relPath = entry.rel_path;
  const name = fileBaseName(relPath);
  const folder = folderOf(relPath);
  const [status, setStatus] = useState<SaveStatus>("loading");
  const toast = useToast(3000);
  const [linkAnswer, setLinkAnswer] = useState<string | null>(null);
  // The newest tree; immutable, so reading it later is safe even after the
  // engine is gone (the save on leaving).
  const latest = useRef<PmNode | null>(null);
  const saverRef = useRef<Autosave<JSONContent> | null>(null);
  const unreadable = useRef(false);
  // Pictures shown from another address than the stored one (a moved
  // workspace), by stored address.
  const movedPictures = useRef(new Map<string, string>());
  const workspaceRef = useRef(workspaceDir);
  workspaceRef.current = workspaceDir;

  const editor = useEditor(
    {
      extensions: documentExtensions({
        pictureSource: async (src) => {
          const url = await shownPictureSource(src, workspaceRef.current);
          if (url) movedPictures.current.set(src, url);
          return url;
        },
      }),
      content: "",
      immediatelyRender: true,
      shouldRerenderOnTransaction: false,
      editorProps: { attributes: { class: "doc-prose", "aria-label": name, spellcheck: "true" } },
      onUpdate: ({ editor: e }) => {
        latest.current = e.state.doc;
        saverRef.current?.changed();
      },
    },
    [relPath],
  );

  useEffect(() => {
    if (!editor) return;
    let live = true;
    const write = async (doc: JSONContent) => {
      if (unreadable.current) {
        // The first save would overwrite a file that could not be read:
        // keep the original beside it.
        const aside = await keepUnreadableOriginal(relPath);
        unreadable.current = false;
        if (aside && live) toast.show(`${name} could not be read; the original is kept as ${aside}`);
      }
      await writeEditorFile(relPath, { kind: "tallyleaf/doc", v: 1, doc });
    };
    const saver = new Autosave<JSONContent>({
      delayMs: 700,
      snapshot: () => (latest.current ?? editor.state.doc).toJSON() as JSONContent,
      write,
      onStatus: (s) => live && setStatus(s),
      onError: (e) => live && toast.show(errorText(e)),
      onLost: (e, doc) => keepUnsaved(relPath, e, doc, () => write(doc)),
    });
    saverRef.current = saver;
    setStatus("loading");
    loadDocumentFile(relPath)
      .catch(() => ({ value: newDocumentFile().doc, fresh: true, unreadable: false }))
      .then((loaded) => {
        if (!live || editor.isDestroyed) return;
        unreadable.current = loaded.unreadable;
        const known = withKnownTypes(loaded.value, new Set(Object.keys(editor.schema.nodes)), new Set(Object.keys(editor.schema.marks)));
        if (known.changed) unreadable.current = true;
        if (!loadTree(editor, known.value)) {
          // A tree of unknown nodes would be destroyed by the first save.
          unreadable.current = true;
          loadTree(editor, newDocumentFile().doc);
        }
        // What the last visit could not write is newer than the file.
        const kept = takeUnsaved(relPath);
        if (kept !== undefined) loadTree(editor, kept);
        latest.current = editor.state.doc;
        saver.loaded();
        if (kept !== undefined) saver.changed();
        // A document just made is for typing into at once.
        if (isNew) editor.commands.focus("end");
      });
    return () => {
      live = false;
      saverRef.current = null;
      void saver.close();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, relPath]);

  const html = () => withShownPictures(editor?.getHTML() ?? "", movedPictures.current);

  const runExport = async (which: "docx" | "html") => {
    try {
      const written =
        which === "docx"
          ? await exportDocx(html(), relPath, { workspaceDir })
          : await exportHtml(html(), relPath, name, { workspaceDir });
      toast.show("Exported " + fileBaseName(written));
    } catch (e) {
      toast.show("Export failed: " + errorText(e));
    }
  };

  const insertImage = async () => {
    if (!editor) return;
    try {
      const paths = await Platform.pickFiles("Insert image");
      if (!paths || paths.length !== 1) return;
      const ext = paths[0].split(".").pop()?.toLowerCase() ?? "";
      // The window's dialog offers every file; only pictures go in.
      if (!paths[0].includes(".") || !IMAGE_EXTS.includes(ext)) {
        toast.show("Not a picture: choose a png, jpg, jpeg, gif, webp, svg or bmp file");
        return;
      }
      const [stored] = await CoreApi.importPaths(folder, [paths[0]]);
      const rel = folder ? `${folder}/${stored}` : stored;
      editor.chain().focus().setImage({ src: assetUrl(joinWorkspacePath(workspaceDir, rel)) }).run();
    } catch (e) {
      toast.show(errorText(e));
    }
  };

  const answerLink = (answer: string | null) => {
    setLinkAnswer(null);
    if (!editor) return;
    if (answer === null) {
      editor.commands.focus();
      return;
    }
    if (answer === "") editor.chain().focus().extendMarkRange("link").unsetLink().run();
    else editor.chain().focus().extendMarkRange("link").setLink({ href: answer }).run();
  };


  return (
    <div className="doc-editor" data-testid="document-editor">
      <EditorTopBar name={name} title={relPath} status={status} onBack={onBack}>
        <span className="ed-spacer" />
        <MenuButton
          className="btn btn--small doc-export"
          label="Export"
          items={[
            { label: "Word (.docx)", onSelect: () => void runExport("docx") },
            { label: "Web page (.html)", onSelect: () => void runExport("html") },
            { label: "Print / PDF…", onSelect: () => openPrintView(name, html(), joinWorkspacePath(workspaceDir, folder)) },
          ]}
        >
          <IconDownload size={16} />
          Export
        </MenuButton>
      </EditorTopBar>
      {editor && (
        <Toolbar
          editor={editor}
          onLink={() => setLinkAnswer((editor.getAttributes("link").href as string | undefined) ?? "https://")}
          onImage={() => void insertImage()}
        />
      )}
      <div className="doc-scroll">
        <div className="doc-page">{editor && <EditorContent editor={editor} />}</div>
      </div>
      {linkAnswer !== null && <LinkPrompt initial={linkAnswer} onAnswer={answerLink} />}
      <ExportToast toast={toast} workspaceDir={workspaceDir} folder={folder} />
    </div>
  );
}

function LinkPrompt({ initial, onAnswer }: { initial: string; onAnswer: (answer: string | null) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <Dialog
      title="Link URL"
      onClose={() => onAnswer(null)}
      footer={
        <>
          <Button onClick={() => onAnswer(null)}>Cancel</Button>
          <Button variant="primary" type="submit" form="doc-link-form">
            OK
          </Button>
        </>
      }
    >
      <form
        id="doc-link-form"
        onSubmit={(e) => {
          e.preventDefault();
          onAnswer(value);
        }}
      >
        <Field label="Address">
          <input
            className="doc-link-input"
            data-autofocus
            value={value}
            onChange={(e) => setValue(e.target.value)}
            onFocus={(e) => e.target.select()}
          />
        </Field>
      </form>
    </Dialog>
  );
}
