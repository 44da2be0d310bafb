import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfigProvider, useConfig } from "../lib/config";
import { baseConfig, configStore, deferred, installDataCore, type Handler } from "../lib/fakeCore";
import type { Config, WorkspaceEntry } from "../lib/types";
import { FlashcardPlayer } from "./FlashcardPlayer";
import { QuizPlayer } from "./QuizPlayer";
import { StudyTab, wantsHelp } from "./StudyTab";
import type { StudySet } from "./studyModel";

let uninstall: (() => void) | null = null;
afterEach(() => {
  cleanup();
  uninstall?.();
  uninstall = null;
});

function file(rel: string): WorkspaceEntry {
  const name = rel.split("/").pop()!;
  return { name, rel_path: rel, is_dir: false, ext: "", size: 1, modified: 0, children: null };
}
function dir(rel: string, children: WorkspaceEntry[]): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: true, ext: "", size: 0, modified: 0, children };
}
const TREE = [dir("Bio", [file("Bio/a.txt"), dir("Bio/notes", [file("Bio/notes/b.pdf")])]), dir("Art", []), file("todo.md")];

function questions(n: number) {
  return Array.from({ length: n }, (_, i) => ({
    question: `Question text ${i + 1}`,
    choices: ["right", "wrong 1", "wrong 2", "wrong 3"],
    correctIndex: 0,
    explanation: `Because ${i + 1}.`,
  }));
}

function mount(files: Record<string, string>, generate: Handler, config: Partial<Config> = {}) {
  const { handlers } = configStore(baseConfig(config));
  const core = installDataCore(files, { ...handlers, list_files: () => TREE, study_generate: generate });
  uninstall = core.uninstall;
  function Page() {
    const { config } = useConfig();
    return config ? <StudyTab active /> : null;
  }
  render(
    <ConfigProvider>
      <Page />
    </ConfigProvider>,
  );
  return core;
}

const press = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));

async function toComments(kind: "Quiz" | "Flashcards") {
  fireEvent.click(await screen.findByRole("button", { name: new RegExp(`^${kind}`) }));
  fireEvent.click(await screen.findByRole("button", { name: "Bio" }));
  press("Continue (2 selected)");
  await screen.findByText("Any other comments?");
}

describe("StudyTab", () => {
  it("makes a quiz from the chosen files, stores it first under its class, and keeps its last score", async () => {
    const prompts: string[] = [];
    const core = mount({ study: "[]" }, ({ prompt }) => {
      prompts.push(String(prompt));
      return "Here it is:\n```json\n" + JSON.stringify({ questions: questions(10) }) + "\n```";
    });
    fireEvent.click(await screen.findByRole("button", { name: /^Quiz/ }));
    expect(screen.getByText("What class?")).toBeTruthy();
    // Only folders are classes.
    // The classes come with the workspace's listing, which may still be on its way.
    fireEvent.click(await screen.findByRole("button", { name: "Bio" }));
    expect(screen.queryByRole("button", { name: "todo.md" })).toBeNull();
    // Every file is selected, sectioned by its folder.
    expect(screen.getByText("General")).toBeTruthy();
    expect(screen.getByText("notes")).toBeTruthy();
    const a = screen.getByRole("button", { name: "a.txt" });
    expect(a.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(a);
    expect(screen.getByRole("button", { name: "Continue (1 selected)" })).toBeTruthy();
    fireEvent.click(a);
    press("Continue (2 selected)");
    fireEvent.change(screen.getByPlaceholderText("Optional — e.g. “focus on chapter 3” or “make it harder”"), {
      target: { value: " focus on cells " },
    });
    press("Generate Quiz");
    await screen.findByText("Question 1 of 10");

    // Toggled off and on again, a.txt moved to the end.
    expect(prompts[0]).toContain("- Bio/notes/b.pdf\n- Bio/a.txt");
    expect(prompts[0]).toContain("Additional instructions from the student: focus on cells");
    // The empty array became a map, with the set's members in their order.
    const stored = core.doc("study");
    expect(Object.keys(stored)).toEqual(["Bio"]);
    expect(Object.keys(stored.Bio[0])).toEqual(["id", "kind", "createdAt", "className", "classRel", "sources", "questions"]);
    expect(stored.Bio[0]).toMatchObject({ kind: "quiz", className: "Bio", classRel: "Bio", sources: ["Bio/notes/b.pdf", "Bio/a.txt"] });

    // Seven right, three wrong.
    for (let i = 0; i < 10; i++) {
      await screen.findByText(`Question ${i + 1} of 10`);
      expect((screen.getByRole("button", { name: "Back" }) as HTMLButtonElement).disabled).toBe(i === 0);
      expect((screen.getByRole("button", { name: "Check" }) as HTMLButtonElement).disabled).toBe(true);
      fireEvent.click(screen.getByRole("button", { name: i < 7 ? /right/ : /wrong 2/ }));
      press("Check");
      expect(screen.getByText(`Because ${i + 1}.`)).toBeTruthy();
      if (i < 9) press("Next");
    }
    expect(screen.queryByRole("button", { name: "Next" })).toBeNull();
    expect(screen.getByText("Score: 7 / 10")).toBeTruthy();
    await waitFor(() => expect(core.doc("study").Bio[0].lastScore).toEqual({ correct: 7, total: 10 }));

    press("Start over");
    expect(await screen.findByText("Continue where you left off")).toBeTruthy();
    expect(screen.getByText("Bio · 10 questions · last score 7/10")).toBeTruthy();
  }, 30_000);

  it.each([
    ["couldn't start Claude Code: No such file or directory (os error 2)", true],
    ["Claude Code exited with an error", false],
    ["bash: line 1: claude: command not found", true],
    ['{"questions":[]}', false, "Claude didn't return any questions"],
    ["I could not find those files.", false, /JSON|Unexpected/],
  ] as const)("after %s it goes back to the comments and shows why", async (answer, help, shown: string | RegExp = answer) => {
    const core = mount({ study: "[]" }, () => {
      if (!answer.startsWith("{") && !answer.startsWith("I ")) throw new Error(answer);
      return answer;
    });
    await toComments("Quiz");
    press("Generate Quiz");
    expect((await screen.findByRole("alert")).textContent).toMatch(shown);
    expect(screen.getByText("Any other comments?")).toBeTruthy();
    expect(screen.queryByRole("dialog", { name: "Get Claude Code" }) !== null).toBe(help);
    expect(core.writes()).toEqual([]);
  });

  it("never writes over a study document it cannot read", async () => {
    const core = mount({ study: "{ broken" }, () => JSON.stringify({ cards: [{ front: "f", back: "b" }] }));
    await toComments("Flashcards");
    press("Generate Flashcards");
    await screen.findByText("Card 1 of 1");
    expect((await screen.findByRole("alert")).textContent).toContain("Not saved: .tallyleaf/study.json could not be read");
    expect(core.writes()).toEqual([]);
    expect(core.files.study).toBe("{ broken");
  });

  it("after the document is repaired, the next save keeps what it holds and adds every change not stored yet", async () => {
    const art: StudySet = { id: "art", kind: "quiz", createdAt: 1, className: "Art", classRel: "Art", sources: [], questions: questions(2) };
    let n = 0;
    const core = mount({ study: "{ broken" }, () => JSON.stringify({ cards: [{ front: `card ${++n}`, back: "b" }] }));
    await toComments("Flashcards");
    press("Generate Flashcards");
    expect((await screen.findByRole("alert")).textContent).toContain("fix it or move it away");
    core.outsideWrite("study", JSON.stringify({ Art: [art] }));
    press("← start over");
    fireEvent.click(screen.getByRole("button", { name: "Flashcards Flip through term / answer pairs" }));
    fireEvent.click(await screen.findByRole("button", { name: "Bio" }));
    press("Continue (2 selected)");
    press("Generate Flashcards");
    await waitFor(() => expect(core.writes()).toEqual(["study"]));
    const stored = core.doc("study");
    expect(stored.Art).toEqual([art]);
    expect(stored.Bio.map((s: StudySet) => (s.cards![0] as { front: string }).front)).toEqual(["card 2", "card 1"]);
    await waitFor(() => expect(screen.queryByText(/Not saved/)).toBeNull());
  });

  it("runs one generation at a time: stopping one drops its answer and leaves the next one alone", async () => {
    const answers = [deferred<string>(), deferred<string>()];
    let calls = 0;
    const core = mount({ study: "[]" }, () => answers[calls++].promise);
    await toComments("Flashcards");
    press("Generate Flashcards");
    await screen.findByText("Working on your flashcards…");
    expect(screen.queryByRole("button", { name: "Start over" })).toBeNull();
    press("← stop");
    press("Keep going");
    expect(screen.getByText("Working on your flashcards…")).toBeTruthy();
    press("← stop");
    within(screen.getByRole("dialog", { name: "Stop generating?" })).getByRole("button", { name: "Stop" }).click();
    await screen.findByText("Any other comments?");
    press("Generate Flashcards");
    await screen.findByText("Working on your flashcards…");
    // The stopped one ends first: nothing of it shows or is stored.
    answers[0].resolve(JSON.stringify({ cards: [{ front: "stale", back: "b" }] }));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getByText("Working on your flashcards…")).toBeTruthy();
    expect(screen.getByRole("progressbar")).toBeTruthy();
    answers[1].resolve(JSON.stringify({ cards: [{ front: "fresh", back: "b" }] }));
    expect(await screen.findByText("fresh")).toBeTruthy();
    await waitFor(() => expect(core.doc("study").Bio.map((s: StudySet) => (s.cards![0] as { front: string }).front)).toEqual(["fresh"]));
    expect(calls).toBe(2);
  });

  it("reopens a stored set and deletes sets from the list", async () => {
    const old: StudySet = { id: "old", kind: "flashcards", createdAt: 1, className: "Bio", classRel: "Bio", sources: ["Bio/a.txt"], cards: [{ front: "cell", back: "unit of life" }] };
    const quiz: StudySet = { id: "new", kind: "quiz", createdAt: 2, className: "Art", classRel: "Art", sources: [], questions: questions(2) };
    const core = mount({ study: JSON.stringify({ Bio: [old], Art: [quiz] }) }, () => "");
    const rows = await screen.findAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual(["QuizArt · 2 questions", "FlashcardsBio · 1 cards"]);
    fireEvent.click(within(rows[1]).getByRole("button", { name: /Flashcards/ }));
    expect(await screen.findByText("cell")).toBeTruthy();
    press("← start over");
    fireEvent.click(within((await screen.findAllByRole("listitem"))[0]).getByRole("button", { name: "Delete set" }));
    await waitFor(() => expect(core.doc("study")).toEqual({ Bio: [old], Art: [] }));
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });

  it("says it is turned off with the terminal", async () => {
    const core = mount({}, () => "", { terminalEnabled: false });
    expect(await screen.findByText("Study is turned off")).toBeTruthy();
    expect(screen.getByText("It runs on the same terminal toggle — turn it back on in Settings.")).toBeTruthy();
    expect(screen.queryByText("Quiz or Flashcards?")).toBeNull();
    expect(core.callsOf("study_generate")).toEqual([]);
  });
});

describe("wantsHelp", () => {
  it.each([
    ["couldn't start Claude Code: No such file or directory (os error 2)", true],
    ["Couldn't Start Claude Code", true],
    ["bash: line 1: claude: command not found", true],
    ["zsh:1: command not found: claude", true],
    ["sh: 1: claude: not found", true],
    ["fish: Unknown command: claude", true],
    ["Not logged in · Please run /login", false],
    ["Claude Code exited with an error", false],
  ])("%s", (message, want) => {
    expect(wantsHelp(message)).toBe(want);
  });
});

describe("QuizPlayer", () => {
  const base = { id: "q", kind: "quiz" as const, createdAt: 1, className: "Bio", classRel: "Bio", sources: [] };

  it("shows what it can of broken questions and scores only those that can be checked", () => {
    const onScore = vi.fn();
    const set = {
      ...base,
      questions: [
        { question: "Sound?", choices: ["yes", "no"], correctIndex: 0, explanation: "It is." },
        { question: "No choices here" },
        { question: "Bad index", choices: ["x", "y"], correctIndex: 7 },
        "not even an object",
      ],
    };
    render(<QuizPlayer set={set} onScore={onScore} onRegenerate={() => {}} busy={true} />);
    press(/yes/);
    press("Check");
    press("Next");
    expect(screen.getByText("This question can't be answered: it came without choices.")).toBeTruthy();
    expect(screen.getByText("Score: 1 / 1")).toBeTruthy();
    expect(onScore).toHaveBeenCalledOnce();
    expect(onScore).toHaveBeenCalledWith({ correct: 1, total: 1 });
    press("Next");
    expect(screen.getByText("This question can't be checked: its answer isn't one of the choices.")).toBeTruthy();
    expect((screen.getByRole("button", { name: /^A\s*x$/ }) as HTMLButtonElement).disabled).toBe(true);
    press("Next");
    expect(screen.getByText("(this question has no text)")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Regenerate" }) as HTMLButtonElement).disabled).toBe(true);
    // Retry starts again, and finishing again reports again.
    press("Retry");
    expect(screen.getByText("Question 1 of 4")).toBeTruthy();
    press(/no/);
    press("Check");
    expect(onScore).toHaveBeenLastCalledWith({ correct: 0, total: 1 });
  });

  it("marks the right answer and a wrong pick once checked", () => {
    render(<QuizPlayer set={{ ...base, questions: questions(2) }} onScore={() => {}} onRegenerate={() => {}} busy={false} />);
    press(/wrong 1/);
    press(/wrong 3/); // changeable until checked
    press("Check");
    expect(screen.getByRole("button", { name: /right/ }).className).toContain("is-correct");
    expect(screen.getByRole("button", { name: /wrong 3/ }).className).toContain("is-wrong");
    expect(screen.getByRole("button", { name: /wrong 1/ }).className).not.toContain("is-wrong");
    // Not by colour alone: the marks are words too.
    expect(screen.getByRole("button", { name: /right/ }).textContent).toMatch(/✓ Right answer$/);
    expect(screen.getByRole("button", { name: /wrong 3/ }).textContent).toMatch(/✗ Incorrect$/);
    expect(screen.getByRole("button", { name: /wrong 1/ }).textContent).not.toMatch(/Correct|Incorrect|Right answer/);
  });
});

describe("FlashcardPlayer", () => {
  const set = (id: string, cards: unknown[]): StudySet => ({ id, kind: "flashcards", createdAt: 1, className: "Bio", classRel: "Bio", sources: [], cards });

  it("turns cards, counts a round, and starts again on Go again and for another set", () => {
    const cards = [{ front: "one", back: "1" }, { front: "two" }, { front: "three", back: "3" }];
    const view = render(<FlashcardPlayer set={set("a", cards)} onRegenerate={() => {}} busy={false} />);
    expect(screen.getByText("Card 1 of 3")).toBeTruthy();
    press(/one/);
    expect(screen.getByText("Answer — click to flip back")).toBeTruthy();
    press("Knew it");
    expect(screen.getByText("Click to reveal")).toBeTruthy();
    press(/two/);
    expect(screen.getByText("(this card has no back)")).toBeTruthy();
    press("Still learning");
    press("Knew it");
    expect(screen.getByText("Knew 2 / 3")).toBeTruthy();
    press("Go again");
    expect(screen.getByText("Card 1 of 3")).toBeTruthy();
    press("Knew it");
    view.rerender(<FlashcardPlayer set={set("b", [{ front: "uno", back: "1" }])} onRegenerate={() => {}} busy={false} />);
    expect(screen.getByText("Card 1 of 1")).toBeTruthy();
    press("Still learning");
    expect(screen.getByText("Knew 0 / 1")).toBeTruthy();
  });

  it("shuffles every card into a new order and clears the counts", () => {
    const cards = Array.from({ length: 12 }, (_, i) => ({ front: `f${i}`, back: `b${i}` }));
    render(<FlashcardPlayer set={set("s", cards)} onRegenerate={() => {}} busy={false} />);
    press("Knew it");
    const fronts = new Set<string>();
    let moved = false;
    for (let round = 0; round < 5 && !moved; round++) {
      press("Shuffle");
      expect(screen.getByText("Card 1 of 12")).toBeTruthy();
      fronts.clear();
      for (let i = 0; i < 12; i++) {
        const front = screen.getByText(/^f\d+$/).textContent!;
        fronts.add(front);
        if (front !== `f${i}`) moved = true;
        press(i % 2 ? "Knew it" : "Still learning");
      }
      expect(fronts.size).toBe(12);
      expect(screen.getByText("Knew 6 / 12")).toBeTruthy();
    }
    expect(moved).toBe(true);
  });
});
