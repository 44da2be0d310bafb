// Dodge: slide along the bottom and avoid falling blocks that come faster and
// more often.
import type { Input, Random } from "./types";

export const PLAYER_W = 16;
export const PLAYER_H = 12;
export const BLOCK_H = 8;
const SPEED = 3.4;

export interface Block {
  x: number;
  y: number;
  w: number;
  speed: number;
}

export class Dodge {
  score = 0;
  t = 0;
  x: number;
  readonly top: number;
  blocks: Block[] = [];
  sinceSpawn = 0;

  constructor(
    readonly W: number,
    readonly H: number,
    private readonly random: Random,
  ) {
    this.x = W / 2 - 8;
    this.top = H - 20;
  }

  step(input: Input): boolean {
    this.t++;
    this.score = Math.floor(this.t / 5);

    if (input.left) this.x -= SPEED;
    if (input.right) this.x += SPEED;
    this.x = Math.max(2, Math.min(this.W - 18, this.x));

    const d = Math.min(1, this.t / 2400);
    const interval = Math.max(9, 26 - Math.round(18 * d));
    if (++this.sinceSpawn >= interval) {
      this.sinceSpawn = 0;
      const w = 12 + this.random() * 26;
      const x = this.random() * (this.W - w);
      this.blocks.push({ x, y: -14, w, speed: 1.6 + 2.6 * d + this.random() * 0.8 });
    }

    for (const b of this.blocks) b.y += b.speed;
    this.blocks = this.blocks.filter((b) => b.y < this.H + 16);

    for (const b of this.blocks) {
      if (this.x < b.x + b.w && this.x + PLAYER_W > b.x && this.top < b.y + BLOCK_H && this.top + PLAYER_H > b.y) return false;
    }
    return true;
  }
}
