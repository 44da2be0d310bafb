import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { emitForTest } from "../lib/bridge";
import { ConfigProvider } from "../lib/config";
import { baseConfig, installFakeCore, type FakeCore } from "../lib/fakeCore";
import type { WorkspaceEntry } from "../lib/types";
import { fileTextCache } from "./context";
import { FreeAiPanel } from "./FreeAiPanel";
import { loadMarkdown, MarkdownReply } from "./MarkdownReply";

function pending<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const dir = (name: string, children: WorkspaceEntry[] = []): WorkspaceEntry => ({
  name,
  rel_path: name,
  is_dir: true,
  ext: "",
  size: 0,
  modified: 0,
  children,
});

let core: FakeCore | null = null;
beforeEach(() => fileTextCache.clear());
afterEach(() => {
  cleanup();
  core?.uninstall();
  core = null;
});

// The panel over a stand-in core: keys for `keyed`, a tree, and ai_chat
// calls that end when the test says so.
function mountPanel(keyed: string[], tree: WorkspaceEntry[] = [], aiOrder: string[] = []) {
  const chats: Array<{ args: Record<string, unknown>; end: ReturnType<typeof pending> }> = [];
  let back = 0;
  core = installFakeCore(baseConfig({ aiChoice: "free", aiOrder }), {
    ai_key_status: ({ providerId }) => keyed.includes(String(providerId)),
    list_files: () => tree,
    read_data_json: () => [],
    read_text_file: () => "notes",
    ai_chat: (args) => {
      const end = pending();
      chats.push({ args, end });
      return end.promise;
    },
    ai_cancel: () => null,
    "plugin:open_url": () => null,
  });
  render(
    <ConfigProvider>
      <FreeAiPanel onBack={() => back++} />
    </ConfigProvider>,
  );
  return { core, chats, backs: () => back };
}

const input = () => screen.getByPlaceholderText("Message your free AI…") as HTMLInputElement;
function type(text: string) {
  fireEvent.change(input(), { target: { value: text } });
  fireEvent.keyDown(input(), { key: "Enter" });
}
const bubbles = () =>
  [...document.querySelectorAll(".ai-bubble")].map((b) => ({
    cls: b.className.replace("ai-bubble ", ""),
    text: (b.querySelector(".ai-md, .ai-bubble__text")?.textContent ?? "").trim(),
    via: b.querySelector(".ai-bubble__via")?.textContent ?? null,
  }));

describe("FreeAiPanel", () => {
  it("asks for a key first, with the way back to the terminal", async () => {
    const { backs } = mountPanel([]);
    const cont = await screen.findByRole("button", { name: "Continue" });
    expect((cont as HTMLButtonElement).disabled).toBe(true);
    const links = screen.getAllByRole("button", { name: "← Back to terminal" });
    expect(links).toHaveLength(2);
    fireEvent.click(links[1]);
    expect(backs()).toBe(1);
  });

  it.each([
    [[dir("CS 101")], "All 1 class + your schedule"],
    [[dir("CS 101"), dir("Bio")], "All 2 classes + your schedule"],
  ])("offers everything, each class and plain chat (%#)", async (tree, everything) => {
    mountPanel(["groq", "gemini"], tree, ["groq", "gemini"]);
    expect(await screen.findByText("What should the AI work with?")).toBeTruthy();
    expect(document.querySelector(".ai-scopes__order b")!.textContent).toBe("Groq → Gemini");
    const cards = [...document.querySelectorAll(".ai-card")].map((c) => c.textContent);
    expect(cards).toEqual(["Everything" + everything, ...tree.map((t) => t.name + "Just this class"), "Regular chatNo class context"]);
    expect(screen.queryByText(/No class folders yet/)).toBeNull();
  });

  it("says how to add classes when there are none; Manage models shows the key list", async () => {
    mountPanel(["gemini"]);
    expect(await screen.findByText("No class folders yet. Add one in the Documents tab and it'll show up here.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Manage models" }));
    fireEvent.click(await screen.findByRole("button", { name: "Done" }));
    expect(await screen.findByText("What should the AI work with?")).toBeTruthy();
  });
});

describe("ChatView", () => {
  async function openChat(tree: WorkspaceEntry[] = [dir("CS 101")], card = "Regular chat") {
    const m = mountPanel(["groq", "gemini"], tree, ["groq", "gemini"]);
    fireEvent.click(await screen.findByText(card));
    return m;
  }

  it("streams a reply with its provider, shows waits and fallbacks, and ignores other requests", async () => {
    const { chats } = await openChat([dir("CS 101")], "CS 101");
    expect(screen.getByText(/Ask about CS 101: "what's due this week\?"/)).toBeTruthy();
    type("   ");
    expect(chats).toHaveLength(0);
    type("  what is due?  ");
    await waitFor(() => expect(chats).toHaveLength(1));
    const { args } = chats[0];
    const id = String(args.requestId);
    expect(id).toMatch(/^[0-9a-z]+$/);
    expect(args.providerIds).toEqual(["groq", "gemini"]);
    expect(args.messages).toEqual([{ role: "user", content: "what is due?" }]);
    expect(String(args.context)).toContain("# Class: CS 101");
    expect(screen.getByText("Asking Groq…")).toBeTruthy();
    expect(input().value).toBe("");

    act(() => emitForTest("ai-wait", { id, seconds: 3, provider: "Groq" }));
    expect(screen.getByText("Groq is busy, retrying in 3s…")).toBeTruthy();
    act(() => emitForTest("ai-fallback", { id, from: "Groq", to: "Gemini", reason: "x" }));
    expect(screen.getByText("Groq didn't work, trying Gemini…")).toBeTruthy();
    act(() => emitForTest("ai-chunk", { id: "someone-else", delta: "nope", provider: "Groq" }));
    act(() => emitForTest("ai-chunk", { id, delta: "Your **essay**", provider: "Gemini" }));
    act(() => emitForTest("ai-chunk", { id, delta: " is due Friday.", provider: "Gemini" }));
    expect(screen.queryByText(/didn't work/)).toBeNull();
    await waitFor(() =>
      expect(bubbles()).toEqual([
        { cls: "ai-bubble--user", text: "what is due?", via: null },
        { cls: "ai-bubble--assistant", text: "Your essay is due Friday.", via: "via Gemini" },
      ]),
    );
    expect(document.querySelector(".ai-md strong")!.textContent).toBe("essay");
    expect(screen.getByRole("button", { name: "Change" }).hasAttribute("disabled")).toBe(true);
    await act(async () => chats[0].end.resolve(null));
    expect(screen.getByRole("button", { name: "Send" })).toBeTruthy();
    expect(document.querySelector(".ai-chat__status")).toBeNull();
  });

  it("shows a failure as a red bubble that is never sent back; New chat starts over", async () => {
    const { chats } = await openChat();
    type("first");
    await waitFor(() => expect(chats).toHaveLength(1));
    await act(async () => chats[0].end.reject("Error: None of your free AI models could answer right now:\n• a\n• b"));
    const error = screen.getByRole("alert");
    expect(error.className).toContain("ai-bubble--error");
    expect(error.textContent).toBe("None of your free AI models could answer right now:\n• a\n• b");

    type("second");
    await waitFor(() => expect(chats).toHaveLength(2));
    expect(chats[1].args.messages).toEqual([
      { role: "user", content: "first" },
      { role: "user", content: "second" },
    ]);
    act(() => emitForTest("ai-chunk", { id: chats[1].args.requestId, delta: "ok", provider: "Groq" }));
    await act(async () => chats[1].end.resolve(null));

    type("third");
    await waitFor(() => expect(chats).toHaveLength(3));
    expect(chats[2].args.messages).toEqual([
      { role: "user", content: "first" },
      { role: "user", content: "second" },
      { role: "assistant", content: "ok", via: "Groq" },
      { role: "user", content: "third" },
    ]);
    await act(async () => chats[2].end.resolve(null));

    fireEvent.click(screen.getByRole("button", { name: "New chat" }));
    expect(bubbles()).toEqual([]);
    type("fresh");
    await waitFor(() => expect(chats).toHaveLength(4));
    expect(chats[3].args.messages).toEqual([{ role: "user", content: "fresh" }]);
  });

  it("Stop cancels the running request and keeps what arrived", async () => {
    const { chats, core } = await openChat();
    type("go");
    await waitFor(() => expect(chats).toHaveLength(1));
    const id = chats[0].args.requestId;
    act(() => emitForTest("ai-chunk", { id, delta: "partial", provider: "Groq" }));
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await waitFor(() => expect(core.callsOf("ai_cancel")).toEqual([{ requestId: id }]));
    await act(async () => chats[0].end.resolve(null));
    await waitFor(() => expect(bubbles().map((b) => b.text)).toEqual(["go", "partial"]));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Change goes back to the picker and drops the conversation", async () => {
    const { chats } = await openChat();
    type("hello");
    await waitFor(() => expect(chats).toHaveLength(1));
    await act(async () => chats[0].end.resolve(null));
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    fireEvent.click(await screen.findByText("Regular chat"));
    expect(bubbles()).toEqual([]);
    expect(screen.getByText("Ask anything.")).toBeTruthy();
  });
});

describe("MarkdownReply", () => {
  beforeEach(async () => {
    await loadMarkdown();
  });

  it("renders GitHub-flavoured Markdown without turning single line breaks into breaks", async () => {
    const { container } = render(<MarkdownReply text={"| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ one\ntwo"} />);
    await waitFor(() => expect(container.querySelector("table td")?.textContent).toBe("1"));
    expect(container.querySelector("del")?.textContent).toBe("old");
    expect(container.querySelector("br")).toBeNull();
  });

  it("keeps nothing that could run, load or submit", async () => {
    const hostile = [
      "<script>window.__ran = 1</script>",
      '<img src="http://198.51.100.7/x.png" onerror="window.__ran = 2">',
      "![tracker](http://198.51.100.7/t.png)",
      '<a href="javascript:window.__ran=3">js</a> [data](data:text/html,<b>x</b>)',
      '<form action="http://198.51.100.7/"><input name="q"><button>go</button></form>',
      '<iframe src="http://198.51.100.7/"></iframe><div onclick="window.__ran=4" style="background:url(http://198.51.100.7/b)">d</div>',
      "<svg><script>window.__ran=5</script></svg>",
    ].join("\n\n");
    const { container } = render(<MarkdownReply text={hostile} />);
    await waitFor(() => expect(container.querySelector(".ai-md__block")).toBeTruthy());
    const html = container.innerHTML;
    for (const bad of ["<script", "onerror", "onclick", "javascript:", "data:", "<form", "<input", "<iframe", "<svg", "198.51.100.7"])
      expect(html).not.toContain(bad);
    expect((window as unknown as { __ran?: number }).__ran).toBeUndefined();
  });

  it("opens web links in the browser and nothing else", async () => {
    core = installFakeCore(baseConfig(), { "plugin:open_url": () => null });
    const { container } = render(
      <MarkdownReply text={"[site](HTTPS://example.org/a) [mail](mailto:a@b.c) [rel](/etc/passwd)"} />,
    );
    await waitFor(() => expect(container.querySelectorAll("a").length).toBeGreaterThan(0));
    for (const a of container.querySelectorAll("a")) {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true });
      a.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
    await waitFor(() => expect(core!.callsOf("plugin:open_url")).toEqual([{ url: "HTTPS://example.org/a" }]));
    expect(within(container).getByText("mail")).toBeTruthy();
  });
});
