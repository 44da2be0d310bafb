import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../lib/types";
import {
  COLOURS,
  directCountText,
  fileType,
  fileTypeRows,
  folderIconByName,
  overview,
  rebuildPath,
  itemsText,
  renamedName,
  stemLength,
  typedFileName,
} from "./model";
import { lineCount, notePicturePath, parseDelimited, viewKind } from "./viewerModel";

function file(rel: string): WorkspaceEntry {
  const name = rel.split("/").pop()!;
  const dot = name.lastIndexOf(".");
  return { name, rel_path: rel, is_dir: false, ext: dot > 0 ? name.slice(dot + 1).toLowerCase() : "", size: 1, modified: 0, children: null };
}
function dir(rel: string, children: WorkspaceEntry[] = []): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: true, ext: "", size: 0, modified: 0, children };
}

describe("folderIconByName", () => {
  it.each([
    ["MTH 113", "sigma", COLOURS.quiz],
    ["mth-113", "sigma", COLOURS.quiz],
    ["Math101", "mortarboard", COLOURS.accent],
    ["  Resources ", "archive", COLOURS.other],
    ["misc", "cube", COLOURS.faint],
    ["Notes", "folder", COLOURS.accent],
    ["BIO-210", "helix", COLOURS.class],
    ["CS101", "code", COLOURS.other],
    ["chem 2", "flask", COLOURS.exam],
    ["ECON 1", "lineChart", COLOURS.class],
    ["MTH  113", "folder", COLOURS.accent],
    ["ABCDEF1", "folder", COLOURS.accent],
    ["2024 Notes", "folder", COLOURS.accent],
  ])("%s", (name, glyph, colour) => {
    expect(folderIconByName(name)).toEqual({ glyph, colour });
  });
});

describe("fileType", () => {
  it.each([
    ["pdf", "PDF"],
    ["DOC", "Word"],
    ["xls", "Sheet"],
    ["csv", "CSV"],
    ["md", "Markdown"],
    ["tlgraph", "Graph"],
    ["svg", "Image"],
    ["mkv", "Video"],
    ["flac", "Audio"],
    ["tsx", "TSX"],
    ["html", "HTML"],
    ["log", "LOG"],
    ["zip", "ZIP"],
    ["", "File"],
    [null, "File"],
  ])("%s is %s", (ext, label) => {
    expect(fileType(ext).label).toBe(label);
  });
});

describe("counts", () => {
  const tree = [
    dir("A", [file("A/1.pdf"), file("A/2.pdf"), dir("A/B", [file("A/B/x.md")])]),
    dir("Empty"),
    file("c.txt"),
    file("README"),
  ];

  it("words a folder tile's direct counts", () => {
    expect(tree.map((e) => (e.is_dir ? directCountText(e) : ""))).toEqual(["1 folder · 2 files", "empty", "", ""]);
    expect(directCountText(dir("X", [dir("X/a"), dir("X/b")]))).toBe("2 folders");
    expect(directCountText(dir("X", [file("X/a")]))).toBe("1 file");
  });

  it("sums the overview; a folder's items are what it holds, none for an empty one", () => {
    const o = overview(tree);
    expect([o.folders, o.files, o.total]).toEqual([3, 5, 8]);
    expect(o.largest).toEqual({ name: "A", items: 4 });
    expect(o.byFolder).toEqual([{ name: "A", items: 4 }, { name: "Empty", items: 0 }]);
    expect([0, 1, 4].map(itemsText)).toEqual(["empty", "1 item", "4 items"]);
    expect(o.types.map((r) => [r.label, r.count])).toEqual([["PDF", 2], ["Markdown", 1], ["TXT", 1], ["OTHER", 1]]);
    expect(overview([file("a.md")]).largest).toBeNull();
  });

  it("picks the first of equally large folders", () => {
    expect(overview([dir("P", [file("P/a")]), dir("Q", [file("Q/a")])]).largest?.name).toBe("P");
  });

  it("shows five type rows and Other beyond six kinds, ties in order of appearance", () => {
    const exts = ["a", "b", "c", "d", "e", "f"];
    const six = exts.map((x) => file(`f.${x}`));
    expect(fileTypeRows(six).map((r) => r.label)).toEqual(["A", "B", "C", "D", "E", "F"]);
    const seven = [...six, file("g.g"), file("h.g"), file("i.b")];
    expect(fileTypeRows(seven).map((r) => [r.label, r.count])).toEqual([
      ["B", 2],
      ["G", 2],
      ["A", 1],
      ["C", 1],
      ["D", 1],
      ["Other", 2],
    ]);
  });
});

describe("typedFileName", () => {
  it("takes the first free name among files only", () => {
    expect(typedFileName([dir("Document.tldoc")], "Document", "tldoc")).toBe("Document.tldoc");
    expect(typedFileName([file("Document.tldoc")], "Document", "tldoc")).toBe("Document 2.tldoc");
    expect(typedFileName([file("Document.tldoc"), file("Document 2.tldoc"), file("Document 4.tldoc")], "Document", "tldoc")).toBe(
      "Document 3.tldoc",
    );
    expect(typedFileName([file("Notes.md")], "Notes", "md")).toBe("Notes 2.md");
  });
});

describe("renaming", () => {
  it.each([
    // old name, is a folder, typed, stored name, selected length
    ["Document.tldoc", false, "cell membranes notes", "cell membranes notes.tldoc", 8],
    ["Document.tldoc", false, "  notes  ", "notes.tldoc", 8],
    ["Document.tldoc", false, "notes.md", "notes.md", 8],
    ["archive.tar.gz", false, "old", "old.gz", 11],
    ["README", false, "Read me", "Read me", 6],
    [".gitignore", false, "ignored", "ignored", 10],
    ["Labs.2025", true, "Lab work", "Lab work", 9],
    ["data.csv", false, ".hidden", ".hidden.csv", 4],
  ])("%j (folder %j) renamed %j is stored as %j", (old, isDir, typed, want, stem) => {
    expect(renamedName(old, typed, isDir)).toBe(want);
    expect(stemLength(old, isDir)).toBe(stem);
  });
});

describe("rebuildPath", () => {
  it("keeps the surviving part of the old path, with the new entries", () => {
    const old = [dir("A"), dir("A/B"), dir("A/B/C")];
    const renamed = [dir("A", [dir("A/B2", [dir("A/B2/C")])])];
    expect(rebuildPath(old, renamed).map((e) => e.rel_path)).toEqual(["A"]);
    const same = [dir("A", [dir("A/B", [dir("A/B/C", [file("A/B/C/new.txt")])])])];
    const got = rebuildPath(old, same);
    expect(got.map((e) => e.rel_path)).toEqual(["A", "A/B", "A/B/C"]);
    expect(got[2].children).toHaveLength(1);
    expect(rebuildPath(old, [])).toEqual([]);
    // A file now where the folder was is not a folder.
    expect(rebuildPath([dir("A")], [file("A")])).toEqual([]);
  });

  it("answers the old path itself only when the tree holds the very same folders", () => {
    const tree = [dir("A", [dir("A/B")])];
    const old = [tree[0], tree[0].children![0]];
    expect(rebuildPath(old, tree)).toBe(old);
    const relisted = [dir("A", [dir("A/B")])];
    const got = rebuildPath(old, relisted);
    expect(got).not.toBe(old);
    expect(got[1]).toBe(relisted[0].children![0]);
  });
});

describe("parseDelimited", () => {
  it.each([
    ["a,b\nc,d", ",", [["a", "b"], ["c", "d"]]],
    ["a,b\r\n\r\nc,d\r\n", ",", [["a", "b"], ["c", "d"]]],
    ['name,note\n"Smith, Ann","said ""hi"""', ",", [["name", "note"], ["Smith, Ann", 'said "hi"']]],
    ['a,"two\nlines",c\nd', ",", [["a", "two\nlines", "c"], ["d"]]],
    ["a,,\n", ",", [["a", "", ""]]],
    ['"",x', ",", [["", "x"]]],
    ["a\tb,c\td", "\t", [["a", "b,c", "d"]]],
    ['a\t"x\ty"', "\t", [["a", "x\ty"]]],
    ['ab"c,d', ",", [['ab"c', "d"]]],
    ['"unclosed,x\ny', ",", [["unclosed,x\ny"]]],
    // A byte-order mark (as spreadsheet programs write it) is not text of the first cell.
    ["\ufeffname,note\nAnn,x", ",", [["name", "note"], ["Ann", "x"]]],
    ['\ufeff"quoted",x', ",", [["quoted", "x"]]],
    ["\ufeffa\tb", "\t", [["a", "b"]]],
  ] as const)("%j", (text, sep, want) => {
    expect(parseDelimited(text, sep)).toEqual(want);
  });
});

describe("viewKind and lineCount", () => {
  it.each([
    ["pdf", "page"],
    ["HTM", "page"],
    ["ico", "image"],
    ["aac", "audio"],
    ["m4v", "video"],
    ["mkv", "videoUnplayable"],
    ["docx", "word"],
    ["doc", "none"],
    ["xls", "spreadsheet"],
    ["tsv", "table"],
    ["markdown", "markdown"],
    ["md", "markdown"],
    ["txt", "code"],
    ["gitignore", "code"],
    ["rs", "code"],
    ["", "none"],
    ["zip", "none"],
  ])("%s → %s", (ext, kind) => {
    expect(viewKind(ext)).toBe(kind);
  });

  it("counts line-feed-separated lines", () => {
    expect([lineCount(""), lineCount("a"), lineCount("a\n"), lineCount("a\r\nb\nc")]).toEqual([1, 1, 2, 3]);
  });
});

describe("notePicturePath", () => {
  it.each([
    ["pic.png", "Notes/plan.md", "Notes/pic.png"],
    ["./img/a.png", "Notes/plan.md", "Notes/img/a.png"],
    ["../Shared/a%20b.png", "Notes/Week 1/plan.md", "Notes/Shared/a b.png"],
    ["a.png?x=1#top", "plan.md", "a.png"],
    ["../x.png", "plan.md", null],
    ["../../x.png", "Notes/plan.md", null],
    ["/etc/passwd", "Notes/plan.md", null],
    ["https://example.org/t.png", "Notes/plan.md", null],
    ["//example.org/t.png", "Notes/plan.md", null],
    ["file:///etc/passwd", "Notes/plan.md", null],
    ["%2e%2e/%2e%2e/x.png", "Notes/plan.md", null],
    ["a%2fb.png", "Notes/plan.md", null],
    ["%zz.png", "Notes/plan.md", null],
    ["", "Notes/plan.md", null],
  ])("%s in %s is %s", (src, note, want) => {
    expect(notePicturePath(src, note)).toBe(want);
  });
});
