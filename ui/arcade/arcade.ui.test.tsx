import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { ConfigProvider } from "../lib/config";
import { chooseContrast } from "../lib/contrast";
import { baseConfig, installFakeCore, type FakeCore } from "../lib/fakeCore";
import type { Config } from "../lib/types";
import { ArcadePanel } from "./ArcadePanel";
import { GameCabinet } from "./GameCabinet";
import type { GameDef } from "./games/types";
import { contrastRatio } from "./color";
import { SkinProvider } from "./SkinProvider";
import { SKIN_VARIABLES, skinById, themeOf } from "./skins";
import { StudyBreak } from "./StudyBreak";

let core: FakeCore | null = null;
const root = document.documentElement;

// Animation frames run only when the test says so, on a clock it moves.
let frames = new Map<number, (t: number) => void>();
let nextFrame = 1;
let now = 1000;
beforeEach(() => {
  frames = new Map();
  now = 1000;
  vi.stubGlobal("requestAnimationFrame", (cb: (t: number) => void) => {
    frames.set(nextFrame, cb);
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
  vi.spyOn(performance, "now").mockImplementation(() => now);
  HTMLCanvasElement.prototype.getContext = (() => null) as never;
  // jsdom lays nothing out; the stage is as big as in the sidebar.
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 0, 206, 300));
});
afterEach(() => {
  core?.uninstall();
  core = null;
  root.removeAttribute("style");
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Runs the frames due after `ms` more milliseconds, one frame per 1000/60 ms.
function play(ms: number) {
  for (let t = 0; t < ms; t += 1000 / 60) {
    now += 1000 / 60;
    const due = [...frames.values()];
    frames.clear();
    act(() => due.forEach((cb) => cb(now)));
  }
}
const looping = () => frames.size > 0;

// A game that scores `points` a step and dies at step `lives`.
function testGame(lives: number, taps: boolean[] = [], points = 1): GameDef {
  return {
    id: "test",
    title: "Test Run",
    kicker: "Vol. 00",
    controls: "Click",
    hint: "Just a test",
    name: "Test Run",
    blurb: "",
    stepMs: 1000 / 60,
    create: () => {
      let score = 0;
      return {
        get score() {
          return score * points;
        },
        step(input) {
          taps.push(input.tap);
          return ++score < lives;
        },
        draw() {},
      };
    },
  };
}

const palette = themeOf(skinById("press")).palette;
const canvas = () => screen.getByLabelText("Test Run. Click to play.") as HTMLCanvasElement;
const status = () => document.querySelector<HTMLElement>(".cabinet")!.dataset.status;
const scoreText = () => document.querySelector("[data-score]")!.textContent;

describe("the cabinet", () => {
  it("starts on a click, runs while focused, pauses when focus goes and resumes without catching up", () => {
    render(<GameCabinet def={testGame(10_000)} palette={palette} />);
    expect(status()).toBe("idle");
    expect(screen.getByText("Vol. 00")).toBeTruthy();
    fireEvent.click(canvas());
    expect(status()).toBe("playing");
    expect(document.activeElement).toBe(canvas());
    play(500);
    expect(scoreText()).toBe("0030");

    act(() => canvas().blur());
    expect(screen.getByText("Paused")).toBeTruthy();
    expect(screen.getByText("Click to resume")).toBeTruthy();
    expect(looping()).toBe(false);
    now += 60_000; // a long pause costs nothing and is not replayed
    fireEvent.click(screen.getByText("Paused"));
    expect(screen.queryByText("Paused")).toBeNull();
    play(100);
    expect(Number(scoreText()) - 30).toBeGreaterThanOrEqual(5);
    expect(Number(scoreText()) - 30).toBeLessThanOrEqual(6);
  });

  it("pauses while the page is hidden", () => {
    render(<GameCabinet def={testGame(10_000)} palette={palette} />);
    fireEvent.click(canvas());
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(looping()).toBe(false);
    hidden.mockReturnValue(false);
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(looping()).toBe(true);
  });

  it.each([
    ["space", " "],
    ["Enter", "Enter"],
    ["W", "W"],
    ["ArrowUp", "ArrowUp"],
  ])("%s starts a game only while the canvas has the focus, and its default is suppressed", (_, key) => {
    render(<GameCabinet def={testGame(10_000)} palette={palette} />);
    expect(fireEvent.keyDown(window, { key })).toBe(true);
    expect(status()).toBe("idle");
    act(() => canvas().focus());
    expect(fireEvent.keyDown(window, { key })).toBe(false);
    expect(status()).toBe("playing");
  });

  it("ignores keys with Control, Command or Option held, and a tap reaches one step only", () => {
    const taps: boolean[] = [];
    render(<GameCabinet def={testGame(10_000, taps)} palette={palette} />);
    act(() => canvas().focus());
    fireEvent.keyDown(window, { key: " ", ctrlKey: true });
    fireEvent.keyDown(window, { key: " ", metaKey: true });
    fireEvent.keyDown(window, { key: " ", altKey: true });
    expect(status()).toBe("idle");
    fireEvent.keyDown(window, { key: " " }); // starts
    play(40);
    fireEvent.keyDown(window, { key: " " }); // taps
    fireEvent.keyDown(window, { key: " ", repeat: true }); // held down: no second tap
    play(60);
    expect(taps.length).toBeGreaterThan(4);
    expect(taps.filter(Boolean)).toHaveLength(1);
    expect(taps.indexOf(true)).toBeGreaterThan(0);
  });

  it("ends with the score, stores a new best and offers Retry", async () => {
    localStorage.setItem("tallyleaf:arcade:test", "3");
    render(<GameCabinet def={testGame(5)} palette={palette} />);
    expect(screen.getByText("0003")).toBeTruthy(); // Hi
    fireEvent.click(canvas());
    play(200);
    expect(status()).toBe("over");
    expect(screen.getByText("Final Edition")).toBeTruthy();
    expect(screen.getByText("Game Over")).toBeTruthy();
    expect(screen.getByText("New record")).toBeTruthy();
    expect(localStorage.getItem("tallyleaf:arcade:test")).toBe("5");
    expect(looping()).toBe(false);
    // The overlay itself starts nothing; Retry does.
    fireEvent.click(screen.getByText("Game Over"));
    expect(status()).toBe("over");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(status()).toBe("playing");
    expect(scoreText()).toBe("0000");
    expect(document.activeElement).toBe(canvas());
  });

  it.each([
    ["equal to the best", "5", 1, "New record"],
    ["below the best", "9", 1, "Best 0009"],
    ["of nothing", "", 0, "Best 0000"],
  ])("a final score %s shows %s", (_, stored, points, line) => {
    localStorage.setItem("tallyleaf:arcade:test", stored);
    render(<GameCabinet def={testGame(5, [], points)} palette={palette} />);
    fireEvent.click(canvas());
    play(200);
    expect(screen.getByText(line)).toBeTruthy();
  });
});

function mountArcade(over: Partial<Config> = {}) {
  core = installFakeCore(baseConfig(over));
  return render(
    <ConfigProvider>
      <SkinProvider>
        <StudyBreak onOpenPanel={() => {}} />
        <ArcadePanel active onClose={() => {}} />
      </SkinProvider>
    </ConfigProvider>,
  );
}
const card = (selector: string) => within(document.querySelector<HTMLElement>(selector)!);

describe("skins and the arcade panel", () => {
  it("applies the configured skin to the window and press takes it off again", async () => {
    mountArcade({ arcadeSkin: "carbon" });
    await waitFor(() => expect(root.style.getPropertyValue("--bg-deep")).toBe("#0e0d0a"));
    expect(card("li[data-skin=carbon]").getByRole("button").textContent).toBe("In use");
    fireEvent.click(card("li[data-skin=press]").getByRole("button", { name: "Use" }));
    await waitFor(() => expect(root.style.getPropertyValue("--bg-deep")).toBe(""));
    expect(core!.callsOf("patch_config")).toEqual([{ patch: { arcadeSkin: "press" } }]);
    for (const name of SKIN_VARIABLES) expect(root.style.getPropertyValue(name)).toBe("");
  });

  it("the contrast mode applies over a skin, and its colours come back when it is turned off", async () => {
    mountArcade({ arcadeSkin: "mist" });
    await waitFor(() => expect(root.style.getPropertyValue("--text-faint")).not.toBe(""));
    const plain = root.style.getPropertyValue("--text-faint");
    const mist = skinById("mist");
    expect(contrastRatio(plain, mist.bg)).toBeLessThan(4.5);
    act(() => chooseContrast(true));
    try {
      await waitFor(() => expect(root.style.getPropertyValue("--text-faint")).not.toBe(plain));
      for (const name of ["--text-faint", "--text-dim", "--red"])
        for (const ground of [mist.bg, mist.surface]) expect(contrastRatio(root.style.getPropertyValue(name), ground), name).toBeGreaterThanOrEqual(4.5);
      expect(root.style.getPropertyValue("--border-hair")).toMatch(/, 0\.35\)$/);
    } finally {
      act(() => chooseContrast(false));
    }
    await waitFor(() => expect(root.style.getPropertyValue("--text-faint")).toBe(plain));
  });

  it.each(["neon", undefined])("an unknown skin (%s) shows press and the game is The Climb, without rewriting the file", async (skin) => {
    mountArcade({ arcadeSkin: skin as string, arcadeGame: "pong" });
    await screen.findByText("In use");
    expect(card("li[data-skin=press]").getByRole("button").textContent).toBe("In use");
    expect(card("li[data-game=climb]").getByRole("button").textContent).toBe("Playing");
    expect(document.querySelector(".study-break__name")!.textContent).toBe("The Climb");
    expect(root.getAttribute("style") ?? "").toBe("");
    expect(core!.callsOf("patch_config")).toEqual([]);
  });

  it("Play on another game replaces a running cabinet with that game's, idle", async () => {
    mountArcade();
    await screen.findByLabelText("The Climb. Click to play.");
    expect(card("li[data-game=climb]").getByRole("button", { name: "Playing" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByLabelText("The Climb. Click to play."));
    play(100);
    expect(status()).toBe("playing");
    fireEvent.click(card("li[data-game=serpent]").getByRole("button", { name: "Play" }));
    await screen.findByLabelText("Serpent. Click to play.");
    expect(status()).toBe("idle");
    expect(document.querySelector(".study-break__name")!.textContent).toBe("Serpent");
    expect(core!.callsOf("patch_config")).toEqual([{ patch: { arcadeGame: "serpent" } }]);
  });

  it("a new skin ends a running game without keeping its score", async () => {
    mountArcade();
    fireEvent.click(await screen.findByLabelText("The Climb. Click to play."));
    play(3000);
    fireEvent.click(card("li[data-skin=moss]").getByRole("button", { name: "Use" }));
    await waitFor(() => expect(root.style.getPropertyValue("--bg")).toBe("#101410"));
    expect(status()).toBe("idle");
    expect(localStorage.getItem("tallyleaf:arcade:climb")).toBeNull();
  });

  it("a failed choice leaves the previous one in place", async () => {
    mountArcade();
    core!.handlers.patch_config = () => {
      throw new Error("disk full");
    };
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fireEvent.click((await screen.findAllByRole("button", { name: "Use" }))[0]);
    await waitFor(() => expect(log).toHaveBeenCalled());
    expect(card("li[data-skin=press]").getByRole("button").textContent).toBe("In use");
    expect(root.getAttribute("style") ?? "").toBe("");
  });
});
