// The four games, in the order the arcade lists them.
import { Climb } from "./climb";
import { Dodge } from "./dodge";
import { drawClimb, drawDodge, drawFlap, drawSerpent } from "./drawing";
import { Flap } from "./flap";
import { Serpent } from "./serpent";
import type { GameDef, GameInstance, Playfield, Random } from "./types";

interface Rules {
  score: number;
  step: GameInstance["step"];
}

function game<G extends Rules>(
  make: (W: number, H: number, random: Random) => G,
  draw: (ctx: CanvasRenderingContext2D, f: Playfield, g: G) => void,
) {
  return (field: Playfield, random: Random): GameInstance => {
    const g = make(field.W, field.H, random);
    return {
      get score() {
        return g.score;
      },
      step: (input) => g.step(input),
      draw: (ctx) => draw(ctx, field, g),
    };
  };
}

const STEP_MS = 1000 / 60;

export const GAMES: readonly GameDef[] = [
  {
    id: "climb",
    title: "The Climb",
    kicker: "Vol. 01 — No. 1",
    controls: "Click, then ◄ ► to climb",
    hint: "Don't fall off the page",
    name: "The Climb",
    blurb: "Bounce up an endless tower of ledges. The original.",
    create: game((W, H, r) => new Climb(W, H, r), drawClimb),
    stepMs: STEP_MS,
  },
  {
    id: "serpent",
    title: "Serpent",
    kicker: "Vol. 01 — No. 2",
    controls: "Click, arrows to steer",
    hint: "Don't cross your own line",
    name: "Serpent",
    blurb: "Grow the snake. Don't bite yourself.",
    create: game((W, H, r) => new Serpent(W, H, r), drawSerpent),
    stepMs: STEP_MS,
  },
  {
    id: "dodge",
    title: "Dodge",
    kicker: "Vol. 01 — No. 3",
    controls: "Click, ◄ ► to weave",
    hint: "It only gets faster",
    name: "Dodge",
    blurb: "Weave through a hailstorm of falling blocks.",
    create: game((W, H, r) => new Dodge(W, H, r), drawDodge),
    stepMs: STEP_MS,
  },
  {
    id: "flap",
    title: "Flap",
    kicker: "Vol. 01 — No. 4",
    controls: "Click or space to flap",
    hint: "One button. Mind the gap.",
    name: "Flap",
    blurb: "One button. Endless pillars. Pure suffering.",
    create: game((W, H, r) => new Flap(W, H, r), drawFlap),
    stepMs: STEP_MS,
  },
];

// Absent or unknown ids play The Climb.
export function gameById(id: unknown): GameDef {
  return GAMES.find((g) => g.id === id) ?? GAMES[0];
}
