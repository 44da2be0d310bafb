// Fixed-rate stepping from animation frames: at most 120 ms of time taken
// from one frame and at most 8 steps run in it, so a stall never replays
// hundreds of steps; what is left over waits for the next frame.
export const MAX_FRAME_MS = 120;
export const MAX_STEPS_PER_FRAME = 8;

export class StepClock {
  private acc = 0;
  private last = 0;

  constructor(private readonly periodMs: number) {}

  // (Re)starting never catches up on the time spent paused.
  restart(now: number) {
    this.acc = 0;
    this.last = now;
  }

  // Runs due steps for the frame at `now`; `step` answers false on death,
  // which drops the rest. Returns false when a step died.
  frame(now: number, step: () => boolean): boolean {
    this.acc += Math.min(MAX_FRAME_MS, Math.max(0, now - this.last));
    this.last = now;
    for (let n = 0; this.acc >= this.periodMs && n < MAX_STEPS_PER_FRAME; n++) {
      this.acc -= this.periodMs;
      if (!step()) {
        this.acc = 0;
        return false;
      }
    }
    return true;
  }
}
