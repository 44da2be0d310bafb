// The Study tab with its two engines: which one is offered, the free models'
// progress and Stop, and what is stored.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fileTextCache } from "../assistant/context";
import { emitForTest } from "../lib/bridge";
import { ConfigProvider, useConfig } from "../lib/config";
import { baseConfig, configStore, deferred, installDataCore, textFileHandlers, type Handler } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import { forgetClaudeProbe } from "./studyEngines";
import { StudyTab } from "./StudyTab";

let uninstall: (() => void) | null = null;
beforeEach(() => {
  forgetClaudeProbe();
  fileTextCache.clear();
});
afterEach(() => {
  cleanup();
  uninstall?.();
  uninstall = null;
});

const FILES: Record<string, string> = { "Bio/a.txt": "ATP carries energy.", "Bio/notes/b.md": "Mitochondria ".repeat(6000) };
function file(rel: string): WorkspaceEntry {
  return { name: rel.split("/").pop()!, rel_path: rel, is_dir: false, ext: rel.split(".").pop()!, size: FILES[rel].length, modified: 1, children: null };
}
const TREE: WorkspaceEntry[] = [
  {
    name: "Bio",
    rel_path: "Bio",
    is_dir: true,
    ext: "",
    size: 0,
    modified: 1,
    children: [file("Bio/a.txt"), { name: "notes", rel_path: "Bio/notes", is_dir: true, ext: "", size: 0, modified: 1, children: [file("Bio/notes/b.md")] }],
  },
];
const QUIZ = JSON.stringify({
  questions: [{ question: "What carries energy?", choices: ["ATP", "Salt", "Water", "Air"], correctIndex: 0, explanation: "ATP does." }],
});

function mount(o: { claude: boolean; keys: string[]; chat?: Handler; navigate?: (tab: string) => void }) {
  const { handlers } = configStore(baseConfig({ aiOrder: o.keys }));
  const core = installDataCore(
    { study: "[]" },
    {
      ...handlers,
      ...textFileHandlers(FILES),
      list_files: () => TREE,
      study_claude_found: () => o.claude,
      ai_key_status: ({ providerId }) => o.keys.includes(String(providerId)),
      ai_chat: o.chat ?? (() => null),
      ai_cancel: () => null,
      study_generate: () => QUIZ,
    },
  );
  uninstall = core.uninstall;
  function Page() {
    const { config } = useConfig();
    return config ? <StudyTab active navigate={o.navigate ?? (() => {})} /> : null;
  }
  render(
    <ConfigProvider>
      <Page />
    </ConfigProvider>,
  );
  return core;
}

const press = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
// Stop asks first, like leaving any running generation.
async function confirmStop() {
  press("Stop");
  const dialog = await screen.findByRole("dialog", { name: "Stop generating?" });
  fireEvent.click(within(dialog).getByRole("button", { name: "Stop" }));
}
const pressed = (name: string) => screen.getByRole("button", { name }).getAttribute("aria-pressed");

async function toComments(kind: "Quiz" | "Flashcards") {
  fireEvent.click(await screen.findByRole("button", { name: new RegExp(`^${kind}`) }));
  fireEvent.click(await screen.findByRole("button", { name: "Bio" }));
  press("Continue (2 selected)");
  await screen.findByText("Any other comments?");
}

// An ai_chat that streams `reply` as Gemini once the test lets it answer.
function answering(reply: string) {
  const gate = deferred<null>();
  const chat: Handler = async (args) => {
    await gate.promise;
    emitForTest("ai-chunk", { id: args.requestId, delta: reply, provider: "Gemini" });
    return null;
  };
  return { chat, answer: () => gate.resolve(null) };
}

describe("Study engines", () => {
  it("with only a free key, the free models write the set, say who they ask, and the set is stored as theirs", async () => {
    const { chat, answer } = answering(QUIZ);
    const core = mount({ claude: false, keys: ["gemini"], chat });
    expect(await screen.findByText(/^Sets are written by your free AI models \(Gemini\)/)).toBeTruthy();
    await toComments("Quiz");
    await waitFor(() => expect(pressed("Free AI models")).toBe("true"));
    expect(pressed("Claude Code")).toBe("false");
    expect(screen.getByText(/up to 120,000 characters, 60,000 from one file/)).toBeTruthy();

    press("Generate Quiz");
    expect(await screen.findByText("Asking Gemini…")).toBeTruthy();
    expect(screen.getByRole("progressbar")).toBeTruthy();
    // The long file was cut, and the student is told so.
    expect(screen.getByText("Only the beginning of b.md was used (at most 60,000 characters a file).")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Stop" })).toBeTruthy();
    const [call] = core.callsOf("ai_chat");
    expect(call.providerIds).toEqual(["gemini"]);
    expect(call.context).toMatch(/^## File: Bio\/a.txt\nATP carries energy\.\n\n## File: Bio\/notes\/b.md\nMitochondria/);
    expect((call.context as string).length).toBeLessThanOrEqual(120000);

    answer();
    await screen.findByText("Question 1 of 1");
    const [set] = core.doc("study").Bio;
    expect(set).toMatchObject({ kind: "quiz", engine: "free", provider: "Gemini", sources: ["Bio/a.txt", "Bio/notes/b.md"] });
    expect(set.questions).toEqual(JSON.parse(QUIZ).questions);
    expect(core.callsOf("study_generate")).toEqual([]);

    // Reopened and regenerated, it goes to the free models again.
    press("Start over");
    fireEvent.click(await screen.findByRole("button", { name: /^Quiz\s*Bio · 1 questions/ }));
    await screen.findByText("Question 1 of 1");
    fireEvent.click(screen.getByRole("button", { name: /right|ATP/ }));
    press("Check");
    press("Regenerate");
    await waitFor(() => expect(core.callsOf("ai_chat")).toHaveLength(2));
    expect(core.callsOf("study_generate")).toEqual([]);
  });

  it("with Claude Code found, it is the default; the student can switch to the free models", async () => {
    const { chat, answer } = answering(QUIZ);
    const core = mount({ claude: true, keys: ["groq"], chat });
    expect(await screen.findByText("Sets are written by Claude Code or by your free AI models (Groq).")).toBeTruthy();
    await toComments("Quiz");
    await waitFor(() => expect(pressed("Claude Code")).toBe("true"));
    press("Free AI models");
    expect(pressed("Free AI models")).toBe("true");
    press("Generate Quiz");
    expect(await screen.findByText("Asking Groq…")).toBeTruthy();
    answer();
    await screen.findByText("Question 1 of 1");
    expect(core.callsOf("study_generate")).toEqual([]);
    expect(core.doc("study").Bio[0].engine).toBe("free");
  });

  it("with neither, the home says how to get either, and Claude Code's help stays the way on", async () => {
    const navigate = vi.fn();
    mount({ claude: false, keys: [], navigate });
    expect(
      await screen.findByText("Nothing can write a set yet. Add a free AI key (it takes about two minutes) or install Claude Code."),
    ).toBeTruthy();
    press("Add a free key");
    expect(navigate).toHaveBeenCalledWith("agents");
    press("Get Claude Code");
    expect(await screen.findByRole("dialog", { name: "Get Claude Code" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await toComments("Flashcards");
    expect(pressed("Claude Code")).toBe("true");
    expect((screen.getByRole("button", { name: "Free AI models" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/No free AI key is saved yet/)).toBeTruthy();
  });

  it("Stop ends the request, returns to the last step and stores nothing", async () => {
    const running = deferred<null>();
    const core = mount({ claude: false, keys: ["gemini"], chat: () => running.promise });
    await toComments("Flashcards");
    await waitFor(() => expect(pressed("Free AI models")).toBe("true"));
    press("Generate Flashcards");
    await screen.findByText("Asking Gemini…");
    await waitFor(() => expect(core.callsOf("ai_chat")).toHaveLength(1));
    await confirmStop();
    await waitFor(() => expect(core.callsOf("ai_cancel")).toEqual([{ requestId: core.callsOf("ai_chat")[0].requestId }]));
    await act(async () => running.resolve(null));
    await screen.findByText("Any other comments?");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(core.writes()).toEqual([]);
  });

  it("Stop while the files are still being read sends nothing", async () => {
    const reading = deferred<string>();
    const core = mount({ claude: false, keys: ["gemini"] });
    core.handlers.read_text_file = () => reading.promise;
    await toComments("Quiz");
    await waitFor(() => expect(pressed("Free AI models")).toBe("true"));
    press("Generate Quiz");
    await screen.findByText("Reading a.txt…");
    await confirmStop();
    await act(async () => reading.resolve("ATP"));
    await screen.findByText("Any other comments?");
    expect(core.callsOf("ai_chat")).toEqual([]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(core.writes()).toEqual([]);
  });

  it("with Study turned off, the login shell is not asked", async () => {
    const { handlers } = configStore(baseConfig({ terminalEnabled: false }));
    const core = installDataCore({}, { ...handlers, list_files: () => TREE, study_claude_found: () => true });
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
    await screen.findByText("Study is turned off");
    await new Promise((r) => setTimeout(r, 50));
    expect(core.callsOf("study_claude_found")).toEqual([]);
  });

  it("a tab mounted hidden asks the login shell only once shown, and sees a key saved meanwhile", async () => {
    const keys: string[] = [];
    const { handlers } = configStore(baseConfig());
    const core = installDataCore(
      { study: "[]" },
      { ...handlers, list_files: () => TREE, study_claude_found: () => false, ai_key_status: ({ providerId }) => keys.includes(String(providerId)) },
    );
    uninstall = core.uninstall;
    function Page({ active }: { active: boolean }) {
      const { config } = useConfig();
      return config ? <StudyTab active={active} /> : null;
    }
    const view = render(
      <ConfigProvider>
        <Page active={false} />
      </ConfigProvider>,
    );
    await waitFor(() => expect(core.callsOf("ai_key_status").length).toBeGreaterThan(0));
    expect(core.callsOf("study_claude_found")).toEqual([]);

    keys.push("gemini");
    view.rerender(
      <ConfigProvider>
        <Page active />
      </ConfigProvider>,
    );
    expect(await screen.findByText(/^Sets are written by your free AI models \(Gemini\)/)).toBeTruthy();
    expect(core.callsOf("study_claude_found")).toHaveLength(1);
  });

  it("every provider failing shows the message and stores nothing", async () => {
    const all = "None of your free AI models could answer right now:\n• Gemini had a problem answering.\n• Groq rejected your API key.";
    const core = mount({
      claude: false,
      keys: ["gemini", "groq"],
      chat: () => {
        throw new Error(all);
      },
    });
    await toComments("Quiz");
    await waitFor(() => expect(pressed("Free AI models")).toBe("true"));
    press("Generate Quiz");
    expect((await screen.findByRole("alert")).textContent).toBe(all);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(core.writes()).toEqual([]);
  });
});
