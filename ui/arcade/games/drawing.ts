// How each game looks. Kept apart from the rules, which never touch a canvas.
import type { Climb } from "./climb";
import { PLAYER } from "./climb";
import type { Dodge } from "./dodge";
import { BLOCK_H, PLAYER_H, PLAYER_W } from "./dodge";
import type { Flap } from "./flap";
import { PILLAR_W, SQUARE, SQUARE_X } from "./flap";
import type { Serpent } from "./serpent";
import { CELL } from "./serpent";
import type { Playfield } from "./types";

type Ctx = CanvasRenderingContext2D;
const MONO = '"Space Mono", "DejaVu Sans Mono", monospace';
const pad4 = (n: number) => String(n).padStart(4, "0");

function dither(ctx: Ctx, f: Playfield, x: number, y: number, w: number, h: number, alpha: number) {
  if (!f.dither || w <= 0 || h <= 0) return;
  ctx.save();
  ctx.globalAlpha *= alpha;
  ctx.fillStyle = f.dither;
  ctx.fillRect(x, y, w, h);
  ctx.restore();
}

// A box in `fill` with a 1-unit ink outline and a visor band.
function pilot(ctx: Ctx, f: Playfield, x: number, y: number, w: number, h: number, fill: string) {
  const p = f.palette;
  ctx.fillStyle = fill;
  ctx.fillRect(x, y, w, h);
  ctx.strokeStyle = p.ink;
  ctx.lineWidth = 1;
  ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
  ctx.fillStyle = p.bg;
  ctx.fillRect(x + 2, y + 3, w - 4, 2);
}

export function drawClimb(ctx: Ctx, f: Playfield, g: Climb) {
  const p = f.palette;
  const { W, H } = f;
  const top = g.viewTop;

  // Height marks every 90 units of world height.
  ctx.save();
  ctx.font = `bold 7px ${MONO}`;
  ctx.textBaseline = "alphabetic";
  for (let y = Math.ceil((top - 8) / 90) * 90; y < top + H; y += 90) {
    const sy = Math.round(y - top) + 0.5;
    ctx.globalAlpha = 0.4;
    ctx.strokeStyle = p.grid;
    ctx.lineWidth = 1;
    ctx.setLineDash([1, 7]);
    ctx.beginPath();
    ctx.moveTo(0, sy);
    ctx.lineTo(W, sy);
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.globalAlpha = 0.5;
    ctx.fillStyle = p.faint;
    ctx.fillText(pad4(Math.max(0, Math.round(-y / 5))), 4, sy - 2);
  }
  ctx.restore();

  for (const l of g.ledges) {
    const sy = l.y - top;
    if (sy < -12 || sy > H + 12) continue;
    ctx.save();
    if (l.crumbling) ctx.globalAlpha = Math.max(0, 1 - l.fade);
    if (l.kind === "crumble") {
      ctx.fillStyle = p.faint;
      for (let x = l.x; x + 3 <= l.x + l.w; x += 5) ctx.fillRect(x, sy, 3, 3);
    } else {
      ctx.fillStyle = l.kind === "moving" ? p.accent2 : p.ink;
      ctx.fillRect(l.x, sy, l.w, 4);
      dither(ctx, f, l.x, sy + 4, l.w, 3, 0.2);
    }
    ctx.fillStyle = p.accent;
    ctx.fillRect(l.x, sy - 1, l.w, 1);
    if (l.spring) {
      const cx = l.x + l.w / 2;
      ctx.beginPath();
      ctx.moveTo(cx - 4, sy - 2);
      ctx.lineTo(cx + 4, sy - 2);
      ctx.lineTo(cx, sy - 7);
      ctx.closePath();
      ctx.fill();
    }
    ctx.restore();
  }

  ctx.save();
  for (const q of g.particles) {
    ctx.globalAlpha = Math.max(0, q.life);
    ctx.fillStyle = q.hot ? p.accent : p.accent2;
    ctx.fillRect(q.x - 1, q.y - top - 1, 2, 2);
  }
  ctx.restore();

  const w = PLAYER * (1 + 0.35 * g.squash);
  const h = PLAYER * (1 - 0.35 * g.squash);
  const sy = g.y - top + PLAYER - h;
  const at = (x: number) => {
    const bx = x + PLAYER / 2 - w / 2;
    pilot(ctx, f, bx, sy, w, h, p.accent);
    ctx.fillStyle = p.ink;
    ctx.fillRect(g.vx >= 0 ? bx + w - 4 : bx + 2, sy + 3, 2, 2);
  };
  at(g.x);
  // Half off one edge: show the part that has come round on the other.
  if (g.x < 0) at(g.x + W + PLAYER);
  else if (g.x + PLAYER > W) at(g.x - W - PLAYER);
}

export function drawSerpent(ctx: Ctx, f: Playfield, g: Serpent) {
  const p = f.palette;
  ctx.save();
  ctx.globalAlpha = 0.5;
  ctx.fillStyle = p.grid;
  for (let r = 0; r < g.rows; r++) for (let c = 0; c < g.cols; c++) ctx.fillRect(c * CELL + 4.5, r * CELL + 4.5, 1, 1);
  ctx.restore();
  const cell = (c: number, r: number, colour: string) => {
    ctx.fillStyle = colour;
    ctx.fillRect(c * CELL + 1, r * CELL + 1, CELL - 2, CELL - 2);
  };
  if (g.food) cell(g.food.c, g.food.r, p.accent);
  for (let i = g.snake.length - 1; i >= 0; i--) cell(g.snake[i].c, g.snake[i].r, i === 0 ? p.accent2 : p.ink);
}

export function drawDodge(ctx: Ctx, f: Playfield, g: Dodge) {
  const p = f.palette;
  for (const b of g.blocks) {
    ctx.fillStyle = p.ink;
    ctx.fillRect(b.x, b.y, b.w, BLOCK_H);
    ctx.fillStyle = p.accent;
    ctx.fillRect(b.x, b.y + BLOCK_H, b.w, 1);
    dither(ctx, f, b.x, b.y + BLOCK_H + 1, b.w, 3, 0.18);
  }
  pilot(ctx, f, g.x, g.top, PLAYER_W, PLAYER_H, p.accent);
}

export function drawFlap(ctx: Ctx, f: Playfield, g: Flap) {
  const p = f.palette;
  const { W, H } = f;
  for (const q of g.pillars) {
    const bottom = q.gapTop + q.gapH;
    ctx.fillStyle = p.ink;
    ctx.fillRect(q.x, 0, PILLAR_W, q.gapTop);
    ctx.fillRect(q.x, bottom, PILLAR_W, H - bottom);
    ctx.fillStyle = p.accent;
    ctx.fillRect(q.x, q.gapTop - 2, PILLAR_W, 2);
    ctx.fillRect(q.x, bottom, PILLAR_W, 2);
    dither(ctx, f, q.x, 0, PILLAR_W, q.gapTop, 0.15);
    dither(ctx, f, q.x, bottom, PILLAR_W, H - bottom, 0.15);
  }
  ctx.fillStyle = p.accent2;
  ctx.fillRect(SQUARE_X, g.y, SQUARE, SQUARE);
  ctx.strokeStyle = p.ink;
  ctx.lineWidth = 1;
  ctx.strokeRect(SQUARE_X + 0.5, g.y + 0.5, SQUARE - 1, SQUARE - 1);
  ctx.fillStyle = p.ink;
  ctx.fillRect(SQUARE_X + SQUARE - 3 - 2, g.y + 2, 2, 2);
  if (!g.flying) {
    ctx.fillStyle = p.faint;
    ctx.font = `bold 8px ${MONO}`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText("TAP / SPACE", W / 2, H / 2 + 34);
  }
}
