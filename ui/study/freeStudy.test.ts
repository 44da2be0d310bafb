import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { emitForTest } from "../lib/bridge";
import { deferred, installHandlers, textFileHandlers, type Handler } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import { fileTextCache } from "../assistant/context";
import {
  buildStudyMaterial,
  materialBudget,
  materialNotes,
  runFreeStudy,
  STUDY_ITEM_LIMIT,
  studyInstructions,
  studyItemsOfReply,
  studyRequest,
  StudyStopped,
} from "./freeStudy";

let uninstall: (() => void) | null = null;
beforeEach(() => fileTextCache.clear());
afterEach(() => {
  uninstall?.();
  uninstall = null;
});

function folder(files: Record<string, string>): WorkspaceEntry {
  const children = Object.keys(files).map((rel) => ({
    name: rel.split("/").pop()!,
    rel_path: rel,
    is_dir: false,
    ext: rel.split(".").pop()!,
    size: files[rel].length,
    modified: 1,
    children: null,
  }));
  return { name: "Bio", rel_path: "Bio", is_dir: true, ext: "", size: 0, modified: 1, children };
}

describe("materialBudget", () => {
  it("fits the smallest limit among the student's providers, half of it for one file", () => {
    const cases: Array<[Parameters<typeof materialBudget>[0], { total: number; perFile: number }]> = [
      [["gemini"], { total: 120000, perFile: 60000 }],
      [["gemini", "groq"], { total: 12000, perFile: 6000 }],
      [["openrouter", "gemini"], { total: 40000, perFile: 20000 }],
      [[], { total: 0, perFile: 0 }],
    ];
    for (const [order, want] of cases) expect(materialBudget(order), order.join()).toEqual(want);
  });
});

describe("buildStudyMaterial", () => {
  const cases: Array<{
    name: string;
    files: Record<string, string>;
    paths: string[];
    budget: { total: number; perFile: number };
    text?: string;
    cut?: string[];
    unread?: string[];
    left?: string[];
  }> = [
    {
      name: "whole files in the chosen order, blank-line runs shortened",
      files: { "Bio/a.txt": "Cells\n\n\n\n\nMitochondria", "Bio/b.md": "  DNA  " },
      paths: ["Bio/b.md", "Bio/a.txt"],
      budget: { total: 1000, perFile: 500 },
      text: "## File: Bio/b.md\nDNA\n\n## File: Bio/a.txt\nCells\n\nMitochondria",
    },
    {
      name: "a long file cut at the share of one file",
      files: { "Bio/long.txt": "x".repeat(5000), "Bio/b.md": "DNA" },
      paths: ["Bio/long.txt", "Bio/b.md"],
      budget: { total: 1000, perFile: 300 },
      text: "## File: Bio/long.txt\n" + "x".repeat(300) + "\n[…truncated]\n\n## File: Bio/b.md\nDNA",
      cut: ["Bio/long.txt"],
    },
    {
      name: "the total is reached: the rest is left out, headings count too",
      files: { "Bio/a.txt": "a".repeat(400), "Bio/b.txt": "b".repeat(400), "Bio/c.txt": "c" },
      paths: ["Bio/a.txt", "Bio/b.txt", "Bio/c.txt"],
      budget: { total: 500, perFile: 400 },
      cut: ["Bio/b.txt"],
      left: ["Bio/c.txt"],
    },
    {
      name: "empty, unreadable and vanished files",
      files: { "Bio/empty.txt": "  \n ", "Bio/photo.png": "binary", "Bio/a.txt": "ok" },
      paths: ["Bio/empty.txt", "Bio/photo.png", "Bio/gone.txt", "Bio/a.txt"],
      budget: { total: 1000, perFile: 500 },
      text: "## File: Bio/a.txt\nok",
      unread: ["Bio/empty.txt", "Bio/photo.png", "Bio/gone.txt"],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      fileTextCache.clear();
      uninstall = installHandlers(textFileHandlers(c.files)).uninstall;
      const m = await buildStudyMaterial(folder(c.files), c.paths, c.budget);
      if (c.text !== undefined) expect(m.text).toBe(c.text);
      expect(m.text.length).toBeLessThanOrEqual(c.budget.total);
      expect(m.cut).toEqual(c.cut ?? []);
      expect(m.unread).toEqual(c.unread ?? []);
      expect(m.left).toEqual(c.left ?? []);
    });
  }

  it("tells the student what was cut, left out or unreadable", () => {
    const notes = materialNotes(
      { text: "x", cut: ["Bio/notes/long.pdf"], left: ["Bio/c.txt"], unread: ["Bio/photo.png"] },
      { total: 12000, perFile: 6000 },
    );
    expect(notes).toEqual([
      "Only the beginning of long.pdf was used (at most 6,000 characters a file).",
      "Left out, the material was full (12,000 characters): c.txt.",
      "No text could be read from photo.png.",
    ]);
    expect(materialNotes({ text: "x", cut: [], left: [], unread: [] }, { total: 1, perFile: 1 })).toEqual([]);
  });
});

describe("the request", () => {
  it("asks for exactly the stored shapes, as raw JSON", () => {
    const quiz = studyInstructions("quiz");
    expect(quiz).toContain(
      '{"questions":[{"question":"...","choices":["...","...","...","..."],"correctIndex":0,"explanation":"..."}]}',
    );
    expect(quiz).toContain("exactly 4 plausible choices");
    expect(quiz).toContain("Respond with ONLY raw JSON");
    expect(quiz).toContain('"Tallyleaf context"');
    const cards = studyInstructions("flashcards");
    expect(cards).toContain('{"cards":[{"front":"...","back":"..."}]}');
    expect(cards).not.toContain("questions");
  });

  it("names the class and passes the student's own words on, trimmed", () => {
    expect(studyRequest({ className: "CS 101", kind: "quiz", comments: "  make it harder \n" })).toBe(
      'Make a multiple-choice quiz for my class "CS 101" from the files in the context.\n\nAdditional instructions from the student: make it harder',
    );
    expect(studyRequest({ className: "Bio", kind: "flashcards", comments: " \n " })).toBe(
      'Make a deck of flashcards for my class "Bio" from the files in the context.',
    );
  });
});

const q = (over: Record<string, unknown> = {}) => ({
  question: "What is ATP?",
  choices: ["Energy", "Salt", "Water", "Air"],
  correctIndex: 0,
  explanation: "It carries energy.",
  ...over,
});
const good = { question: "What is ATP?", choices: ["Energy", "Salt", "Water", "Air"], correctIndex: 0, explanation: "It carries energy." };

describe("studyItemsOfReply: hostile replies end in a clear message or a valid, bounded set", () => {
  const json = (v: unknown) => JSON.stringify(v);
  const quizCases: Array<[string, string, unknown[] | RegExp]> = [
    ["plain JSON", json({ questions: [q()] }), [good]],
    ["a fenced block after a sentence", "Here you go!\n```json\n" + json({ questions: [q()] }) + "\n```\nEnjoy.", [good]],
    ["prose on both sides", "Sure: " + json({ questions: [q()] }) + " Good luck!", [good]],
    ["half a JSON", json({ questions: [q(), q()] }).slice(0, 60), /^The reply was not valid JSON \(/],
    ["no JSON at all", "I can't help with that.", /^The reply was not valid JSON/],
    ["an empty reply", "   ", /^The reply was empty\.$/],
    ["the wrong member", json({ cards: [{ front: "a", back: "b" }] }), /^The reply had no "questions" list\.$/],
    ["a list, not an object", json([q()]), /^The reply had no "questions" list\.$/],
    ["an empty list", json({ questions: [] }), /^The reply's "questions" list was empty\.$/],
    [
      "every question broken",
      json({
        questions: [
          q({ correctIndex: undefined }),
          q({ correctIndex: 4 }),
          q({ correctIndex: -1 }),
          q({ correctIndex: 1.5 }),
          q({ correctIndex: "0" }),
          q({ choices: [] }),
          q({ choices: ["only one"] }),
          q({ choices: ["a", "", "c", "d"] }),
          q({ question: "" }),
          q({ question: { text: "nested" } }),
          "not an object",
          null,
        ],
      }),
      /^None of the 12 questions could be used: each needs a question, at least two choices and a correctIndex that points at one of them\.$/,
    ],
    [
      "broken questions dropped, good ones kept in their stored shape",
      json({ questions: [q({ correctIndex: 9 }), q({ extra: "<img src=x>", explanation: undefined, correctIndex: 3 })] }),
      [{ ...good, correctIndex: 3, explanation: "" }],
    ],
    ["numbers as choices read as text", json({ questions: [q({ choices: [1, 2, 3, 4] })] }), [{ ...good, choices: ["1", "2", "3", "4"] }]],
  ];
  for (const [name, reply, want] of quizCases) {
    it("quiz: " + name, () => {
      if (want instanceof RegExp) expect(() => studyItemsOfReply("quiz", reply)).toThrow(want);
      else expect(studyItemsOfReply("quiz", reply)).toEqual(want);
    });
  }

  it("quiz: 500 questions are capped at 50", () => {
    const many = Array.from({ length: 500 }, (_, i) => q({ question: `Q${i}` }));
    const items = studyItemsOfReply("quiz", JSON.stringify({ questions: many }));
    expect(items).toHaveLength(STUDY_ITEM_LIMIT);
    expect((items[49] as { question: string }).question).toBe("Q49");
  });

  const cardCases: Array<[string, string, unknown[] | RegExp]> = [
    ["cards", json({ cards: [{ front: "ATP", back: "Energy", hint: "x" }] }), [{ front: "ATP", back: "Energy" }]],
    ["a missing back and a blank front", json({ cards: [{ front: "ATP" }, { front: " ", back: "b" }] }), /^None of the 2 cards could be used: each needs a front and a back\.$/],
    ["questions instead of cards", json({ questions: [q()] }), /^The reply had no "cards" list\.$/],
    ["a number on the back", json({ cards: [{ front: "Answer", back: 42 }] }), [{ front: "Answer", back: "42" }]],
  ];
  for (const [name, reply, want] of cardCases) {
    it("flashcards: " + name, () => {
      if (want instanceof RegExp) expect(() => studyItemsOfReply("flashcards", reply)).toThrow(want);
      else expect(studyItemsOfReply("flashcards", reply)).toEqual(want);
    });
  }

  it("flashcards: 500 cards are capped at 50", () => {
    const many = Array.from({ length: 500 }, (_, i) => ({ front: `F${i}`, back: "b" }));
    expect(studyItemsOfReply("flashcards", JSON.stringify({ cards: many }))).toHaveLength(STUDY_ITEM_LIMIT);
  });
});

describe("runFreeStudy", () => {
  // A core whose ai_chat streams the next scripted reply (or fails with it).
  function chatCore(replies: Array<string | Error>, extra: Record<string, Handler> = {}) {
    const core = installHandlers({
      ai_chat: async (args) => {
        const next = replies.shift();
        if (next instanceof Error) throw next;
        const id = args.requestId as string;
        emitForTest("ai-chunk", { id: "someone-else", delta: "{}", provider: "Groq" });
        for (let i = 0; i < (next ?? "").length; i += 7) emitForTest("ai-chunk", { id, delta: next!.slice(i, i + 7), provider: "Gemini" });
        return null;
      },
      ai_cancel: () => null,
      ...extra,
    });
    uninstall = core.uninstall;
    return core;
  }
  const base = { order: ["gemini" as const, "groq" as const], kind: "quiz" as const, className: "Bio", comments: "", material: "## File: Bio/a.txt\nATP" };

  it("sends the material as context with the study instructions, and names the provider", async () => {
    const core = chatCore([JSON.stringify({ questions: [q()] })]);
    const statuses: string[] = [];
    const result = await runFreeStudy({ ...base, onStatus: (s) => statuses.push(s) }).done;
    expect(result).toEqual({ items: [good], provider: "Gemini" });
    const [call] = core.callsOf("ai_chat");
    expect(call.providerIds).toEqual(["gemini", "groq"]);
    expect(call.context).toBe(base.material);
    expect(call.system).toBe(studyInstructions("quiz"));
    expect(call.messages).toEqual([{ role: "user", content: studyRequest(base) }]);
    expect(statuses[0]).toBe("Asking Gemini…");
  });

  it("asks once more quoting what was wrong, then uses the second reply", async () => {
    const broken = '{"questions":[{"question":"What';
    const core = chatCore([broken, "```json\n" + JSON.stringify({ questions: [q()] }) + "\n```"]);
    const result = await runFreeStudy({ ...base, onStatus: () => {} }).done;
    expect(result.items).toEqual([good]);
    const calls = core.callsOf("ai_chat");
    expect(calls).toHaveLength(2);
    const retry = calls[1].messages as Array<{ role: string; content: string }>;
    expect(retry.slice(0, 2)).toEqual([
      { role: "user", content: studyRequest(base) },
      { role: "assistant", content: broken },
    ]);
    expect(retry[2].role).toBe("user");
    expect(retry[2].content).toMatch(/^That reply could not be used: The reply was not valid JSON \(.+\)\. Reply again with ONLY the raw JSON/);
  });

  it("fails clearly after the second unusable reply, and after every provider failed", async () => {
    chatCore(["not json", JSON.stringify({ questions: [] })]);
    await expect(runFreeStudy({ ...base, onStatus: () => {} }).done).rejects.toThrow(
      /^The free AI models didn't write a usable set, even when asked twice\. The reply's "questions" list was empty\.$/,
    );
    uninstall?.();
    const all = "None of your free AI models could answer right now:\n• Gemini had a problem answering.\n• Groq rejected your API key.";
    const core = chatCore([new Error(all)]);
    await expect(runFreeStudy({ ...base, onStatus: () => {} }).done).rejects.toThrow(all);
    expect(core.callsOf("ai_chat")).toHaveLength(1);
  });

  it("Stop cancels the running request and ends without a set", async () => {
    const answered = deferred<null>();
    const core = installHandlers({ ai_chat: () => answered.promise, ai_cancel: () => null });
    uninstall = core.uninstall;
    const run = runFreeStudy({ ...base, onStatus: () => {} });
    await new Promise((r) => setTimeout(r, 0));
    run.stop();
    await new Promise((r) => setTimeout(r, 0));
    const id = core.callsOf("ai_chat")[0].requestId;
    expect(core.callsOf("ai_cancel")).toEqual([{ requestId: id }]);
    answered.resolve(null);
    await expect(run.done).rejects.toBeInstanceOf(StudyStopped);
    expect(core.callsOf("ai_chat")).toHaveLength(1);
  });
});
