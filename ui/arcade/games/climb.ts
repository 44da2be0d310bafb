// The Climb: bounce from ledge to ledge up an endless tower; the view follows
// upwards only.
import type { Input, Random } from "./types";

export const PLAYER = 11;
const GRAVITY = 0.3;
const BOUNCE = -6.6;
const SPRING = -9.6;
const PUSH = 0.55;
const DAMPING = 0.86;
const MAX_VX = 3;
const MAX_PARTICLES = 60;

export type LedgeKind = "solid" | "moving" | "crumble";

export interface Ledge {
  x: number;
  y: number;
  w: number;
  kind: LedgeKind;
  speed: number;
  spring: boolean;
  crumbling: boolean;
  fade: number;
}

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  hot: boolean;
}

export class Climb {
  score = 0;
  steps = 0;
  x: number;
  y: number;
  vx = 0;
  vy = BOUNCE;
  squash = 0;
  viewTop = 0;
  ledges: Ledge[];
  particles: Particle[] = [];
  readonly ground: number;
  readonly cameraLine: number;

  constructor(
    readonly W: number,
    readonly H: number,
    private readonly random: Random,
  ) {
    this.ground = H - 28;
    this.cameraLine = Math.round(0.4 * H);
    this.x = W / 2 - 5.5;
    this.y = this.ground - 14;
    this.ledges = [
      { x: W / 2 - 21, y: this.ground, w: 42, kind: "solid", speed: 0, spring: false, crumbling: false, fade: 0 },
    ];
    this.generate(this.viewTop - 70);
  }

  private highest(): number {
    let top = Infinity;
    for (const l of this.ledges) if (l.y < top) top = l.y;
    return top;
  }

  // Adds ledges upwards until one lies at or above `target`.
  generate(target: number) {
    const r = this.random;
    for (let top = this.highest(); top > target; top = this.highest()) {
      const c = this.ground - top;
      const y = top - (32 + r() * 20 + Math.min(8, c / 400));
      const w = Math.max(24, 42 - Math.min(12, c / 900) - r() * 6);
      const roll = r();
      const kind: LedgeKind = c > 380 && roll < 0.18 ? "moving" : c > 820 && roll < 0.34 ? "crumble" : "solid";
      const x = 4 + r() * (this.W - w - 8);
      const ledge: Ledge = { x, y, w, kind, speed: 0, spring: false, crumbling: false, fade: 0 };
      if (kind === "moving") ledge.speed = r() < 0.5 ? 0.55 : -0.55;
      else if (kind === "solid") ledge.spring = r() < 0.07;
      this.ledges.push(ledge);
    }
  }

  // The player's span [x, x + 11) against the ledge's, also one field to
  // either side for the wrap-around.
  overlaps(l: Ledge): boolean {
    for (const px of [this.x, this.x - this.W, this.x + this.W]) {
      if (px < l.x + l.w && px + PLAYER > l.x) return true;
    }
    return false;
  }

  step(input: Input): boolean {
    this.steps++;

    const dir = (input.left ? -1 : 0) + (input.right ? 1 : 0);
    if (dir !== 0) this.vx += dir * PUSH;
    this.vx = Math.max(-MAX_VX, Math.min(MAX_VX, this.vx * DAMPING));
    this.x += this.vx;
    if (this.x < -PLAYER) this.x += this.W + PLAYER;
    else if (this.x > this.W) this.x -= this.W + PLAYER;

    const prevTop = this.y;
    this.vy += GRAVITY;
    this.y += this.vy;
    this.squash *= 0.82;

    for (const l of this.ledges) {
      if (l.crumbling) {
        l.fade += 0.06;
        l.y += 1.1;
      } else if (l.kind === "moving") {
        l.x += l.speed;
        if (l.x < 3 || l.x + l.w > this.W - 3) l.speed = -l.speed;
      }
    }

    if (this.vy > 0) {
      const hit = this.ledges.find(
        (l) => !l.crumbling && prevTop + PLAYER <= l.y + 1 && this.y + PLAYER >= l.y && this.overlaps(l),
      );
      if (hit) {
        this.vy = hit.spring ? SPRING : BOUNCE;
        this.y = hit.y - PLAYER;
        this.squash = 1;
        this.burst(this.x + PLAYER / 2, hit.y, hit.spring);
        if (hit.kind === "crumble") {
          hit.crumbling = true;
          hit.fade = 0.001;
        }
      }
    }

    const cam = this.y - this.cameraLine;
    if (cam < this.viewTop) this.viewTop = cam;
    this.score = Math.max(this.score, Math.floor(-this.viewTop / 5));
    this.generate(this.viewTop - 70);
    if (this.ledges.length > 40) {
      const bottom = this.viewTop + this.H + 30;
      this.ledges = this.ledges.filter((l) => l.y < bottom);
    }

    for (const p of this.particles) {
      p.x += p.vx;
      p.y += p.vy;
      p.vy += 0.09;
      p.life -= 0.035;
    }
    if (this.steps % 6 === 0) this.particles = this.particles.filter((p) => p.life > 0);

    return this.y - this.viewTop <= this.H + 10;
  }

  private burst(x: number, y: number, hot: boolean) {
    const r = this.random;
    for (let i = hot ? 8 : 5; i > 0; i--) {
      this.particles.push({ x, y, vx: (r() - 0.5) * 2.4, vy: -r() * 1.6 - 0.2, life: 1, hot });
    }
    if (this.particles.length > MAX_PARTICLES) this.particles.splice(0, this.particles.length - MAX_PARTICLES);
  }
}
