import { readHighScore, writeHighScore } from "./highScores";
import { MAX_FRAME_MS, StepClock } from "./loop";
import { bufferSize, pixelRatio, playfieldSize } from "./playfield";

describe("playfield size", () => {
  it.each([
    [100, 100, 260, 260],
    [5, 500, 200, 260],
    [500, 5, 200, 260],
    [0, 0, 200, 260],
    [200, 260, 200, 260],
    [400, 520, 200, 260],
    [218, 400, 200, 367],
    [300, 260, 300, 260],
  ])("a %s × %s stage plays on %s × %s", (cw, ch, W, H) => {
    expect(playfieldSize(cw, ch)).toEqual({ W, H });
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [1, 1],
    [2, 2],
    [4, 3],
  ])("device pixel ratio %s is used as %s", (reported, d) => {
    expect(pixelRatio(reported)).toBe(d);
  });

  it("the drawing buffer is the playfield in device pixels", () => {
    expect(bufferSize(200, 367, 1.5)).toEqual({ width: 300, height: 551 });
  });
});

describe("high scores", () => {
  const key = "tallyleaf:arcade:climb";
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each([
    ["12abc", 12],
    ["345", 345],
    [" 7", 7],
    ["-5", 0],
    ["0", 0],
    ["abc", 0],
    ["", 0],
    ["NaN", 0],
    ["99999999999999999999", 0],
    ["1e9999", 1],
  ])("stored %j reads as %s", (stored, want) => {
    localStorage.setItem(key, stored);
    expect(readHighScore("climb")).toBe(want);
  });

  it("nothing stored reads as 0, and a written score reads back under its own game", () => {
    expect(readHighScore("climb")).toBe(0);
    writeHighScore("climb", 57);
    expect(localStorage.getItem(key)).toBe("57");
    expect(readHighScore("climb")).toBe(57);
    expect(readHighScore("flap")).toBe(0);
  });

  it("storage that fails reads as 0 and drops new records quietly", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(readHighScore("climb")).toBe(0);
    expect(() => writeHighScore("climb", 9)).not.toThrow();
  });
});

describe("step clock", () => {
  const period = 1000 / 60;
  const counter = (dieAt = Infinity) => {
    const c = { n: 0, step: () => ++c.n < dieAt };
    return c;
  };

  it("runs one step per period and keeps the remainder", () => {
    const clock = new StepClock(period);
    const c = counter();
    clock.restart(0);
    clock.frame(10, c.step);
    expect(c.n).toBe(0);
    clock.frame(20, c.step);
    expect(c.n).toBe(1);
    clock.frame(55, c.step); // 3.3 + 35 = 38.3: two more, 5 left
    expect(c.n).toBe(3);
  });

  it("takes at most 120 ms from one frame and runs at most 8 steps in it", () => {
    const clock = new StepClock(period);
    const c = counter();
    clock.restart(0);
    clock.frame(5000, c.step);
    expect(c.n).toBe(Math.floor(MAX_FRAME_MS / period));
    const perFrame: number[] = [];
    for (let t = 5000, k = 1; k <= 20; k++) {
      const before = c.n;
      clock.frame((t += MAX_FRAME_MS), c.step);
      perFrame.push(c.n - before);
    }
    expect(Math.max(...perFrame)).toBe(8);
  });

  it("drops the time left over when a step dies, and a restart does not catch up", () => {
    const clock = new StepClock(period);
    const c = counter(2);
    clock.restart(0);
    expect(clock.frame(100, c.step)).toBe(false);
    expect(c.n).toBe(2);
    const again = counter();
    clock.frame(110, again.step);
    expect(again.n).toBe(0);
    clock.restart(60_000);
    clock.frame(60_010, again.step);
    expect(again.n).toBe(0);
  });
});
