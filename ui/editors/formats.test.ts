import { afterEach, describe, expect, it } from "vitest";
import { installHandlers, type FakeCore } from "../lib/fakeCore";
import {
  editorFileSaver,
  fileBaseName,
  loadDeckFile,
  loadDocumentFile,
  loadGraphFile,
  newDeckFile,
  newDocumentFile,
  newEditorFileText,
  newGraphFile,
  readEditorFile,
  replaceExtension,
  seriesPalette,
  writeEditorFile,
} from "./formats";

const ENOENT = "No such file or directory (os error 2)";

// A workspace of files in memory behind the real command client.
function workspace(files: Record<string, string>, over: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
  return installHandlers({
    read_text_file: ({ relPath }) => {
      const t = files[relPath as string];
      if (t === undefined) throw ENOENT;
      return t;
    },
    write_text_file: ({ relPath, contents }) => {
      files[relPath as string] = contents as string;
    },
    rename_entry: ({ relPath, newName }) => {
      const from = relPath as string;
      if (files[from] === undefined) throw ENOENT;
      const to = from.replace(/[^/]*$/, newName as string);
      if (files[to] !== undefined) throw "a file with that name already exists";
      files[to] = files[from];
      delete files[from];
    },
    ...over,
  });
}

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

describe("factories", () => {
  it("list their members in the file order", () => {
    expect(Object.keys(newDocumentFile())).toEqual(["kind", "v", "doc"]);
    expect(newDocumentFile().doc).toEqual({ type: "doc", content: [{ type: "paragraph" }] });
    const deck = newDeckFile();
    expect(Object.keys(deck)).toEqual(["kind", "v", "size", "slides"]);
    expect(deck.size).toEqual({ w: 960, h: 540 });
    expect(deck.slides).toHaveLength(1);
    expect(Object.keys(deck.slides[0])).toEqual(["id", "background", "elements"]);
    expect(deck.slides[0].background).toBe("#ffffff");
    const title = deck.slides[0].elements[0];
    expect(Object.keys(title)).toEqual(["id", "type", "x", "y", "w", "h", "html", "align", "fontSize"]);
    expect(title).toMatchObject({ type: "text", x: 80, y: 200, w: 800, h: 140, html: "<p>Click to edit the title</p>", align: "center", fontSize: 44 });
    const g = newGraphFile();
    expect(Object.keys(g)).toEqual(["kind", "v", "mode", "data", "math", "style"]);
    expect(g.data).toEqual({ type: "bar", rows: [["", "Series 1"], ["A", "3"], ["B", "7"], ["C", "5"], ["D", "9"]] });
    expect(g.math).toEqual({ exprs: [{ text: "x^2", color: "#2f5fc4" }], window: { xmin: -10, xmax: 10, ymin: -10, ymax: 10 }, samples: 400 });
    expect(g.style).toEqual({ title: "", xLabel: "", yLabel: "", legend: true, colors: [...seriesPalette] });
  });

  it("make fresh ids and unshared objects on every call", () => {
    const a = newDeckFile();
    const b = newDeckFile();
    expect(a.slides[0].id).not.toBe(b.slides[0].id);
    expect(a.slides[0].elements[0].id).not.toBe(a.slides[0].id);
    const g = newGraphFile();
    g.style.colors[0] = "#000000";
    g.data.rows[1][1] = "99";
    expect(newGraphFile().style.colors[0]).toBe("#2f5fc4");
    expect(newGraphFile().data.rows[1][1]).toBe("3");
    expect(seriesPalette[0]).toBe("#2f5fc4");
  });

  it("write new files with two-space indentation and no trailing newline", () => {
    const text = newEditorFileText("tldoc");
    expect(text).toBe(JSON.stringify(newDocumentFile(), null, 2));
    expect(text.endsWith("}")).toBe(true);
    expect(JSON.parse(newEditorFileText("tlslides")).kind).toBe("tallyleaf/slides");
    expect(JSON.parse(newEditorFileText("tlgraph")).kind).toBe("tallyleaf/graph");
  });
});

describe("replaceExtension and fileBaseName", () => {
  it.each([
    ["Notes/Essay.tldoc", "docx", "Notes/Essay.docx"],
    ["Essay", "docx", "Essay.docx"],
    ["Drafts/Essay", "docx", "Drafts/Essay.docx"],
    ["Year.2/Essay", "docx", "Year.2/Essay.docx"],
    ["Notes/Plan.final.tlgraph", "png", "Notes/Plan.final.png"],
    ["Win\\Dir.x\\Essay", "html", "Win\\Dir.x\\Essay.html"],
    ["Essay.", "docx", "Essay..docx"],
  ])("replaceExtension(%s, %s) = %s", (path, ext, want) => {
    expect(replaceExtension(path, ext)).toBe(want);
  });

  it.each([
    ["Notes/Essay.tldoc", "Essay.tldoc"],
    ["Essay.tldoc", "Essay.tldoc"],
    ["C:\\a\\b.txt", "b.txt"],
    ["a/b\\c", "c"],
    ["Notes/", ""],
  ])("fileBaseName(%s) = %s", (path, want) => {
    expect(fileBaseName(path)).toBe(want);
  });
});

describe("reading and writing", () => {
  it("parses what read_text_file answers and writes JSON with two-space indentation", async () => {
    const files: Record<string, string> = { "a.tldoc": '{"kind":"tallyleaf/doc","v":1}' };
    core = workspace(files);
    expect(await readEditorFile("a.tldoc")).toEqual({ kind: "tallyleaf/doc", v: 1 });
    await writeEditorFile("b.tlgraph", { kind: "x", list: [1] });
    expect(files["b.tlgraph"]).toBe('{\n  "kind": "x",\n  "list": [\n    1\n  ]\n}');
  });

  it("fails with the command's error or the parse error", async () => {
    core = workspace({ "bad.tldoc": "hello" }, { write_text_file: () => { throw "Permission denied (os error 13)"; } });
    await expect(readEditorFile("gone.tldoc")).rejects.toBe(ENOENT);
    await expect(readEditorFile("bad.tldoc")).rejects.toBeInstanceOf(SyntaxError);
    await expect(writeEditorFile("x.tldoc", {})).rejects.toBe("Permission denied (os error 13)");
  });
});

describe("loading", () => {
  const deckWithSlides = JSON.stringify({ slides: [{ id: "s", background: "#000000", elements: [] }], extra: 1 });

  it.each([
    // file contents (undefined: absent), kind of start, whether the original must be kept
    ["doc: valid", "tldoc", '{"kind":"tallyleaf/doc","v":1,"doc":{"type":"doc","content":[{"type":"heading"}]}}', false, false],
    ["doc: plain text", "tldoc", "hello", true, true],
    ["doc: empty file", "tldoc", "", true, false],
    ["doc: absent", "tldoc", undefined, true, false],
    ["doc: container without doc", "tldoc", '{"kind":"tallyleaf/doc","v":1}', true, false],
    ["doc: a deck under tldoc", "tldoc", deckWithSlides, true, true],
    ["doc: doc is not a tree", "tldoc", '{"doc":"text"}', true, true],
    ["doc: JSON array", "tldoc", "[1,2]", true, true],
    ["deck: valid", "tlslides", deckWithSlides, false, false],
    ["deck: empty slides", "tlslides", '{"kind":"tallyleaf/slides","v":1,"size":{"w":1,"h":1},"slides":[]}', true, false],
    ["deck: empty slides and own members", "tlslides", '{"slides":[],"notes":"mine"}', true, true],
    ["deck: not JSON", "tlslides", "{slides", true, true],
    ["graph: only mode", "tlgraph", '{"mode":"math"}', false, false],
    ["graph: not JSON", "tlgraph", "oops", true, true],
    ["graph: JSON null", "tlgraph", "null", true, false],
  ])("%s", async (_label, ext, text, fresh, unreadable) => {
    core = workspace(text === undefined ? {} : { [`f.${ext}`]: text as string });
    const load = ext === "tldoc" ? loadDocumentFile : ext === "tlslides" ? loadDeckFile : loadGraphFile;
    const got = await load(`f.${ext}`);
    expect({ fresh: got.fresh, unreadable: got.unreadable }).toEqual({ fresh, unreadable });
  });

  it("keeps a valid file's content and fills a new file's", async () => {
    core = workspace({ "d.tldoc": "word", "s.tlslides": deckWithSlides, "e.tlslides": '{"slides":[]}' });
    expect((await loadDocumentFile("d.tldoc")).value).toEqual({ type: "doc", content: [{ type: "paragraph" }] });
    expect((await loadDeckFile("s.tlslides")).value).toEqual(JSON.parse(deckWithSlides));
    const empty = (await loadDeckFile("e.tlslides")).value;
    expect(empty.slides).toHaveLength(1);
    expect((empty.slides[0].elements[0] as { html: string }).html).toBe("<p>Click to edit the title</p>");
  });

  it("overlays a graph's top-level members on the defaults, keeping extras; a section's missing members take their defaults", async () => {
    core = workspace({
      "g.tlgraph": JSON.stringify({ extra: [1], mode: "math", style: { title: "T" } }),
      "m.tlgraph": '{"mode":"math"}',
    });
    const g = (await loadGraphFile("g.tlgraph")).value;
    expect(Object.keys(g)).toEqual(["kind", "v", "mode", "data", "math", "style", "extra"]);
    expect(g.style).toEqual({ ...newGraphFile().style, title: "T" });
    expect(g.data).toEqual(newGraphFile().data);
    const m = (await loadGraphFile("m.tlgraph")).value;
    expect(m.mode).toBe("math");
    expect(m.math.exprs[0].text).toBe("x^2");
    expect(m.math.window).toEqual({ xmin: -10, xmax: 10, ymin: -10, ymax: 10 });
  });
});

describe("editorFileSaver", () => {
  it("moves an unreadable original aside once, before the first write", async () => {
    const files: Record<string, string> = { "N/Essay.tldoc": "my essay in plain text", "N/Essay.tldoc.unreadable": "older" };
    core = workspace(files);
    const loaded = await loadDocumentFile("N/Essay.tldoc");
    const save = editorFileSaver("N/Essay.tldoc", loaded);
    await save(newDocumentFile());
    await save({ kind: "tallyleaf/doc", v: 1, doc: { type: "doc", content: [] } });
    expect(files["N/Essay.tldoc.2.unreadable"]).toBe("my essay in plain text");
    expect(files["N/Essay.tldoc.unreadable"]).toBe("older");
    expect(JSON.parse(files["N/Essay.tldoc"]).doc.content).toEqual([]);
    // The taken name, then the free one; the second save moves nothing.
    expect(core.callsOf("rename_entry").map((a) => a.newName)).toEqual(["Essay.tldoc.unreadable", "Essay.tldoc.2.unreadable"]);
  });

  it("writes nothing when the original cannot be moved aside, and tries again next time", async () => {
    const files: Record<string, string> = { "Essay.tldoc": "not json" };
    let renameFails = true;
    core = workspace(files, {
      rename_entry: ({ newName }) => {
        if (renameFails) throw "Permission denied (os error 13)";
        files[newName as string] = files["Essay.tldoc"];
        delete files["Essay.tldoc"];
      },
    });
    const save = editorFileSaver("Essay.tldoc", await loadDocumentFile("Essay.tldoc"));
    await expect(save(newDocumentFile())).rejects.toBe("Permission denied (os error 13)");
    expect(files["Essay.tldoc"]).toBe("not json");
    renameFails = false;
    await save(newDocumentFile());
    expect(files["Essay.tldoc.unreadable"]).toBe("not json");
    expect(JSON.parse(files["Essay.tldoc"]).kind).toBe("tallyleaf/doc");
  });

  it("writes straight away when the file was readable or has vanished meanwhile", async () => {
    const files: Record<string, string> = { "a.tlgraph": "junk" };
    core = workspace(files);
    const loaded = await loadGraphFile("a.tlgraph");
    delete files["a.tlgraph"];
    await editorFileSaver("a.tlgraph", loaded)(newGraphFile());
    await editorFileSaver("b.tlgraph", { unreadable: false })(newGraphFile());
    expect(Object.keys(files).sort()).toEqual(["a.tlgraph", "b.tlgraph"]);
  });
});
