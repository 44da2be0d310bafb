import type { Palette } from "../skins";

// A uniformly distributed number in [0, 1). Injected so a game can be
// replayed exactly in tests.
export type Random = () => number;

export interface Input {
  left: boolean;
  right: boolean;
  up: boolean;
  down: boolean;
  // True only in the first step after a tap.
  tap: boolean;
}

export const NO_INPUT: Input = { left: false, right: false, up: false, down: false, tap: false };

export interface Playfield {
  // Logical size; drawing is scaled to device pixels by the cabinet.
  W: number;
  H: number;
  palette: Palette;
  // 4 × 4 tile with two ink pixels; null where no canvas is available.
  dither: CanvasPattern | null;
}

export interface GameInstance {
  readonly score: number;
  // False once the player has died.
  step(input: Input): boolean;
  draw(ctx: CanvasRenderingContext2D): void;
}

export interface GameDef {
  id: string;
  title: string;
  kicker: string;
  controls: string;
  hint: string;
  // Name and blurb on the arcade panel's card.
  name: string;
  blurb: string;
  create(field: Playfield, random: Random): GameInstance;
  stepMs: number;
}

// Small, fast, seedable generator (mulberry32).
export function seededRandom(seed: number): Random {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
