import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { emitForTest } from "../lib/bridge";
import { ConfigProvider } from "../lib/config";
import { baseConfig, deferred, installFakeCore, type FakeCore, type Handler } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import * as pdfWorker from "pdfjs-dist/legacy/build/pdf.worker.mjs";
import { DocumentsPage } from "./DocumentsPage";

// A workspace held in memory: create, rename and import change it the way
// the core does, and list_files answers the tree.
function memoryWorkspace(paths: string[]) {
  const files = new Map<string, boolean>(); // rel path -> is folder
  for (const p of paths) files.set(p.replace(/\/$/, ""), p.endsWith("/"));
  const tree = (parent: string): WorkspaceEntry[] =>
    [...files]
      .filter(([p]) => (p.includes("/") ? p.slice(0, p.lastIndexOf("/")) : "") === parent)
      .map(([p, dir]) => {
        const name = p.slice(p.lastIndexOf("/") + 1);
        const dot = name.lastIndexOf(".");
        return {
          name,
          rel_path: p,
          is_dir: dir,
          ext: dir || dot <= 0 ? "" : name.slice(dot + 1),
          size: 0,
          modified: 0,
          children: dir ? tree(p) : null,
        };
      });
  const join = (parent: unknown, name: unknown) => (parent ? `${parent}/${name}` : String(name));
  const handlers: Record<string, Handler> = {
    list_files: () => tree(""),
    create_text_file: ({ relParent, name, contents }) => {
      const n = String(name);
      if (n.includes("/")) throw "invalid name";
      const full = join(relParent, contents == null && !n.includes(".") ? n + ".txt" : n);
      if (files.has(full)) throw "already exists";
      files.set(full, false);
    },
    create_dir: ({ relParent, name }) => {
      files.set(join(relParent, name), true);
    },
    rename_entry: ({ relPath, newName }) => {
      const from = String(relPath);
      const to = from.replace(/[^/]*$/, String(newName));
      for (const [p, dir] of [...files]) {
        if (p === from || p.startsWith(from + "/")) {
          files.delete(p);
          files.set(to + p.slice(from.length), dir);
        }
      }
    },
    import_paths: ({ relDest, paths }) => {
      const [p] = paths as string[];
      if (p.includes("gone")) throw "No such file or directory (os error 2)";
      const name = p.slice(p.lastIndexOf("/") + 1);
      files.set(join(relDest, name), false);
      return [name];
    },
  };
  return { files, handlers };
}

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

async function mount(paths: string[], extra: Record<string, Handler> = {}, config = baseConfig()) {
  const ws = memoryWorkspace(paths);
  core = installFakeCore(config, { ...ws.handlers, ...extra });
  render(
    <ConfigProvider>
      <DocumentsPage active navigate={() => {}} />
    </ConfigProvider>,
  );
  await screen.findByText("Browse");
  await waitFor(() => expect(core!.callsOf("list_files").length).toBeGreaterThan(0));
  return ws;
}

const tiles = (kind: "folder" | "file") =>
  [...document.querySelectorAll<HTMLElement>(`.docs-${kind}`)].map((t) => t.querySelector(".docs-name")!.textContent);

// A folder tile by its name (the overview repeats folder names).
async function folderTile(name: string) {
  return waitFor(() => {
    const t = [...document.querySelectorAll<HTMLElement>(".docs-folder")].find((e) => e.querySelector(".docs-name")!.textContent === name);
    if (!t) throw new Error(`no folder tile ${name}`);
    return t;
  });
}

async function chooseNew(label: string) {
  fireEvent.click(screen.getByRole("button", { name: "New" }));
  fireEvent.click(await screen.findByRole("menuitem", { name: label }));
}

describe("DocumentsPage", () => {
  it("names three new documents Document, Document 2 and Document 3, opening each", { timeout: 60000 }, async () => {
    const ws = await mount(["Notes/"]);
    for (const want of ["Document.tldoc", "Document 2.tldoc", "Document 3.tldoc"]) {
      await chooseNew("Document");
      await waitFor(() => expect(document.querySelector("[data-testid=document-editor]")).not.toBeNull(), { timeout: 10000 });
      expect(document.querySelector(".ed-name")!.textContent).toBe(want);
      // Ready for typing: the cursor is in the body.
      await waitFor(() => expect(document.activeElement?.classList.contains("doc-prose")).toBe(true), { timeout: 10000 });
      fireEvent.click(screen.getByRole("button", { name: "Back" }));
      await screen.findByText("Browse");
    }
    expect([...ws.files.keys()]).toEqual(["Notes", "Document.tldoc", "Document 2.tldoc", "Document 3.tldoc"]);
    const created = core!.callsOf("create_text_file");
    expect(created.map((a) => a.relParent)).toEqual(["", "", ""]);
    expect(JSON.parse(created[0].contents as string)).toMatchObject({ kind: "tallyleaf/doc", v: 1 });
  });
});

describe("a new Markdown note", () => {
  it("opens in the editor and saves itself as it is typed, the last keys on Back too", { timeout: 60000 }, async () => {
    await mount([]);
    const texts = new Map<string, string>();
    const create = core!.handlers.create_text_file;
    core!.handlers.create_text_file = (a) => {
      texts.set(String(a.name), String(a.contents));
      return create(a);
    };
    core!.handlers.read_text_file = ({ relPath }) => texts.get(String(relPath)) ?? "";
    core!.handlers.write_text_file = ({ relPath, contents }) => void texts.set(String(relPath), String(contents));
    await chooseNew("Markdown file");
    const field = await screen.findByRole("textbox", { name: "Edit Notes.md" }, { timeout: 10000 });
    await waitFor(() => expect(document.activeElement).toBe(field), { timeout: 5000 });
    fireEvent.change(field, { target: { value: "# Cell membranes\n\nlipid bilayer" } });
    await waitFor(() => expect(texts.get("Notes.md")).toBe("# Cell membranes\n\nlipid bilayer"), { timeout: 3000 });
    fireEvent.change(field, { target: { value: "# Cell membranes\n\nlipid bilayer, proteins" } });
    fireEvent.click(screen.getByRole("button", { name: "Back to grid" }));
    await waitFor(() => expect(texts.get("Notes.md")).toBe("# Cell membranes\n\nlipid bilayer, proteins"));
  });

  it("an existing note still opens to read", { timeout: 60000 }, async () => {
    await mount(["plan.md"], { read_text_file: () => "# Plan" });
    fireEvent.click(await screen.findByText("plan.md"));
    await screen.findByRole("button", { name: "Edit" });
    expect(screen.queryByRole("textbox", { name: "Edit plan.md" })).toBeNull();
  });
});

describe("DocumentsPage listings", () => {
  it("shows a change as soon as its listing answers, while a later one is still under way", { timeout: 60000 }, async () => {
    const ws = await mount(["a.md"]);
    await waitFor(() => expect(tiles("file")).toEqual(["a.md"]));
    const held: Array<ReturnType<typeof deferred<WorkspaceEntry[]>>> = [];
    const answer = ws.handlers.list_files;
    core!.handlers.list_files = () => {
      const d = deferred<WorkspaceEntry[]>();
      held.push(d);
      return d.promise;
    };
    // A new file reported, and reported again while the first listing runs.
    ws.files.set("b.md", false);
    await act(async () => emitForTest("fs-changed", null));
    await waitFor(() => expect(held).toHaveLength(1));
    await act(async () => emitForTest("fs-changed", null));
    await act(async () => held[0].resolve(answer({}) as WorkspaceEntry[]));
    await waitFor(() => expect(tiles("file")).toEqual(["a.md", "b.md"]));
    expect(held).toHaveLength(2);

    // The later listing, answering after, is shown too.
    ws.files.delete("a.md");
    await act(async () => held[1].resolve(answer({}) as WorkspaceEntry[]));
    await waitFor(() => expect(tiles("file")).toEqual(["b.md"]));
  });
});

describe("DocumentsPage fade-in", () => {
  it("keeps a faded-in tile still through a re-listing that moves it; others still fade", { timeout: 60000 }, async () => {
    const ws = await mount(["b.md", "c.md"]);
    await waitFor(() => expect(tiles("file")).toEqual(["b.md", "c.md"]));
    const tile = (name: string) => document.querySelector<HTMLElement>(`.docs-file[data-path="${name}"]`)!;
    fireEvent.animationEnd(tile("c.md"), { animationName: "docs-tile-in" });
    // The end of an animation inside a tile is not the tile's own.
    fireEvent.animationEnd(tile("b.md").querySelector(".docs-name")!, { animationName: "other" });

    // A file listed in front shifts both (new positions, new delays).
    const before = [...ws.files];
    ws.files.clear();
    ws.files.set("a.md", false);
    for (const [p, dir] of before) ws.files.set(p, dir);
    await act(async () => emitForTest("fs-changed", null));
    await waitFor(() => expect(tiles("file")).toEqual(["a.md", "b.md", "c.md"]));
    expect(["a.md", "b.md", "c.md"].map((n) => tile(n).hasAttribute("data-faded"))).toEqual([false, false, true]);
  });
});

describe("DocumentsPage opening a file", () => {
  // No Web Workers here: pdf.js's documented main-thread worker stands in.
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = pdfWorker;
  afterEach(() => Reflect.deleteProperty(navigator, "pdfViewerEnabled"));

  it("opens the file as last listed, though its tile was not drawn again", { timeout: 60000 }, async () => {
    Object.defineProperty(navigator, "pdfViewerEnabled", { value: true, configurable: true });
    let size = 1 << 20;
    const ws = await mount(["slides.pdf"], {});
    const answer = ws.handlers.list_files;
    core!.handlers.list_files = (a) => (answer(a) as WorkspaceEntry[]).map((e) => ({ ...e, size, modified: size }));
    await act(async () => emitForTest("fs-changed", null));
    await waitFor(() => expect(tiles("file")).toEqual(["slides.pdf"]));
    // Listed again while it was still being written: only its size changed.
    size = 50 << 20;
    const asked = core!.callsOf("list_files").length;
    await act(async () => emitForTest("fs-changed", null));
    await waitFor(() => expect(core!.callsOf("list_files").length).toBe(asked + 1));
    fireEvent.click(document.querySelector('.docs-file[data-path="slides.pdf"]')!);
    // A PDF of 50 MB opens as pages; one of 1 MB would open in the frame.
    expect(await screen.findByRole("group", { name: "PDF view" })).toBeTruthy();
  });
});

describe("DocumentsPage drops and prompts", () => {
  it("shows the overlay while files are dragged and imports a drop into the folder on display", { timeout: 60000 }, async () => {
    const ws = await mount(["MTH 113/", "MTH 113/hw.pdf"]);
    fireEvent.click(await folderTile("MTH 113"));
    await act(async () => emitForTest("window-drag", { kind: "enter" }));
    expect(document.querySelector(".docs-drop")!.textContent).toBe("Drop to add to MTH 113");
    await act(async () => emitForTest("window-drag", { kind: "leave" }));
    expect(document.querySelector(".docs-drop")).toBeNull();

    await act(async () => emitForTest("window-drag", { kind: "drop", paths: ["/tmp/a.txt", "/tmp/b.png"], skipped: [] }));
    await screen.findByText("Added 2 items");
    expect(core!.callsOf("import_paths").map((a) => a.relDest)).toEqual(["MTH 113", "MTH 113"]);
    expect(ws.files.has("MTH 113/b.png")).toBe(true);

    await act(async () =>
      emitForTest("window-drag", { kind: "drop", paths: ["/tmp/gone.txt", "/tmp/c.txt"], skipped: ["https://example.org/"] }),
    );
    await screen.findByText("Added 1 item. Couldn't add “https://example.org/” and 1 more: not a file on this computer");

    // While a large drop copies, the core tells how far it has come.
    await act(async () => emitForTest("import-progress", { relDest: "MTH 113", bytes: 240_400_000 }));
    await screen.findByText("Adding… 240 MB copied");
    await act(async () => emitForTest("import-progress", { relDest: "MTH 113", bytes: 3_520_000_000 }));
    await screen.findByText("Adding… 3.5 GB copied");
  });

  it.each([
    ["New folder", "New folder", "Create", "Week 1", "Week 1"],
    ["Text file…", "New text file", "Create", "todo", "todo.txt"],
  ])("%s creates what the prompt names", { timeout: 60000 }, async (item, title, button, typed, made) => {
    const ws = await mount([]);
    await chooseNew(item);
    const dialog = await screen.findByRole("dialog", { name: title });
    const create = within(dialog).getByRole("button", { name: button });
    expect(create).toHaveProperty("disabled", true);
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: `  ${typed}  ` } });
    fireEvent.keyDown(within(dialog).getByRole("textbox"), { key: "Enter" });
    await waitFor(() => expect(ws.files.has(made)).toBe(true));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("fades tiles in one after another, the delay growing up to the fifteenth tile", { timeout: 60000 }, async () => {
    await mount(Array.from({ length: 20 }, (_, i) => `f${String(i + 1).padStart(2, "0")}.txt`));
    await waitFor(() => expect(tiles("file")).toHaveLength(20));
    const delays = [...document.querySelectorAll<HTMLElement>(".docs-file")].map((t) => Math.round(parseFloat(t.style.animationDelay) * 1000));
    expect(delays.slice(12, 17)).toEqual([300, 325, 350, 350, 350]);
    expect(delays[19]).toBe(350);
  });

  it("shows the core's error for a bad name and changes nothing", { timeout: 60000 }, async () => {
    const ws = await mount([]);
    await chooseNew("Text file…");
    const dialog = await screen.findByRole("dialog", { name: "New text file" });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: "a/b" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Create" }));
    await screen.findByText("invalid name");
    expect(ws.files.size).toBe(0);
  });

  it("renames from the context menu and falls back to the parent when the folder on display goes", { timeout: 60000 }, async () => {
    const ws = await mount(["Bio/", "Bio/Labs/", "Bio/Labs/l1.md"]);
    fireEvent.click(await folderTile("Bio"));
    fireEvent.click(await folderTile("Labs"));
    await screen.findByText("l1.md");
    // Renamed by another program while on display.
    ws.handlers.rename_entry({ relPath: "Bio/Labs", newName: "Lab work" });
    await act(async () => emitForTest("fs-changed", null));
    await waitFor(() => expect(tiles("folder")).toEqual(["Lab work"]));
    expect([...document.querySelectorAll(".docs-crumb")].map((c) => c.textContent)).toEqual(["Home", "Bio"]);

    fireEvent.contextMenu(await folderTile("Lab work"));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Rename" }));
    const dialog = await screen.findByRole("dialog", { name: "Rename “Lab work”" });
    expect(within(dialog).getByRole("textbox")).toHaveProperty("value", "Lab work");
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: "Labs" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Rename" }));
    await waitFor(() => expect(tiles("folder")).toEqual(["Labs"]));
  });

  it("renames a file with its name selected and keeps its type when none is typed", { timeout: 60000 }, async () => {
    const ws = await mount(["Document.tldoc"]);
    fireEvent.contextMenu(await screen.findByText("Document.tldoc"));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Rename" }));
    const dialog = await screen.findByRole("dialog", { name: "Rename “Document.tldoc”" });
    const field = within(dialog).getByRole<HTMLInputElement>("textbox");
    await waitFor(() => expect(document.activeElement).toBe(field));
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "Document".length]);
    fireEvent.change(field, { target: { value: "cell membranes notes" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Rename" }));
    await waitFor(() => expect(tiles("file")).toEqual(["cell membranes notes.tldoc"]));
    expect([...ws.files.keys()]).toEqual(["cell membranes notes.tldoc"]);
  });

  it("sets a folder's emoji and offers Reset only when it has one", { timeout: 60000 }, async () => {
    const icons: Record<string, unknown> = {};
    let config = baseConfig();
    await mount(["Notes/"], {
      set_folder_icon: ({ relPath, icon }) => {
        if (icon === null) delete icons[relPath as string];
        else icons[relPath as string] = icon;
        return (config = { ...config, folderIcons: { ...icons } });
      },
      get_config: () => config,
    });
    const openPicker = async () => {
      fireEvent.contextMenu(await folderTile("Notes"));
      fireEvent.click(await screen.findByRole("menuitem", { name: "Set icon…" }));
      return screen.findByRole("dialog", { name: "Icon for “Notes”" });
    };
    let dialog = await openPicker();
    expect(within(dialog).queryByRole("button", { name: "Reset to default" })).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "🧪" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.querySelector(".docs-emoji")!.textContent).toBe("🧪");

    dialog = await openPicker();
    expect(within(dialog).getByRole("button", { name: "🧪" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(within(dialog).getByRole("button", { name: "Reset to default" }));
    await waitFor(() => expect(document.querySelector(".docs-emoji")).toBeNull());
    expect(core!.callsOf("set_folder_icon").map((a) => a.icon)).toEqual([{ kind: "emoji", value: "🧪" }, null]);
  });
});

describe("files handed over by the desktop", () => {
  const WS = "/home/sam/Documents/Tallyleaf";

  it("knows which paths lie in the workspace", async () => {
    const { relativeToWorkspace } = await import("./OpenedFiles");
    const cases: Array<[string, string | null]> = [
      [`${WS}/Class/notes.md`, "Class/notes.md"],
      [`${WS}//Class///notes.md`, "Class/notes.md"],
      [`${WS}`, null],
      [`${WS}/`, null],
      [`${WS}-old/notes.md`, null],
      [`${WS}/../secret.txt`, null],
      [`${WS}/Class/./x.md`, null],
      ["/tmp/Essay.tldoc", null],
      ["Class/notes.md", null],
    ];
    for (const [path, want] of cases) expect(relativeToWorkspace(WS, path), path).toBe(want);
    expect(relativeToWorkspace(WS + "/", `${WS}/a.md`)).toBe("a.md");
  });

  it("opens one in the workspace at once, and copies one from outside where asked before opening it", async () => {
    let given = [`${WS}/Class/notes.md`];
    const ws = await mount(["Class/", "Class/notes.md", "Maths/"], {
      "plugin:take_opened_files": () => {
        const out = given;
        given = [];
        return out;
      },
      read_text_file: () => "# Notes",
    });
    await waitFor(() => expect(document.querySelector(".docs-viewer")).not.toBeNull());
    expect(core!.callsOf("plugin:take_opened_files").length).toBeGreaterThan(0);
    expect(core!.callsOf("read_text_file")[0]).toMatchObject({ relPath: "Class/notes.md" });

    given = ["/tmp/Essay.tldoc"];
    await act(async () => emitForTest("files-opened", {}));
    const dialog = await screen.findByRole("dialog", { name: "Copy “Essay.tldoc” into your folder?" });
    const select = within(dialog).getByRole("combobox", { name: "Copy into" }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(["", "Class", "Maths"]);
    fireEvent.change(select, { target: { value: "Maths" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Copy and open" }));
    await waitFor(() => expect(ws.files.has("Maths/Essay.tldoc")).toBe(true));
    expect(core!.callsOf("import_paths")).toEqual([{ relDest: "Maths", paths: ["/tmp/Essay.tldoc"] }]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("copies nothing when the prompt is cancelled", async () => {
    let given = ["/tmp/a.pdf", "/tmp/b.pdf"];
    await mount(["Class/"], {
      "plugin:take_opened_files": () => {
        const out = given;
        given = [];
        return out;
      },
    });
    // One prompt at a time, in the order given.
    for (const name of ["a.pdf", "b.pdf"]) {
      const dialog = await screen.findByRole("dialog", { name: `Copy “${name}” into your folder?` });
      fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    }
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core!.callsOf("import_paths")).toEqual([]);
  });
});
