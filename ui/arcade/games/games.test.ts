import { held, run, scripted } from "../testing";
import { Climb, type Ledge } from "./climb";
import { Dodge } from "./dodge";
import { Flap } from "./flap";
import { GAMES, gameById } from "./index";
import { Serpent } from "./serpent";
import { NO_INPUT, seededRandom } from "./types";

const ledge = (over: Partial<Ledge>): Ledge => ({
  x: 0, y: 0, w: 42, kind: "solid", speed: 0, spring: false, crumbling: false, fade: 0, ...over,
});

describe("the game list", () => {
  it("offers the four games in order and plays The Climb for an unknown id", () => {
    expect(GAMES.map((g) => [g.id, g.title])).toEqual([
      ["climb", "The Climb"], ["serpent", "Serpent"], ["dodge", "Dodge"], ["flap", "Flap"],
    ]);
    expect(gameById("tetris").id).toBe("climb");
    expect(gameById(undefined).id).toBe("climb");
  });

  it("the same seed replays the same game", () => {
    const play = (seed: number) => {
      const g = new Dodge(200, 260, seededRandom(seed));
      const died = run(g, 3000, held({ right: true }));
      return [died, g.score, g.blocks.length];
    };
    expect(play(7)).toEqual(play(7));
    expect(play(7)).not.toEqual(play(8));
  });
});

describe("The Climb", () => {
  it("starts with a bounce off one ledge and places the next ones by the rule", () => {
    const g = new Climb(200, 260, scripted(0.5));
    expect(g.ground).toBe(232);
    expect([g.x, g.y, g.vy]).toEqual([94.5, 218, -6.6]);
    expect(g.ledges[0]).toMatchObject({ x: 79, y: 232, w: 42, kind: "solid" });
    // gap 32 + 0.5·20 + 0, width 42 − 0 − 3, x 4 + 0.5·(200 − 39 − 8); no spring at 0.5
    expect(g.ledges[1]).toMatchObject({ y: 190, w: 39, x: 80.5, kind: "solid", spring: false });
    expect(Math.min(...g.ledges.map((l) => l.y))).toBeLessThanOrEqual(-70);
    expect(g.ledges.at(-2)!.y).toBeGreaterThan(-70);
  });

  it.each([
    [0.1, { kind: "moving", speed: 0.55 }],
    [0.1, { kind: "moving", speed: -0.55 }],
    [0.25, { kind: "crumble" }],
    [0.5, { kind: "solid", spring: false }],
    [0.5, { kind: "solid", spring: true }],
  ])("deep in the tower a roll of %s makes %o", (roll, want) => {
    const g = new Climb(200, 260, scripted(0.5));
    g.ledges = [ledge({ y: g.ground - 900 })];
    // gap, width, kind roll, x, then the direction or the spring
    const last = "speed" in want ? (want.speed! > 0 ? 0.2 : 0.7) : "spring" in want && want.spring ? 0.05 : 0.5;
    (g as unknown as { random: () => number }).random = scripted(0, 0, roll, 0, last);
    g.generate(g.ground - 901);
    expect(g.ledges).toHaveLength(2);
    expect(g.ledges[1]).toMatchObject({ ...want, y: g.ground - 900 - 32 - 2.25, x: 4 });
  });

  it.each([
    [false, -6.6, 5],
    [true, -9.6, 8],
  ])("landing (spring %s) bounces at %s and bursts %s particles", (spring, vy, particles) => {
    const g = new Climb(200, 260, scripted(0.5));
    for (const l of g.ledges) l.spring = spring;
    for (let k = 0; g.squash !== 1; k++) {
      expect(k).toBeLessThan(100);
      expect(g.step(NO_INPUT)).toBe(true);
    }
    expect(g.vy).toBe(vy);
    const on = g.ledges.find((l) => l.y === g.y + 11)!;
    expect(on).toBeDefined();
    expect(g.particles).toHaveLength(particles);
    // They start at the player's centre on the ledge and have moved once.
    for (const p of g.particles) {
      expect(p.hot).toBe(spring);
      expect(Math.abs(p.x - (g.x + 5.5))).toBeLessThan(1.3);
      expect(Math.abs(p.y - on.y)).toBeLessThan(2);
    }
  });

  it("falls through a ledge it comes up through, and not onto a crumbling one", () => {
    const g = new Climb(200, 260, scripted(0.5));
    g.ledges = [ledge({ x: 90, y: 210 }), ledge({ x: 90, y: 250, kind: "crumble", crumbling: true, fade: 0.5 })];
    g.y = 215; // below the top ledge, on the way up
    g.vy = -3;
    g.step(NO_INPUT);
    expect(g.y).toBeLessThan(215);
    g.ledges[0].y = -1000; // out of the way
    expect(run(g, 200)).toBeGreaterThan(0); // through the crumbling one and off the page
  });

  it("a crumble ledge holds once, then fades and sinks", () => {
    const g = new Climb(200, 260, scripted(0.5));
    g.ledges = [ledge({ x: 80, y: 232, kind: "crumble" })];
    g.vy = 2;
    g.y = 220;
    g.step(NO_INPUT);
    expect(g.ledges[0]).toMatchObject({ crumbling: true, fade: 0.001 });
    expect(g.vy).toBe(-6.6);
    g.step(NO_INPUT);
    expect(g.ledges[0].fade).toBeCloseTo(0.061);
    expect(g.ledges[0].y).toBeCloseTo(233.1);
  });

  it.each([
    ["off the left edge", -11.5, 200 + 11 - 11.5],
    ["off the right edge", 200.5, 200.5 - 211],
    ["still inside", 100, 100],
  ])("wraps around %s", (_, x, want) => {
    const g = new Climb(200, 260, scripted(0.5));
    g.x = x;
    g.step(NO_INPUT);
    expect(g.x).toBeCloseTo(want);
  });

  it("lands on a ledge across the edge from where the player stands", () => {
    const g = new Climb(200, 260, scripted(0.5));
    g.ledges = [ledge({ x: 2, y: 100, w: 30 })];
    g.x = 195; // spans 195…206: its right part shows at −5…6
    g.y = 88;
    g.vy = 3;
    g.step(NO_INPUT);
    expect(g.vy).toBe(-6.6);
  });

  it("steers with push, damping and a speed limit", () => {
    const g = new Climb(200, 260, scripted(0.5));
    g.step(held({ right: true }));
    expect(g.vx).toBeCloseTo(0.55 * 0.86);
    run(g, 60, held({ right: true }));
    expect(g.vx).toBeLessThanOrEqual(3);
    expect(g.vx).toBeGreaterThan(3.3 * 0.86 - 0.01 - 0.5);
    const before = g.vx;
    g.step(held({ left: true, right: true }));
    expect(g.vx).toBeCloseTo(before * 0.86);
  });

  it("the view follows upwards only, scores the height and keeps few ledges", () => {
    const g = new Climb(200, 260, scripted(0.5));
    g.y = -2000; // as if sprung far up
    g.vy = -1;
    g.step(NO_INPUT);
    const top = g.viewTop;
    expect(top).toBeCloseTo(g.y - 104);
    expect(g.score).toBe(Math.floor(-top / 5));
    expect(g.ledges.length).toBeLessThan(20);
    expect(g.ledges.every((l) => l.y < top + 260 + 30)).toBe(true);
    expect(Math.min(...g.ledges.map((l) => l.y))).toBeLessThanOrEqual(top - 70);
    // falling back down leaves the view and the score where they were
    g.vy = 5;
    g.step(NO_INPUT);
    expect(g.viewTop).toBe(top);
    expect(g.score).toBe(Math.floor(-top / 5));
  });

  it("ends when the player drops 10 below the page", () => {
    const g = new Climb(200, 260, scripted(0.5));
    g.ledges = [ledge({ y: -5000 })];
    g.y = 240;
    g.vy = 0;
    let k = 0;
    while (g.step(NO_INPUT)) k++;
    expect(g.y - g.viewTop).toBeGreaterThan(270);
    expect(g.y - g.vy - g.viewTop).toBeLessThanOrEqual(270);
  });

  it("keeps at most 60 particles and clears spent ones", () => {
    const g = new Climb(200, 260, seededRandom(3));
    g.ledges[0].spring = true;
    for (let k = 0; k < 10; k++) {
      g.y = g.ground - 12;
      g.vy = 2;
      g.step(NO_INPUT);
    }
    expect(g.particles.length).toBe(60);
    run(g, 40);
    expect(g.particles.length).toBe(0);
  });
});

describe("Serpent", () => {
  // The steps until the head next moves, and the heading it took.
  const nextMove = (g: Serpent, input = NO_INPUT) => {
    const head = g.snake[0];
    let k = 0;
    while (g.snake[0] === head) {
      expect(g.step(input)).toBe(true);
      k++;
    }
    return { steps: k, heading: g.heading };
  };

  it("starts in the middle heading right, moving every 9 steps", () => {
    const g = new Serpent(200, 260, scripted(0.1));
    expect([g.cols, g.rows]).toEqual([20, 26]);
    expect(g.snake).toEqual([{ c: 10, r: 13 }]);
    expect(g.food).toEqual({ c: 2, r: 2 });
    expect(nextMove(g)).toEqual({ steps: 9, heading: "right" });
    expect(g.snake[0]).toEqual({ c: 11, r: 13 });
  });

  it("puts food only on a free cell", () => {
    // The first draw lands on the head (10, 13); the second does not.
    const g = new Serpent(200, 260, scripted(0.5, 0.5, 0.25, 0.75));
    expect(g.food).toEqual({ c: 5, r: 19 });
  });

  it.each([
    ["Left while moving right does nothing", [held({ left: true })], "right"],
    ["Down turns down", [held({ down: true })], "down"],
    ["Up, then Left in the same move, turns up", [held({ up: true }), held({ left: true })], "up"],
    ["Up, then Down in the same move, turns down", [held({ up: true }), held({ down: true })], "down"],
  ])("%s", (_, inputs, heading) => {
    const g = new Serpent(200, 260, scripted(0.1));
    for (const i of inputs) g.step(i);
    expect(nextMove(g).heading).toBe(heading);
  });

  it("grows by three at the start and by two per food", () => {
    const g = new Serpent(200, 260, scripted(0.1));
    for (let k = 0; k < 5; k++) nextMove(g);
    expect(g.snake).toHaveLength(4);
    g.food = { c: g.snake[0].c + 1, r: g.snake[0].r };
    nextMove(g);
    expect(g.score).toBe(1);
    nextMove(g);
    nextMove(g);
    expect(g.snake).toHaveLength(6);
  });

  it("speeds up every 4 foods, from 9 steps a move to 4 after 20 and no further", () => {
    const g = new Serpent(2000, 60, scripted(0.01));
    const periods: number[] = [];
    for (let food = 1; food <= 24; food++) {
      g.food = { c: g.snake[0].c + 1, r: g.snake[0].r };
      nextMove(g);
      expect(g.score).toBe(food);
      nextMove(g); // the first move after a change keeps to the old beat
      periods.push(nextMove(g).steps);
    }
    expect(periods).toEqual([9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4]);
  });

  it("dies at the wall", () => {
    const g = new Serpent(200, 260, scripted(0.1));
    expect(run(g, 200)).toBe(10 * 9); // ten moves from column 10 to column 20
  });

  it.each([
    ["enters the cell its tail leaves", 4, 0],
    ["dies on its own body", 5, 9],
  ])("coiled with %s segments, turning into its body %s", (_, length, died) => {
    const g = new Serpent(200, 260, scripted(0.1));
    // Heading up at (5,5) from (5,6); to its right (6,5) is segment 3.
    g.snake = [{ c: 5, r: 5 }, { c: 5, r: 6 }, { c: 6, r: 6 }, { c: 6, r: 5 }, { c: 6, r: 4 }].slice(0, length);
    g.heading = g.queued = "up";
    g.growth = 0;
    expect(run(g, 9, held({ right: true }))).toBe(died);
    if (!died) expect(g.snake).toEqual([{ c: 6, r: 5 }, { c: 5, r: 5 }, { c: 5, r: 6 }, { c: 6, r: 6 }]);
  });
});

describe("Dodge", () => {
  it("scores 12 a second: 120 after 600 steps", () => {
    const g = new Dodge(200, 260, scripted(0)); // every block at the left edge
    expect(run(g, 600)).toBe(0);
    expect(g.score).toBe(120);
  });

  it("slides 3.4 a step within 2 … W − 18, both directions cancel", () => {
    const g = new Dodge(200, 260, scripted(0));
    expect(g.x).toBe(92);
    g.step(held({ right: true }));
    expect(g.x).toBeCloseTo(95.4);
    g.step(held({ left: true, right: true }));
    expect(g.x).toBeCloseTo(95.4);
    run(g, 100, held({ right: true }));
    expect(g.x).toBe(182);
    run(g, 100, held({ left: true }));
    expect(g.x).toBe(2);
  });

  it("drops blocks every 26 steps at first and every 9 at full speed", () => {
    const g = new Dodge(200, 260, scripted(0));
    run(g, 25);
    expect(g.blocks).toHaveLength(0);
    g.step(NO_INPUT);
    expect(g.blocks).toHaveLength(1);
    expect(g.blocks[0]).toMatchObject({ x: 0, w: 12 });
    expect(g.blocks[0].y).toBeCloseTo(-14 + 1.6 + (2.6 * 26) / 2400);
    g.t = 2400;
    g.sinceSpawn = 0;
    g.blocks = [];
    run(g, 9 * 3);
    expect(g.blocks).toHaveLength(3);
    expect(g.blocks[0].speed).toBeCloseTo(4.2);
  });

  it("ends when a block lands on the player, and removes blocks below the field", () => {
    const g = new Dodge(200, 260, scripted(0.5)); // 25 wide at 87.5: right over the player
    const died = run(g, 1000);
    expect(died).toBeGreaterThan(26);
    const b = g.blocks[0];
    expect(b.y + 8).toBeGreaterThan(g.top);

    const away = new Dodge(200, 260, scripted(0.5));
    run(away, 150, held({ right: true }));
    expect(run(away, 100)).toBe(0);
    expect(away.blocks.every((x) => x.y < 276)).toBe(true);
  });
});

describe("Flap", () => {
  it("waits for the first tap: nothing moves, the first pillar waits at the right edge", () => {
    const g = new Flap(200, 260, scripted(0.5));
    expect(g.pillars).toEqual([{ x: 204, gapTop: 22 + 0.5 * (260 - 68 - 44), gapH: 68, scored: false }]);
    expect(run(g, 300)).toBe(0);
    expect([g.y, g.flying, g.pillars[0].x]).toEqual([130, false, 204]);
    g.step(held({ tap: true }));
    expect(g.flying).toBe(true);
    expect(g.vy).toBeCloseTo(-4.6 + 0.34);
    expect(g.pillars[0].x).toBe(202.5);
  });

  it("falls no faster than 5 and dies at the bottom, or at the top", () => {
    const g = new Flap(200, 260, scripted(0.5));
    g.step(held({ tap: true }));
    const died = run(g, 200);
    expect(died).toBeGreaterThan(0);
    expect(g.vy).toBe(5);
    expect(g.y + 10).toBeGreaterThan(260);

    const up = new Flap(200, 260, scripted(0.5));
    let k = 0;
    while (up.step(held({ tap: true }))) k++;
    expect(up.y).toBeLessThan(0);
    expect(k).toBeLessThan(40);
  });

  it("passes pillars for a point each, with narrowing gaps", () => {
    const g = new Flap(200, 260, seededRandom(11));
    // Flap whenever the square sinks below the middle of the next gap.
    for (let k = 0; k < 3000; k++) {
      const next = g.pillars.find((p) => p.x + 22 >= 46)!;
      const tap = !g.flying || g.y + 10 > next.gapTop + next.gapH - 14 && g.vy >= 0;
      expect(g.step(held({ tap }))).toBe(true);
    }
    // The first pillar clears the square after 121 steps (1.5 · 121 > 204 + 22 − 46);
    // the next ones come every 65 steps (one is added when the last is below 108).
    expect(g.score).toBe(1 + Math.floor((3000 - 121) / 65));
    expect(g.pillars.length).toBeLessThanOrEqual(4);
    expect(g.pillars.every((p) => p.gapH >= 68 - 1.5 * 3)).toBe(true);
  });

  it("dies against a pillar outside its gap", () => {
    const g = new Flap(200, 260, scripted(0.5));
    g.pillars[0].x = 57; // one more step puts it over the square
    g.pillars[0].gapTop = 200;
    g.step(held({ tap: true }));
    expect(g.step(NO_INPUT)).toBe(false);
  });
});
