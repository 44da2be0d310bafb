// Flap: one button lifts a falling square through the gaps in pillars.
import type { Input, Random } from "./types";

export const SQUARE = 10;
export const SQUARE_X = 46;
export const PILLAR_W = 22;
const GRAVITY = 0.34;
const FLAP = -4.6;
const MAX_FALL = 5;
const PILLAR_SPEED = 1.5;

export interface Pillar {
  x: number;
  gapTop: number;
  gapH: number;
  scored: boolean;
}

export class Flap {
  score = 0;
  y: number;
  vy = 0;
  flying = false;
  pillars: Pillar[] = [];

  constructor(
    readonly W: number,
    readonly H: number,
    private readonly random: Random,
  ) {
    this.y = H / 2;
    this.addPillar();
  }

  private addPillar() {
    const gapH = 68 - Math.min(20, 1.5 * this.pillars.length);
    const gapTop = 22 + this.random() * (this.H - gapH - 44);
    this.pillars.push({ x: this.W + 4, gapTop, gapH, scored: false });
  }

  step(input: Input): boolean {
    if (input.tap) {
      this.flying = true;
      this.vy = FLAP;
    }
    if (!this.flying) return true;

    this.vy = Math.min(this.vy + GRAVITY, MAX_FALL);
    this.y += this.vy;
    if (this.y < 0 || this.y + SQUARE > this.H) return false;

    for (const p of this.pillars) p.x -= PILLAR_SPEED;
    this.pillars = this.pillars.filter((p) => p.x + PILLAR_W > -4);
    const last = this.pillars[this.pillars.length - 1];
    if (!last || last.x < this.W - 92) this.addPillar();

    for (const p of this.pillars) {
      if (SQUARE_X + SQUARE > p.x && SQUARE_X < p.x + PILLAR_W && (this.y < p.gapTop || this.y + SQUARE > p.gapTop + p.gapH)) {
        return false;
      }
      if (!p.scored && p.x + PILLAR_W < SQUARE_X) {
        p.scored = true;
        this.score++;
      }
    }
    return true;
  }
}
