// Helpers for the arcade's unit tests.
import { NO_INPUT, type Input, type Random } from "./games/types";

// A random source that repeats `values` in order.
export function scripted(...values: number[]): Random {
  let i = 0;
  return () => values[i++ % values.length];
}

export const held = (keys: Partial<Input> = {}): Input => ({ ...NO_INPUT, ...keys });

// Runs `n` steps with the same input; the number of the step that died, or 0.
export function run(game: { step(i: Input): boolean }, n: number, input: Input = NO_INPUT): number {
  for (let k = 1; k <= n; k++) if (!game.step(input)) return k;
  return 0;
}
