import type { Editor } from "@tiptap/core";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installHandlers, textFileHandlers, type FakeCore, type Handler } from "../../lib/fakeCore";
import type { WorkspaceEntry } from "../../lib/types";
import DocumentEditor from "./DocumentEditor";

const ROOT = "/home/sam/Tallyleaf";

function entry(rel: string): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: false, ext: "tldoc", size: 1, modified: 0, children: null };
}

const docFile = (content: unknown[]) => JSON.stringify({ kind: "tallyleaf/doc", v: 1, doc: { type: "doc", content } });
const para = (text: string) => ({ type: "paragraph", content: [{ type: "text", text }] });

let core: FakeCore | null = null;
afterEach(() => {
  cleanup();
  core?.uninstall();
  core = null;
});

// A workspace of files in memory, behind the real command client.
function workspace(files: Record<string, string>, extra: Record<string, Handler> = {}) {
  core = installHandlers({
    ...textFileHandlers(files),
    rename_entry: (a) => {
      const from = a.relPath as string;
      const to = from.replace(/[^/]*$/, a.newName as string);
      if (files[to] !== undefined) throw "a file with that name already exists";
      files[to] = files[from];
      delete files[from];
      return null;
    },
    ...extra,
  });
  return core;
}

async function open(rel: string) {
  const onBack = () => {};
  const view = render(<DocumentEditor entry={entry(rel)} workspaceDir={ROOT} onBack={onBack} />);
  await waitFor(() => expect(status()).toBe("saved"));
  const editor = (document.querySelector(".ProseMirror") as unknown as { editor: Editor }).editor;
  return { view, editor };
}

interface J {
  type?: string;
  text?: string;
  attrs?: Record<string, unknown>;
  content?: J[];
  marks?: J[];
}
const tree = (editor: Editor) => editor.getJSON() as J;

const status = () => document.querySelector("[data-status]")?.getAttribute("data-status");
const saved = (files: Record<string, string>, rel: string) => JSON.parse(files[rel]);

describe("document editor", () => {
  it("loads, saves the whole container 700 ms after a change and shows the status", async () => {
    const files = { "Notes/Essay.tldoc": docFile([para("Hello")]) };
    const c = workspace(files);
    const { editor } = await open("Notes/Essay.tldoc");
    expect(screen.getByText("Saved")).toBeTruthy();
    expect(editor.getText()).toBe("Hello");
    // Loading is not an edit: nothing to undo, nothing written.
    expect((screen.getByLabelText("Undo") as HTMLButtonElement).disabled).toBe(true);
    act(() => {
      editor.commands.insertContentAt(editor.state.doc.content.size - 1, " world");
    });
    expect(screen.getByText("Unsaved")).toBeTruthy();
    expect(c.callsOf("write_text_file")).toHaveLength(0);
    await waitFor(() => expect(status()).toBe("saved"), { timeout: 3000 });
    expect(c.callsOf("write_text_file")).toHaveLength(1);
    const file = saved(files, "Notes/Essay.tldoc");
    expect(Object.keys(file)).toEqual(["kind", "v", "doc"]);
    expect(file.doc.content[0].content[0].text).toBe("Hello world");
    expect(files["Notes/Essay.tldoc"]).toBe(JSON.stringify(file, null, 2));
  });

  it.each([
    ["plain text", "hello", "Essay.tldoc.unreadable"],
    ["nodes the editor does not know", docFile([{ type: "mystery", content: [] }]), "Essay.tldoc.unreadable"],
  ])("a file of %s opens empty and is kept beside the first save", async (_, original, aside) => {
    const files: Record<string, string> = { "Essay.tldoc": original };
    workspace(files);
    const { editor } = await open("Essay.tldoc");
    expect(editor.isEmpty).toBe(true);
    expect(files["Essay.tldoc"]).toBe(original);
    act(() => {
      editor.commands.insertContent("a");
    });
    await waitFor(() => expect(status()).toBe("saved"), { timeout: 3000 });
    expect(files[aside]).toBe(original);
    expect(saved(files, "Essay.tldoc").doc.content[0].content[0].text).toBe("a");
    expect(screen.getByRole("status").textContent).toContain(`kept as ${aside}`);
  });

  it.each([
    ["without a change writes nothing", false, 0],
    ["right after a change saves at once", true, 1],
  ])("leaving %s", async (_, change, writes) => {
    const files = { "Essay.tldoc": docFile([para("x")]) };
    const c = workspace(files);
    const { view, editor } = await open("Essay.tldoc");
    if (change) act(() => void editor.commands.insertContent("y"));
    view.unmount();
    await waitFor(() => expect(c.callsOf("write_text_file")).toHaveLength(writes));
    if (change) expect(saved(files, "Essay.tldoc").doc.content[0].content[0].text).toMatch(/^(xy|yx)$/);
  });

  it("a size and a swatch colour make one text-style mark with both", async () => {
    const files = { "Essay.tldoc": docFile([para("Big red")]) };
    workspace(files);
    const { editor } = await open("Essay.tldoc");
    act(() => void editor.commands.selectAll());
    const sizes = [...(screen.getByLabelText("Size") as HTMLSelectElement).options].map((o) => o.text);
    expect(sizes).toEqual(["Size", "12px", "14px", "16px", "18px", "24px", "32px"]);
    fireEvent.change(screen.getByLabelText("Size"), { target: { value: "32px" } });
    fireEvent.click(screen.getByLabelText("#bc2016"));
    await waitFor(() => expect(status()).toBe("saved"), { timeout: 3000 });
    expect(saved(files, "Essay.tldoc").doc.content[0].content[0].marks).toEqual([
      { type: "textStyle", attrs: { color: "#bc2016", fontFamily: null, fontSize: "32px" } },
    ]);
    expect(editor.getHTML()).toMatch(/<span style="color: [^"]+; font-size: 32px;?">Big red<\/span>/);
  });

  it("the block list shows the first three heading levels and Paragraph for the rest", async () => {
    workspace({ "Essay.tldoc": docFile([para("x")]) });
    const { editor } = await open("Essay.tldoc");
    const list = screen.getByLabelText("Block type") as HTMLSelectElement;
    for (const [level, shown] of [
      [2, "Heading 2"],
      [4, "Paragraph"],
      [6, "Paragraph"],
    ] as const) {
      act(() => void editor.commands.setHeading({ level }));
      expect(list.selectedOptions[0].textContent).toBe(shown);
    }
    fireEvent.change(list, { target: { value: "0" } });
    expect(tree(editor).content![0].type).toBe("paragraph");
  });

  it("the link prompt sets, keeps on Cancel and removes on an empty answer", async () => {
    const files = { "Essay.tldoc": docFile([para("see here")]) };
    workspace(files);
    const { editor } = await open("Essay.tldoc");
    const ask = (answer: string | null) => {
      act(() => void editor.commands.setTextSelection({ from: 5, to: 9 }));
      fireEvent.click(screen.getByLabelText("Link"));
      const dialog = screen.getByRole("dialog", { name: "Link URL" });
      const input = dialog.querySelector("input")!;
      if (answer === null) {
        fireEvent.click(screen.getByText("Cancel"));
        return;
      }
      fireEvent.change(input, { target: { value: answer } });
      fireEvent.submit(input.form!);
    };
    ask("https://example.org/a");
    const linkOf = () => tree(editor).content![0].content!.find((n) => n.marks)?.marks?.[0];
    expect(linkOf()).toMatchObject({
      type: "link",
      attrs: { href: "https://example.org/a", target: "_blank", rel: "noopener noreferrer nofollow" },
    });
    // Pre-filled with the link's address.
    act(() => void editor.commands.setTextSelection(6));
    fireEvent.click(screen.getByLabelText("Link"));
    expect((screen.getByRole("dialog").querySelector("input") as HTMLInputElement).value).toBe("https://example.org/a");
    fireEvent.click(screen.getByText("Cancel"));
    ask(null);
    expect(linkOf()?.attrs?.href).toBe("https://example.org/a");
    ask("");
    expect(linkOf()).toBeUndefined();
  });

  it("inserts a 3 by 3 table with a header row; table buttons only inside it", async () => {
    workspace({ "Essay.tldoc": docFile([para("x")]) });
    const { editor } = await open("Essay.tldoc");
    expect(screen.queryByLabelText("Add row")).toBeNull();
    fireEvent.click(screen.getByLabelText("Insert table"));
    const table = tree(editor).content!.find((n) => n.type === "table")!;
    expect(table.content!.map((row) => row.content!.map((c) => c.type))).toEqual([
      ["tableHeader", "tableHeader", "tableHeader"],
      ["tableCell", "tableCell", "tableCell"],
      ["tableCell", "tableCell", "tableCell"],
    ]);
    expect(screen.getByLabelText("Add row")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Add column"));
    expect(tree(editor).content!.find((n) => n.type === "table")!.content![0].content).toHaveLength(4);
    act(() => void editor.commands.setTextSelection(1));
    expect(screen.queryByLabelText("Add row")).toBeNull();
  });

  it("copies a picked image into the document's folder and inserts it", async () => {
    const c = workspace(
      { "Notes/Essay.tldoc": docFile([para("x")]) },
      {
        "plugin:dialog_open": () => ["/home/sam/Pictures/cell diagram.png"],
        import_paths: () => ["cell diagram 2.png"],
      },
    );
    const { editor } = await open("Notes/Essay.tldoc");
    fireEvent.click(screen.getByLabelText("Image"));
    await waitFor(() => expect(tree(editor).content!.some((n) => n.type === "image")).toBe(true));
    expect(c.callsOf("import_paths")).toEqual([{ relDest: "Notes", paths: ["/home/sam/Pictures/cell diagram.png"] }]);
    const img = tree(editor).content!.find((n) => n.type === "image")!;
    expect(img.attrs).toEqual({
      src: "tallyleaf-asset://localhost/home/sam/Tallyleaf/Notes/cell%20diagram%202.png",
      alt: null,
      title: null,
    });
  });

  it("shows a picture of a moved workspace from where it is now, and keeps the stored address", async () => {
    const old = "tallyleaf-asset://localhost/home/sam/Old%20School/Notes/cell.png";
    const files: Record<string, string> = {
      "Notes/Essay.tldoc": docFile([{ type: "image", attrs: { src: old, alt: "cell", title: null } }, para("x")]),
    };
    const listing: WorkspaceEntry[] = [
      { ...entry("Notes"), is_dir: true, ext: null, children: [entry("Notes/Essay.tldoc"), { ...entry("Notes/cell.png"), ext: "png" }] },
    ];
    const c = workspace(files, { list_files: () => listing, read_file_base64: () => "iVBORw0KGgo=" });
    const { editor } = await open("Notes/Essay.tldoc");
    const now = `tallyleaf-asset://localhost${ROOT}/Notes/cell.png`;
    await waitFor(() => expect(document.querySelector(".doc-prose img")!.getAttribute("src")).toBe(now));
    expect(document.querySelector(".doc-prose img")!.getAttribute("alt")).toBe("cell");
    act(() => void editor.commands.insertContentAt(editor.state.doc.content.size - 1, "y"));
    await waitFor(() => expect(saved(files, "Notes/Essay.tldoc").doc.content[1].content[0].text).toBe("xy"), { timeout: 3000 });
    expect(saved(files, "Notes/Essay.tldoc").doc.content[0].attrs.src).toBe(old);
    // The web page export carries the picture that is shown.
    fireEvent.click(screen.getByText("Export"));
    fireEvent.click(screen.getByText("Web page (.html)"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toContain("Exported Essay.html"));
    expect(c.callsOf("read_file_base64")).toEqual([{ relPath: "Notes/cell.png" }]);
    expect(files["Notes/Essay.html"]).toContain('<img src="data:image/png;base64,iVBORw0KGgo=" alt="cell">');
  });

  it("exports a web page beside the document and offers to open it", async () => {
    const files: Record<string, string> = { "Notes/Essay.tldoc": docFile([para("Body")]) };
    const c = workspace(files, { "plugin:open_path": () => null });
    await open("Notes/Essay.tldoc");
    fireEvent.click(screen.getByText("Export"));
    fireEvent.click(screen.getByText("Web page (.html)"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toContain("Exported Essay.html"));
    expect(files["Notes/Essay.html"]).toContain("<title>Essay.tldoc</title>");
    expect(files["Notes/Essay.html"]).toContain("<body><p>Body</p></body>");
    fireEvent.click(screen.getByText("Open"));
    await waitFor(() => expect(c.callsOf("plugin:open_path")).toEqual([{ path: `${ROOT}/Notes/Essay.html` }]));
  });

  it("a failed save shows the error and stays Unsaved", async () => {
    workspace(
      { "Essay.tldoc": docFile([para("x")]) },
      {
        write_text_file: () => {
          throw "No space left on device (os error 28)";
        },
      },
    );
    const { editor } = await open("Essay.tldoc");
    act(() => void editor.commands.insertContent("y"));
    await waitFor(() => expect(screen.getByRole("status").textContent).toContain("No space left on device (os error 28)"), {
      timeout: 3000,
    });
    expect(status()).toBe("dirty");
  });
});
