// A save that fails after the editor has closed (Back on a full disk): the
// window says so, keeps the content, and writes it on Retry.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { useState, type ComponentType } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installHandlers, textFileHandlers, type FakeCore } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import { UnsavedFilesNotice } from "../shell/UnsavedFilesNotice";
import DocumentEditor from "./document/DocumentEditor";
import GraphEditor from "./graph/GraphEditor";
import { discardUnsaved } from "./unsavedFiles";

const FULL = "No space left on device (os error 28)";

let core: FakeCore | null = null;
afterEach(() => {
  cleanup();
  for (const [, , rel] of EDITORS) discardUnsaved(rel);
  core?.uninstall();
  core = null;
  vi.restoreAllMocks();
});

type View = ComponentType<{ entry: WorkspaceEntry; workspaceDir: string; onBack: () => void }>;

function Window({ View, rel }: { View: View; rel: string }) {
  const [open, setOpen] = useState(true);
  const entry: WorkspaceEntry = { name: rel.split("/").pop()!, rel_path: rel, is_dir: false, ext: rel.split(".").pop()!, size: 1, modified: 0, children: null };
  return (
    <>
      {open ? <View entry={entry} workspaceDir="/home/sam/W" onBack={() => setOpen(false)} /> : <button onClick={() => setOpen(true)}>Reopen</button>}
      <UnsavedFilesNotice />
    </>
  );
}

const EDITORS: Array<[string, View, string, string, () => void, (text: string) => string]> = [
  [
    "graph",
    GraphEditor,
    "Labs/Growth.tlgraph",
    JSON.stringify({ kind: "tallyleaf/graph", v: 1, mode: "data", style: { title: "Old", xLabel: "", yLabel: "", legend: true, colors: [] } }),
    () => fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Last words" } }),
    (text) => JSON.parse(text).style.title,
  ],
  [
    "document",
    DocumentEditor,
    "Notes/Essay.tldoc",
    JSON.stringify({ kind: "tallyleaf/doc", v: 1, doc: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "Old" }] }] } }),
    () => {
      const editor = (document.querySelector(".ProseMirror") as unknown as { editor: Editor }).editor;
      act(() => void editor.commands.setContent("<p>Last words</p>", { emitUpdate: true }));
    },
    (text) => JSON.parse(text).doc.content[0].content[0].text,
  ],
];

describe("a save that fails after leaving an editor", () => {
  it.each(EDITORS)("%s: is reported with the file and the error, kept, and written on Retry", async (_kind, View, rel, text, edit, shown) => {
    const files: Record<string, string> = { [rel]: text };
    let full = true;
    const write = textFileHandlers(files).write_text_file;
    core = installHandlers({
      ...textFileHandlers(files),
      write_text_file: (a) => {
        if (full) throw FULL;
        return write(a);
      },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Window View={View} rel={rel} />);
    await waitFor(() => expect(document.querySelector("[data-status]")?.getAttribute("data-status")).toBe("saved"));
    edit();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    const name = rel.split("/").pop();
    expect((await screen.findByRole("alert")).textContent).toContain(`Couldn't save ${name}: ${FULL}`);
    expect(shown(files[rel])).toBe("Old");
    // Still full: the notice stays, with the newest error.
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(core!.callsOf("write_text_file").length).toBeGreaterThan(1));
    expect(screen.getByRole("alert")).toBeTruthy();
    full = false;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(shown(files[rel])).toBe("Last words"));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it.each(EDITORS)("%s: reopening the file shows the content not yet written and saves it", async (_kind, View, rel, text, edit, shown) => {
    const files: Record<string, string> = { [rel]: text };
    let full = true;
    const write = textFileHandlers(files).write_text_file;
    core = installHandlers({
      ...textFileHandlers(files),
      write_text_file: (a) => {
        if (full) throw FULL;
        return write(a);
      },
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Window View={View} rel={rel} />);
    await waitFor(() => expect(document.querySelector("[data-status]")?.getAttribute("data-status")).toBe("saved"));
    edit();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await screen.findByRole("alert");
    full = false;
    fireEvent.click(screen.getByRole("button", { name: "Reopen" }));
    await waitFor(() => expect(shown(files[rel])).toBe("Last words"), { timeout: 3000 });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Discard forgets the content and leaves the file as it was", async () => {
    const [, View, rel, text, edit, shown] = EDITORS[0];
    const files: Record<string, string> = { [rel]: text };
    core = installHandlers({ ...textFileHandlers(files), write_text_file: () => { throw FULL; } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Window View={View} rel={rel} />);
    await waitFor(() => expect(document.querySelector("[data-status]")?.getAttribute("data-status")).toBe("saved"));
    edit();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await screen.findByRole("alert");
    fireEvent.click(screen.getByRole("button", { name: "Discard" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(shown(files[rel])).toBe("Old");
  });
});
