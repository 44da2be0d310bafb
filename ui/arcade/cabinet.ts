// The game host: measures the stage, runs the fixed-rate loop while the
// canvas has the focus and the page is visible, turns keys into input, and
// keeps the best score. React only draws the overlays from `CabinetView`.
import type { GameDef, GameInstance, Input, Random } from "./games/types";
import { readHighScore, writeHighScore } from "./highScores";
import { StepClock } from "./loop";
import { bufferSize, pixelRatio, playfieldSize } from "./playfield";
import type { Palette } from "./skins";

export type Status = "idle" | "playing" | "over";

export interface CabinetView {
  status: Status;
  // Focused and visible: the loop may run.
  active: boolean;
  final: number;
  best: number;
}

export interface Frames {
  request(cb: (now: number) => void): number;
  cancel(id: number): void;
  now(): number;
}

const browserFrames: Frames = {
  request: (cb) => window.requestAnimationFrame(cb),
  cancel: (id) => window.cancelAnimationFrame(id),
  now: () => performance.now(),
};

type Held = "left" | "right" | "up" | "down";
const KEYS: Record<string, Held> = {
  arrowleft: "left",
  a: "left",
  arrowright: "right",
  d: "right",
  arrowdown: "down",
  s: "down",
  arrowup: "up",
  w: "up",
  " ": "up",
  enter: "up",
};

export const pad4 = (n: number) => String(Math.max(0, Math.floor(n))).padStart(4, "0");

export interface CabinetOptions {
  def: GameDef;
  palette: Palette;
  canvas: HTMLCanvasElement;
  stage: HTMLElement;
  score: HTMLElement;
  onView: (view: CabinetView) => void;
  random?: Random;
  frames?: Frames;
}

export class Cabinet {
  status: Status = "idle";
  game: GameInstance | null = null;
  final = 0;
  best: number;
  private held: Record<Held, boolean> = { left: false, right: false, up: false, down: false };
  private tap = false;
  private focused = false;
  private visible = !document.hidden;
  // False while the stage is not laid out (hidden by the small-window rule).
  private shown = true;
  private measured = { W: 200, H: 260 };
  private applied = { W: 200, H: 260 };
  private ctx: CanvasRenderingContext2D | null;
  private dither: CanvasPattern | null = null;
  private clock: StepClock;
  private raf = 0;
  private readonly random: Random;
  private readonly frames: Frames;
  private readonly cleanup: Array<() => void> = [];

  constructor(private readonly o: CabinetOptions) {
    this.random = o.random ?? Math.random;
    this.frames = o.frames ?? browserFrames;
    this.clock = new StepClock(o.def.stepMs);
    this.best = readHighScore(o.def.id);
    this.ctx = surface(o.canvas);
    if (this.ctx) this.dither = ditherPattern(this.ctx, o.palette.ink);
    this.focused = document.activeElement === o.canvas;
    o.score.textContent = pad4(0);

    this.listen(window, "keydown", (e) => this.keyDown(e as KeyboardEvent));
    this.listen(window, "keyup", (e) => this.keyUp(e as KeyboardEvent));
    this.listen(window, "blur", () => this.releaseKeys());
    this.listen(o.canvas, "focus", () => {
      this.focused = true;
      this.update();
    });
    this.listen(o.canvas, "blur", () => {
      this.focused = false;
      this.releaseKeys();
      this.update();
    });
    this.listen(document, "visibilitychange", () => {
      this.visible = !document.hidden;
      this.update();
    });
    if (typeof ResizeObserver !== "undefined") {
      const ro = new ResizeObserver(() => this.measure());
      ro.observe(o.stage);
      this.cleanup.push(() => ro.disconnect());
    }
    this.measure();
  }

  destroy() {
    this.stopLoop();
    for (const undo of this.cleanup.splice(0)) undo();
  }

  private listen(target: EventTarget, type: string, fn: (e: Event) => void) {
    target.addEventListener(type, fn);
    this.cleanup.push(() => target.removeEventListener(type, fn));
  }

  get view(): CabinetView {
    return { status: this.status, active: this.isActive(), final: this.final, best: this.best };
  }

  private isActive() {
    return this.focused && this.visible && this.shown;
  }

  // A click on the canvas or the start overlay.
  click() {
    this.o.canvas.focus({ preventScroll: true });
    if (this.status === "playing") this.tap = true;
    else this.start();
  }

  // The paused overlay: focusing the canvas resumes.
  resume() {
    this.o.canvas.focus({ preventScroll: true });
  }

  retry() {
    this.start();
    this.o.canvas.focus({ preventScroll: true });
  }

  start() {
    this.applySize();
    const { W, H } = this.applied;
    this.game = this.o.def.create({ W, H, palette: this.o.palette, dither: this.dither }, this.random);
    this.tap = false;
    this.o.score.textContent = pad4(0);
    this.status = "playing";
    this.draw();
    this.update();
  }

  private end() {
    this.final = this.game?.score ?? 0;
    if (this.final > this.best) {
      this.best = this.final;
      writeHighScore(this.o.def.id, this.final);
    }
    this.status = "over";
  }

  private keyDown(e: KeyboardEvent) {
    if (!this.focused || e.metaKey || e.ctrlKey || e.altKey) return;
    const flag = KEYS[e.key.toLowerCase()];
    if (!flag) return;
    e.preventDefault();
    this.held[flag] = true;
    if (flag === "up" && !e.repeat) {
      if (this.status === "playing") this.tap = true;
      else this.start();
    }
  }

  private keyUp(e: KeyboardEvent) {
    const flag = KEYS[e.key.toLowerCase()];
    if (flag) this.held[flag] = false;
  }

  private releaseKeys() {
    this.held = { left: false, right: false, up: false, down: false };
  }

  private measure() {
    const r = this.o.stage.getBoundingClientRect();
    this.shown = r.width > 0 && r.height > 0;
    this.measured = playfieldSize(r.width, r.height);
    if (this.status !== "playing") {
      this.applySize();
      this.draw();
    }
    this.update();
  }

  private applySize() {
    this.applied = this.measured;
    const d = pixelRatio(window.devicePixelRatio);
    const { width, height } = bufferSize(this.applied.W, this.applied.H, d);
    const c = this.o.canvas;
    if (c.width !== width) c.width = width;
    if (c.height !== height) c.height = height;
    if (this.ctx) {
      this.ctx.setTransform(d, 0, 0, d, 0, 0);
      this.ctx.imageSmoothingEnabled = false;
    }
  }

  // Starts or stops the loop to match the state, and tells the view.
  private update() {
    if (this.status === "playing" && this.isActive()) {
      if (!this.raf) {
        this.clock.restart(this.frames.now());
        this.raf = this.frames.request(this.frame);
      }
    } else this.stopLoop();
    this.o.onView(this.view);
  }

  private stopLoop() {
    if (this.raf) this.frames.cancel(this.raf);
    this.raf = 0;
  }

  private frame = (now: number) => {
    this.raf = 0;
    const game = this.game;
    if (!game || this.status !== "playing") return;
    const alive = this.clock.frame(now, () => {
      const input: Input = { ...this.held, tap: this.tap };
      this.tap = false;
      const ok = game.step(input);
      this.o.score.textContent = pad4(game.score);
      return ok;
    });
    if (!alive) this.end();
    this.draw();
    if (!alive) this.update();
    else if (this.isActive()) this.raf = this.frames.request(this.frame);
  };

  draw() {
    const ctx = this.ctx;
    if (!ctx) return;
    const { W, H } = this.applied;
    const p = this.o.palette;
    ctx.clearRect(0, 0, W, H);
    ctx.fillStyle = p.bg;
    ctx.fillRect(0, 0, W, H);
    this.game?.draw(ctx);
    ctx.strokeStyle = p.grid;
    ctx.lineWidth = 1;
    ctx.strokeRect(0.5, 0.5, W - 1, H - 1);
  }
}

function surface(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  try {
    return canvas.getContext("2d") ?? null;
  } catch {
    return null;
  }
}

// Transparent 4 × 4 tile with ink at (0, 0) and (2, 2).
function ditherPattern(ctx: CanvasRenderingContext2D, ink: string): CanvasPattern | null {
  try {
    const tile = document.createElement("canvas");
    tile.width = tile.height = 4;
    const t = tile.getContext("2d");
    if (!t) return null;
    t.fillStyle = ink;
    t.fillRect(0, 0, 1, 1);
    t.fillRect(2, 2, 1, 1);
    return ctx.createPattern(tile, "repeat");
  } catch {
    return null;
  }
}
