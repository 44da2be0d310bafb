import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { emitForTest } from "../lib/bridge";
import { ConfigProvider } from "../lib/config";
import { baseConfig, installFakeCore, type FakeCore, type Handler } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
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
      if (n.includes("/")) throw "invalid file name";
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

async function chooseNew(label: string) {
  fireEvent.click(screen.getByRole("button", { name: "New" }));
  fireEvent.click(await screen.findByRole("menuitem", { name: label }));
}

describe("DocumentsPage", () => {
  it("names three new documents Document, Document 2 and Document 3, opening each", { timeout: 60000 }, async () => {
    const ws = await mount(["Notes/"]);
    for (const want of ["Document.tldoc", "Document 2.tldoc", "Document 3.tldoc"]) {
      await chooseNew("Document");
      await waitFor(() => expect(document.querySelector("[data-editor-placeholder=Document]")).not.toBeNull());
      expect(document.querySelector(".docs-bar-name")!.textContent).toBe(want);
      fireEvent.click(screen.getByRole("button", { name: "Back to grid" }));
      await screen.findByText("Browse");
    }
    expect([...ws.files.keys()]).toEqual(["Notes", "Document.tldoc", "Document 2.tldoc", "Document 3.tldoc"]);
    const created = core!.callsOf("create_text_file");
    expect(created.map((a) => a.relParent)).toEqual(["", "", ""]);
    expect(JSON.parse(created[0].contents as string)).toMatchObject({ kind: "tallyleaf/doc", v: 1 });
  });
});
