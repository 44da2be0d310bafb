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

// The contrast ratio of two colours as the web's accessibility guidelines
// define it: 1 (same) to 21 (black on white).
export function contrastRatio(a: string, b: string): number {
  const lum = (hex: string) => {
    const [r, g, b2] = channels(hex).map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
