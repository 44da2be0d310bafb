import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ConfigProvider } from "../lib/config";
import { configStore, deferred, installHandlers, type Handler } from "../lib/fakeCore";
import { KeyListEditor } from "./KeyListEditor";
import { deriveOrder, useProviderKeys } from "./ProviderKeys";
import type { ProviderId } from "./providerGuides";

afterEach(cleanup);

describe("deriveOrder", () => {
  const keyed = (...ids: ProviderId[]) => Object.fromEntries(ids.map((id) => [id, true]));
  it.each([
    ["nothing loaded yet", ["gemini"], null, []],
    ["stored order first, unknown ids dropped, the rest appended", ["mistral", "no-such", "gemini"], keyed("gemini", "groq", "mistral"), ["mistral", "gemini", "groq"]],
    ["no stored order follows the default order", [], keyed("groq", "mistral", "gemini", "nvidia"), ["gemini", "nvidia", "groq", "mistral"]],
    ["absent stored order", undefined, keyed("openrouter"), ["openrouter"]],
    ["stored providers without a key are left out", ["groq", "gemini"], keyed("gemini"), ["gemini"]],
    ["duplicates are kept", ["gemini", "gemini"], keyed("gemini"), ["gemini", "gemini"]],
    ["a keyless provider stays out even when listed", ["sambanova"], { sambanova: false }, []],
  ])("%s", (_, aiOrder, hasKey, want) => {
    expect(deriveOrder(aiOrder as string[] | undefined, hasKey)).toEqual(want);
  });
});

// A key store behind the stand-in: ai_set_key accepts anything but "bad…".
function setup(initialKeys: ProviderId[], aiOrder: string[] = [], extra: Record<string, Handler> = {}) {
  const keys = new Set<string>(initialKeys);
  const { store, handlers } = configStore({ aiOrder });
  const core = installHandlers({
    ...handlers,
    ai_key_status: ({ providerId }) => keys.has(providerId as string),
    ai_set_key: ({ providerId, key }) => {
      if (String(key).startsWith("bad")) throw "Error: That key was refused.";
      keys.add(providerId as string);
      return null;
    },
    ai_clear_key: ({ providerId }) => {
      keys.delete(providerId as string);
      return null;
    },
    ...extra,
  });
  function Harness() {
    const pk = useProviderKeys();
    return <KeyListEditor keys={pk} onDone={() => {}} />;
  }
  const view = render(
    <ConfigProvider>
      <Harness />
    </ConfigProvider>,
  );
  const rows = () => [...view.container.querySelectorAll(".ky-keylist-row strong")].map((n) => n.textContent);
  const lastOrderPatch = () => {
    const patches = core.called("patch_config");
    return (patches[patches.length - 1]?.args.patch as { aiOrder?: string[] } | undefined)?.aiOrder;
  };
  return { keys, store, core, view, rows, lastOrderPatch };
}

describe("KeyListEditor with ProviderKeys", () => {
  it("shows the stored order and appends a newly keyed provider last", async () => {
    const t = setup(["gemini", "groq", "mistral"], ["mistral", "no-such", "gemini"]);
    await waitFor(() => expect(t.rows()).toEqual(["Mistral", "Gemini", "Groq"]));
    // Statuses of all six are asked for.
    expect(t.core.called("ai_key_status").map((c) => c.args.providerId).sort()).toEqual(
      ["gemini", "groq", "mistral", "nvidia", "openrouter", "sambanova"],
    );

    fireEvent.click(screen.getByRole("button", { name: /\+ OpenRouter/ }));
    fireEvent.change(screen.getByPlaceholderText(/Paste your OpenRouter API key/), {
      target: { value: "  sk-or-v1-0123456789abcdef  " },
    });
    fireEvent.click(screen.getByRole("button", { name: "Save key" }));

    await waitFor(() => expect(t.rows()).toEqual(["Mistral", "Gemini", "Groq", "OpenRouter"]));
    expect(t.lastOrderPatch()).toEqual(["mistral", "gemini", "groq", "openrouter"]);
    // The key goes to the core as typed; trimming is the core's job.
    expect(t.core.called("ai_set_key")[0].args).toEqual({ providerId: "openrouter", key: "  sk-or-v1-0123456789abcdef  " });
  });

  it("removing the only key empties the list and disables the done button", async () => {
    const t = setup(["nvidia"], ["nvidia"]);
    await waitFor(() => expect(t.rows()).toEqual(["NVIDIA"]));
    expect(screen.getByRole("button", { name: "Done" })).toHaveProperty("disabled", false);

    fireEvent.click(screen.getByRole("button", { name: "Remove NVIDIA key" }));

    await waitFor(() => expect(screen.getByText("No keys yet. Add your first one below.")).toBeTruthy());
    expect(t.keys.has("nvidia")).toBe(false);
    expect(t.lastOrderPatch()).toEqual([]);
    expect(screen.getByRole("button", { name: "Done" })).toHaveProperty("disabled", true);
    expect(screen.getByText("Pick one to start")).toBeTruthy();
  });

  it("moves within the list and never past its ends", async () => {
    const t = setup(["gemini", "groq", "mistral"], ["mistral", "gemini"]);
    await waitFor(() => expect(t.rows()).toEqual(["Mistral", "Gemini", "Groq"]));
    expect(screen.getByRole("button", { name: "Move Mistral up" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Move Groq down" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Move Mistral down" })).toHaveProperty("disabled", false);

    fireEvent.click(screen.getByRole("button", { name: "Move Gemini down" }));
    await waitFor(() => expect(t.rows()).toEqual(["Mistral", "Groq", "Gemini"]));
    expect(t.lastOrderPatch()).toEqual(["mistral", "groq", "gemini"]);

    fireEvent.click(screen.getByRole("button", { name: "Move Gemini up" }));
    await waitFor(() => expect(t.rows()).toEqual(["Mistral", "Gemini", "Groq"]));
    expect(t.store.config.aiOrder).toEqual(["mistral", "gemini", "groq"]);
  });

  it("counts a failed status call as no key", async () => {
    const t = setup(["gemini", "groq"], [], {
      ai_key_status: ({ providerId }) => {
        if (providerId === "gemini") throw "keychain locked";
        return providerId === "groq";
      },
    });
    await waitFor(() => expect(t.rows()).toEqual(["Groq"]));
    expect(screen.getByRole("button", { name: /\+ Gemini/ }).textContent).toContain("Recommended");
  });
});

describe("ProviderKeys holders", () => {
  it("a view kept open sees a key added or removed in another view", async () => {
    const keys = new Set<string>();
    const { handlers } = configStore({ aiOrder: [] });
    installHandlers({
      ...handlers,
      ai_key_status: ({ providerId }) => keys.has(providerId as string),
      ai_set_key: ({ providerId }) => (keys.add(providerId as string), null),
      ai_clear_key: ({ providerId }) => (keys.delete(providerId as string), null),
    });
    function Editor() {
      return <KeyListEditor keys={useProviderKeys()} onDone={() => {}} />;
    }
    function Panel() {
      return <output data-testid="panel">{useProviderKeys().order.join(",")}</output>;
    }
    render(
      <ConfigProvider>
        <Editor />
        <Panel />
      </ConfigProvider>,
    );
    await waitFor(() => expect(screen.getByText("Pick one to start")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: /\+ Groq/ }));
    fireEvent.change(screen.getByPlaceholderText(/Paste your Groq API key/), { target: { value: "gsk_0123456789" } });
    fireEvent.click(screen.getByRole("button", { name: "Save key" }));
    await waitFor(() => expect(screen.getByTestId("panel").textContent).toBe("groq"));

    fireEvent.click(await screen.findByRole("button", { name: "Remove Groq key" }));
    await waitFor(() => expect(screen.getByTestId("panel").textContent).toBe(""));
  });
});

describe("AddKeyView saving", () => {
  it("reads Checking… while a save runs, ignores a second press, and keeps the key on failure", async () => {
    const pending = deferred<null>();
    const t = setup([], [], { ai_set_key: () => pending.promise });
    await waitFor(() => expect(screen.getByText("Pick one to start")).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: /\+ Gemini/ }));

    const input = screen.getByPlaceholderText("Paste your Gemini API key (starts with AIza…)") as HTMLInputElement;
    expect(input.type).toBe("password");
    expect(document.activeElement).toBe(input);
    const save = screen.getByRole("button", { name: "Save key" });
    fireEvent.change(input, { target: { value: "   " } });
    expect(save).toHaveProperty("disabled", true);

    fireEvent.change(input, { target: { value: "AIza-not-a-real-key" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(screen.getByRole("button", { name: "Checking…" })).toHaveProperty("disabled", true));
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Checking…" }));
    expect(t.core.called("ai_set_key")).toHaveLength(1);

    await act(async () => pending.reject("Error:  Gemini rejected that key. Check you copied all of it."));
    // The stand-in turns a thrown string into the bridge's error reply.
    expect(await screen.findByRole("alert")).toHaveProperty(
      "textContent",
      "Gemini rejected that key. Check you copied all of it.",
    );
    expect(input.value).toBe("AIza-not-a-real-key");
    expect(screen.getByRole("button", { name: "Save key" })).toHaveProperty("disabled", false);
    expect(t.keys.size).toBe(0);
  });

  it("goes back to the list without saving", async () => {
    const t = setup(["gemini"]);
    await waitFor(() => expect(t.rows()).toEqual(["Gemini"]));
    fireEvent.click(screen.getByRole("button", { name: /\+ Mistral/ }));
    fireEvent.click(screen.getByRole("button", { name: "← Back to my list" }));
    expect(t.rows()).toEqual(["Gemini"]);
    expect(t.core.called("ai_set_key")).toHaveLength(0);
  });
});
