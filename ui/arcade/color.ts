// Colour arithmetic for the skins. Colours are "#rrggbb".

function channels(hex: string): [number, number, number] {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) throw new Error(`not a #rrggbb colour: ${hex}`);
  return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
}

const hex2 = (n: number) => n.toString(16).padStart(2, "0");

// a + (b − a) · t per channel, halves rounded up, kept within 0…255.
export function mix(a: string, b: string, t: number): string {
  const ca = channels(a);
  const cb = channels(b);
  let out = "#";
  for (let i = 0; i < 3; i++) {
    const v = Math.floor(ca[i] + (cb[i] - ca[i]) * t + 0.5);
    out += hex2(Math.min(255, Math.max(0, v)));
  }
  return out;
}

export function rgba(c: string, alpha: number): string {
  const [r, g, b] = channels(c);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}
