import { readFileSync } from "node:fs";
import * as pdfWorker from "pdfjs-dist/legacy/build/pdf.worker.mjs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installHandlers, type FakeCore } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import {
  buildAssistantContext,
  courseMatchesClass,
  cutText,
  extractText,
  fileTextCache,
  flattenFiles,
  isPriorityFile,
  readFileText,
  type ChatScope,
} from "./context";

function file(rel_path: string, modified: number | null = 0, size = 10): WorkspaceEntry {
  const name = rel_path.split("/").pop()!;
  const dot = name.lastIndexOf(".");
  return { name, rel_path, is_dir: false, ext: dot > 0 ? name.slice(dot + 1).toLowerCase() : "", size, modified, children: null };
}
function folder(rel_path: string, children: WorkspaceEntry[]): WorkspaceEntry {
  return { name: rel_path.split("/").pop()!, rel_path, is_dir: true, ext: "", size: 0, modified: 0, children };
}

let core: FakeCore | null = null;
const savedTz = process.env.TZ;

function install(docs: Record<string, unknown>, texts: Record<string, string | (() => unknown)>) {
  core = installHandlers({
    read_data_json: ({ name }) => {
      const d = docs[String(name)];
      if (d === undefined) throw "No such file or directory (os error 2)";
      return d;
    },
    read_text_file: ({ relPath }) => {
      const t = texts[String(relPath)];
      if (t === undefined) throw "No such file or directory (os error 2)";
      return typeof t === "function" ? t() : t;
    },
  });
  return core;
}

beforeEach(() => {
  fileTextCache.clear();
  vi.useFakeTimers({ toFake: ["Date"] });
  // The local date differs from the UTC date here: 21:30 on the 9th in
  // California is already the 10th in UTC.
  process.env.TZ = "America/Los_Angeles";
  vi.setSystemTime(new Date("2026-03-10T05:30:00Z"));
});
afterEach(() => {
  core?.uninstall();
  core = null;
  vi.useRealTimers();
  process.env.TZ = savedTz;
});

const calendar = [
  { id: "e2", title: "Essay", date: "2026-03-12", course: "CS 101", type: "assignment", notes: "bring draft" },
  { id: "e1", title: "Quiz 1", date: "2026-03-08", course: "cs101", type: "quiz" },
  { id: "e4", title: "Today's lab", date: "2026-03-09", course: "BIO 2" },
  { id: "e3", title: "Office hours", date: "2026-03-12" },
];
const todos = [
  { id: "t1", text: "Problem set", done: false, dueDate: "2026-03-15", course: "CS-101" },
  { id: "t2", text: "Buy notebook", done: false },
  { id: "t3", text: "Old reading", done: true, course: "CS 101" },
  { id: "t4", text: "Lab write-up", done: false, dueDate: "2026-03-08", course: "Bio 2" },
  { id: "t5", text: "Due tonight", done: false, dueDate: "2026-03-09" },
];

const cs = folder("CS 101", [
  file("CS 101/notes.txt", 300),
  file("CS 101/photo.png", 200),
  folder("CS 101/week1", [file("CS 101/week1/Syllabus.md", 100), file("CS 101/week1/slides.key", 50)]),
]);
const bio = folder("Bio", [file("Bio/lab.txt", 10)]);
const empty = folder("Art", []);
const tree = [cs, file("loose.txt"), bio, empty];

const texts = {
  "CS 101/notes.txt": "Line one\n\n\n\n\nLine two is here",
  "CS 101/week1/Syllabus.md": "  Grading: exams 60%  \n",
  "Bio/lab.txt": "Pipettes",
};

const schedule = (star: (course: string) => string, className?: string) =>
  [
    "Today's date: 2026-03-09",
    "",
    "# SCHEDULE — the authoritative source for what is due",
    "Every calendar event and to-do the student has, across all classes." +
      (className ? ` Items marked ★ belong to ${className}.` : ""),
    "",
    "## Calendar events",
    "- 2026-03-08 (past) [quiz] cs101: Quiz 1" + star("cs101"),
    "- 2026-03-09 [event] BIO 2: Today's lab",
    "- 2026-03-12 [assignment] CS 101: Essay — bring draft" + star("CS 101"),
    "- 2026-03-12 [event] Office hours",
    "",
    "## To-do list (not yet done)",
    "- Lab write-up (due 2026-03-08, OVERDUE) — Bio 2",
    "- Due tonight (due 2026-03-09)",
    "- Problem set (due 2026-03-15) — CS-101" + star("CS-101"),
    "- Buy notebook (no due date)",
    "(1 completed to-do not shown)",
  ].join("\n");

describe("buildAssistantContext", () => {
  it("builds the schedule with the local date for every scope, and the files of the scope's classes", async () => {
    install({ calendar, todos }, texts);
    const noStar = () => "";
    const progress: string[] = [];

    const none = await buildAssistantContext({ kind: "none" }, tree, 40000, (s) => progress.push(s));
    expect(none).toBe(schedule(noStar));
    expect(progress).toEqual([]);

    // One class, a budget of 40: a quarter (10) per file.
    const one = await buildAssistantContext({ kind: "class", cls: cs }, tree, 40, (s) => progress.push(s));
    expect(one).toBe(
      schedule((c) => (courseMatchesClass(c, "CS 101") ? " ★" : ""), "CS 101") +
        "\n" +
        [
          "",
          "# Class: CS 101",
          "",
          "## File: CS 101/week1/Syllabus.md",
          "Grading: e",
          "[…truncated]",
          "",
          "## File: CS 101/notes.txt",
          "Line one\n\n",
          "[…truncated]",
          "",
          "Other files (not readable as text): CS 101/photo.png, CS 101/week1/slides.key",
        ].join("\n"),
    );
    expect(progress).toEqual(["Reading Syllabus.md…", "Reading notes.txt…"]);

    // Everything, a budget of 25: a tenth (2) per file.
    const all = await buildAssistantContext({ kind: "all" }, tree, 25);
    expect(all).toBe(
      schedule(noStar) +
        "\n" +
        [
          "",
          "# Class: CS 101",
          "",
          "## File: CS 101/week1/Syllabus.md",
          "Gr",
          "[…truncated]",
          "",
          "## File: CS 101/notes.txt",
          "Li",
          "[…truncated]",
          "",
          "Other files (not readable as text): CS 101/photo.png, CS 101/week1/slides.key",
          "",
          "# Class: Bio",
          "",
          "## File: Bio/lab.txt",
          "Pi",
          "[…truncated]",
          "",
          "# Class: Art",
          "(no files in this class folder)",
        ].join("\n"),
    );
  });

  it("notes full context, unreadable and over-large files, and files that ran out of time", async () => {
    const big = file("Big/huge.txt", 2, 15 * 1024 * 1024 + 1);
    const cls = folder("Big", [
      file("Big/a.txt", 8),
      file("Big/b.md", 7),
      file("Big/missing.txt", 3),
      big,
      file("Big/c.txt", 1),
      folder("Big/sub", [file("Big/sub/d.txt", 6), file("Big/sub/e.json", 5)]),
    ]);
    install(
      { calendar: { not: "a list" } },
      {
        "Big/a.txt": "a".repeat(30),
        "Big/b.md": "b".repeat(30),
        "Big/sub/d.txt": "d".repeat(30),
        "Big/sub/e.json": "e".repeat(30),
        "Big/huge.txt": "never read",
        "Big/c.txt": () => {
          throw "Permission denied (os error 13)";
        },
      },
    );
    // 20 × 0.25 = 5 per file: four files spend the budget.
    const text = await buildAssistantContext({ kind: "class", cls }, [cls], 20);
    expect(text).toContain("## Calendar events\n(none)\n");
    expect(text).toContain("## To-do list (not yet done)\n(nothing outstanding)");
    expect(text.split("# Class: Big\n")[1]).toBe(
      [
        ...["a.txt", "b.md", "sub/d.txt", "sub/e.json"].flatMap((f) => [
          "",
          `## File: Big/${f}`,
          f.slice(f.lastIndexOf("/") + 1, f.lastIndexOf("/") + 2).repeat(5),
          "[…truncated]",
        ]),
        "- Big/missing.txt (not included — context is full)",
        "- Big/huge.txt (not included — context is full)",
        "- Big/c.txt (not included — context is full)",
      ].join("\n"),
    );

    fileTextCache.clear();
    const text2 = await buildAssistantContext({ kind: "class", cls }, [cls], 400);
    expect(text2).toContain("- Big/missing.txt (couldn't read text from this file)");
    expect(text2).toContain("- Big/huge.txt (couldn't read text from this file)");
    expect(core!.callsOf("read_text_file").map((a) => a.relPath)).not.toContain("Big/huge.txt");

    // A read that takes the whole reading window: nothing further is started.
    fileTextCache.clear();
    core!.handlers.read_text_file = ({ relPath }) => {
      vi.setSystemTime(Date.now() + 20_001);
      return `text of ${relPath}`;
    };
    const late = await buildAssistantContext({ kind: "class", cls }, [cls], 400);
    expect(late).toContain("## File: Big/a.txt\ntext of Big/a.txt");
    expect(late).toContain("- Big/b.md (not included — ran out of time reading files)");
    expect(late).toContain("- Big/c.txt (not included — ran out of time reading files)");
  });

  it("lists at most 200 events and open to-dos and still counts every completed one", async () => {
    const many = Array.from({ length: 201 }, (_, i) => ({ id: `t${i}`, text: `open ${i}`, done: false }));
    const events = Array.from({ length: 205 }, (_, i) => ({ id: `e${i}`, title: `ev ${i}`, date: "2026-04-01" }));
    install({ calendar: events, todos: [...many, { text: "a", done: true }, { text: "b", done: true }] }, {});
    const text = await buildAssistantContext({ kind: "none" }, [], 100);
    expect(text.match(/^- open /gm)).toHaveLength(200);
    expect(text).not.toContain("open 200");
    expect(text.match(/^- 2026-04-01 /gm)).toHaveLength(200);
    expect(text).toContain("ev 199");
    expect(text).not.toContain("ev 200");
    expect(text.endsWith("(2 completed to-dos not shown)")).toBe(true);
  });

  it("reads no file again for a second message when nothing changed, and again when a file changed", async () => {
    const c = install({ calendar: [], todos: [] }, texts);
    const scope: ChatScope = { kind: "all" };
    const first = await buildAssistantContext(scope, tree, 40000);
    const reads = c.callsOf("read_text_file").length;
    expect(reads).toBe(3);
    expect(await buildAssistantContext(scope, tree, 40000)).toBe(first);
    expect(c.callsOf("read_text_file")).toHaveLength(reads);

    const changed = folder("Bio", [file("Bio/lab.txt", 11)]);
    await buildAssistantContext(scope, [cs, changed], 40000);
    expect(c.callsOf("read_text_file").map((a) => a.relPath).slice(reads)).toEqual(["Bio/lab.txt"]);
  });

  it("reads the class as the current tree shows it", async () => {
    install({ calendar: [], todos: [] }, { ...texts, "Bio/new.txt": "fresh" });
    const now = folder("Bio", [file("Bio/lab.txt", 10), file("Bio/new.txt", 20)]);
    const text = await buildAssistantContext({ kind: "class", cls: bio }, [now], 400);
    expect(text).toContain("## File: Bio/new.txt\nfresh");
  });
});

describe("readFileText", () => {
  it("gives up on a slow file after the per-file wait and keeps its text for the next message", async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    let finish: (t: string) => void = () => {};
    install({}, { "slow.txt": () => new Promise<string>((r) => (finish = r)) });
    const entry = file("slow.txt", 7);
    let answer: string | null = null;
    readFileText(entry).then((t) => (answer = t));
    await vi.advanceTimersByTimeAsync(7999);
    expect(answer).toBeNull();
    // A second request for the same version waits for the same read.
    const second = readFileText(entry);
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe("");
    expect(await second).toBe("");
    finish("late text");
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(await readFileText(entry)).toBe("late text");
    expect(core!.callsOf("read_text_file")).toHaveLength(1);
  });
});

describe("extractText", () => {
  it("reads plain text as it is and tldoc without its tags", async () => {
    install({}, {
      "a.py": "print('hi')\n",
      "essay.tldoc": '{"kind":"tallyleaf/doc","v":1,"html":"<h1>Title</h1>\\n<p>Body <b>bold</b></p>"}',
    });
    expect(await extractText(file("a.py"))).toBe("print('hi')\n");
    expect(await extractText(file("essay.tldoc"))).toBe('{"kind":"tallyleaf/doc","v":1,"html":" Title \\n Body bold "}');
    expect(await extractText(file("movie.mp4"))).toBe("");
    await expect(extractText(file("gone.txt"))).rejects.toMatch(/os error 2/);
  });
});

describe("extractText on real files", () => {
  // Small files made with the same libraries a student's office suite output
  // goes through: a Word document, a two-page PDF (a workbook's CSV per
  // sheet needs the page's Web Worker and is read in the end-to-end test).
  const fixture = (name: string) => readFileSync(`${process.cwd()}/assistant/fixtures/${name}`).toString("base64");
  // No Web Workers here: pdf.js's documented main-thread worker stands in.
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = pdfWorker;

  it("reads a Word document's raw text and a PDF's pages", { timeout: 30_000 }, async () => {
    core = installHandlers({ read_file_base64: ({ relPath }) => fixture(String(relPath)) });
    expect((await extractText(file("guide.docx"))).trim()).toBe("Lab report guide\n\nDue Friday, 5 pages.");
    expect(await extractText(file("syllabus.pdf"))).toBe("Syllabus\nOffice hours Monday\n\nWeek 2\nPhotosynthesis");
    expect(core.callsOf("read_file_base64")).toEqual([{ relPath: "guide.docx" }, { relPath: "syllabus.pdf" }]);
  });

  it("fails on a file that is not what its name says, which the context notes as unreadable", async () => {
    core = installHandlers({ read_file_base64: () => btoa("not really a document") });
    await expect(extractText(file("fake.docx"))).rejects.toBeTruthy();
    expect(await readFileText(file("fake.pdf"))).toBe("");
  });
});

describe("helpers", () => {
  it("matches courses to class names loosely but never on one character", () => {
    const cases: Array<[unknown, string, boolean]> = [
      ["cs101", "CS 101", true],
      ["CS-101 Intro", "cs 101", true],
      ["Intro to CS 101", "CS101", true],
      ["Math", "Math 2", true],
      ["Bio", "CS 101", false],
      ["A", "A", false],
      ["a!", "A", false],
      [undefined, "CS 101", false],
      ["", "", false],
      [42, "42", false],
    ];
    for (const [course, name, want] of cases) expect([course, name, courseMatchesClass(course, name)]).toEqual([course, name, want]);
  });

  it("puts syllabus-like names first", () => {
    const names = ["Syllabus.pdf", "COURSE-OUTLINE.docx", "hw3.txt", "Final Exam review.md", "Homework.txt", "notes.txt", "photo.png"];
    expect(names.map((n) => isPriorityFile(file(n)))).toEqual([true, true, true, true, true, false, false]);
  });

  it("flattens a folder depth first in the tree's order", () => {
    expect(flattenFiles(cs).map((f) => f.rel_path)).toEqual([
      "CS 101/notes.txt",
      "CS 101/photo.png",
      "CS 101/week1/Syllabus.md",
      "CS 101/week1/slides.key",
    ]);
  });

  it("never cuts a character in half", () => {
    expect(cutText("ab😀c", 3)).toBe("ab");
    expect(cutText("ab😀c", 4)).toBe("ab😀");
    expect(cutText("ab", 5)).toBe("ab");
  });
});
