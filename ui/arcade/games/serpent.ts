// Serpent: a snake on a grid grows by eating and must avoid the walls and
// itself.
import type { Input, Random } from "./types";

export const CELL = 10;
export type Heading = "up" | "down" | "left" | "right";
export interface Cell {
  c: number;
  r: number;
}

const DELTA: Record<Heading, Cell> = { up: { c: 0, r: -1 }, down: { c: 0, r: 1 }, left: { c: -1, r: 0 }, right: { c: 1, r: 0 } };

export class Serpent {
  score = 0;
  steps = 0;
  readonly cols: number;
  readonly rows: number;
  snake: Cell[];
  heading: Heading = "right";
  queued: Heading = "right";
  growth = 3;
  period = 9;
  // Null only when the snake fills the whole grid.
  food: Cell | null;

  constructor(
    readonly W: number,
    readonly H: number,
    private readonly random: Random,
  ) {
    this.cols = Math.floor(W / CELL);
    this.rows = Math.floor(H / CELL);
    this.snake = [{ c: Math.floor(this.cols / 2), r: Math.floor(this.rows / 2) }];
    this.food = this.placeFood();
  }

  private onSnake(cell: Cell, upTo = this.snake.length): boolean {
    for (let i = 0; i < upTo; i++) if (this.snake[i].c === cell.c && this.snake[i].r === cell.r) return true;
    return false;
  }

  // Random cells until a free one. A full grid has none, and would never end.
  private placeFood(): Cell | null {
    const free = new Set<number>();
    for (const s of this.snake) free.add(s.r * this.cols + s.c);
    if (free.size >= this.cols * this.rows) return null;
    for (;;) {
      const cell = { c: Math.floor(this.random() * this.cols), r: Math.floor(this.random() * this.rows) };
      if (!this.onSnake(cell)) return cell;
    }
  }

  step(input: Input): boolean {
    this.steps++;

    const vertical = this.heading === "up" || this.heading === "down";
    if (input.left && vertical) this.queued = "left";
    else if (input.right && vertical) this.queued = "right";
    else if (input.up && !vertical) this.queued = "up";
    else if (input.down && !vertical) this.queued = "down";

    if (this.steps % this.period !== 0) return true;

    this.heading = this.queued;
    const d = DELTA[this.heading];
    const head = { c: this.snake[0].c + d.c, r: this.snake[0].r + d.r };
    if (head.c < 0 || head.r < 0 || head.c >= this.cols || head.r >= this.rows) return false;
    // The tail's cell may be entered: it moves on in the same move.
    if (this.onSnake(head, this.snake.length - 1)) return false;

    this.snake.unshift(head);
    if (this.food && head.c === this.food.c && head.r === this.food.r) {
      this.score++;
      this.growth += 2;
      if (this.period > 4 && this.score % 4 === 0) this.period--;
      this.food = this.placeFood();
    }
    if (this.growth > 0) this.growth--;
    else this.snake.pop();
    return true;
  }
}
