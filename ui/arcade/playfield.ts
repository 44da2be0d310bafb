// The playfield's logical size for a stage of cw × ch CSS pixels: the stage's
// proportions, at least 200 × 260, one side exact.
export function playfieldSize(cw: number, ch: number): { W: number; H: number } {
  if (!(cw >= 8) || !(ch >= 8)) return { W: 200, H: 260 };
  const s = Math.min(cw / 200, ch / 260);
  return { W: Math.round(cw / s), H: Math.round(ch / s) };
}

// Device pixels per logical unit: the web view's ratio, capped at 3.
export function pixelRatio(reported: number | undefined): number {
  return reported && reported > 0 ? Math.min(3, reported) : 1;
}

export function bufferSize(W: number, H: number, d: number): { width: number; height: number } {
  return { width: Math.round(W * d), height: Math.round(H * d) };
}
