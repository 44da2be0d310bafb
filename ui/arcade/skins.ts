// The colour skins: five base colours each, from which the interface's colour
// variables and the games' palette are derived.
import { contrastRatio, mix, rgba } from "./color";

export interface Skin {
  id: string;
  name: string;
  dark?: true;
  bg: string;
  surface: string;
  text: string;
  accent: string;
  accent2: string;
}

export interface Palette {
  bg: string;
  ink: string;
  accent: string;
  accent2: string;
  faint: string;
  grid: string;
}

export interface Theme {
  skin: Skin;
  variables: Record<string, string>;
  palette: Palette;
}

const skin = (id: string, name: string, dark: boolean, bg: string, surface: string, text: string, accent: string, accent2: string): Skin =>
  dark ? { id, name, dark: true, bg, surface, text, accent, accent2 } : { id, name, bg, surface, text, accent, accent2 };

export const SKINS: readonly Skin[] = [
  skin("press", "Press", false, "#efece2", "#f8f6ef", "#131210", "#bc2016", "#4f6fd0"),
  skin("sunburst", "Sunburst", false, "#fdf1e3", "#fffaf3", "#2b1a08", "#e8590c", "#1f7a8c"),
  skin("bloom", "Bloom", false, "#fbeef3", "#fff7fb", "#2a1420", "#d6336c", "#7048e8"),
  skin("butter", "Butter", false, "#fbf4dd", "#fffdf1", "#2a2408", "#f08c00", "#4b57d6"),
  skin("meadow", "Meadow", false, "#edf3ea", "#f7fbf4", "#17210f", "#2f9e44", "#e8912d"),
  skin("mist", "Mist", false, "#eceff5", "#f7f9fd", "#161b26", "#1c7ed6", "#e64980"),
  skin("lilac", "Lilac", false, "#f1ecf8", "#faf7fe", "#1f1830", "#7048e8", "#0ca678"),
  skin("punch", "Punch", false, "#fff0f2", "#fff8f9", "#2b0a12", "#f0356b", "#12b3a6"),
  skin("electric", "Electric", false, "#edf1ff", "#f6f9ff", "#0b1730", "#3b5bff", "#ff7a1a"),
  skin("zest", "Zest", false, "#fffbe8", "#fffdf6", "#241f00", "#e8590c", "#8b5cf6"),
  skin("carbon", "Carbon", true, "#15140f", "#1e1c16", "#f1efe6", "#ff5a3c", "#6ea8ff"),
  skin("obsidian", "Obsidian", true, "#101319", "#191d26", "#e9edf5", "#4f9dff", "#ff7ab8"),
  skin("moss", "Moss", true, "#101410", "#18201a", "#e9f1e7", "#40c463", "#f5b642"),
];

// Every variable a skin may set; "press" removes them all so the
// stylesheet's own values apply.
export const SKIN_VARIABLES = [
  "--bg",
  "--bg-deep",
  "--surface",
  "--surface-2",
  "--surface-hover",
  "--text",
  "--text-dim",
  "--text-faint",
  "--border",
  "--border-soft",
  "--border-hair",
  "--red",
  "--red-deep",
  "--red-wash",
  "--y2k",
  "--y2k-ice",
  "--y2k-wash",
  "--accent",
  "--accent-soft",
  "--accent-strong",
  "--accent-ink",
  "--gridline",
  "--good",
  "--shadow-hard",
  "--shadow-hard-sm",
] as const;

// Unknown or missing ids fall back to the first skin, "press".
export function skinById(id: unknown): Skin {
  return SKINS.find((s) => s.id === id) ?? SKINS[0];
}

export function skinVariables(s: Skin): Record<string, string> {
  const { bg, surface, text, accent, accent2 } = s;
  const dark = s.dark === true;
  const black = "#000000";
  const white = "#ffffff";
  return {
    "--bg": bg,
    "--bg-deep": dark ? mix(bg, black, 0.35) : mix(bg, text, 0.08),
    "--surface": surface,
    "--surface-2": mix(surface, bg, 0.55),
    "--surface-hover": mix(surface, text, 0.08),
    "--text": text,
    "--text-dim": mix(text, bg, 0.28),
    // Half way measures 4.4:1 on the dark skins' surfaces; small print needs 4.5:1.
    "--text-faint": mix(text, bg, dark ? 0.42 : 0.5),
    "--border": dark ? mix(text, bg, 0.35) : text,
    "--border-soft": rgba(text, 0.22),
    "--border-hair": rgba(text, dark ? 0.16 : 0.12),
    "--red": accent,
    "--red-deep": mix(accent, black, 0.18),
    "--red-wash": rgba(accent, dark ? 0.16 : 0.1),
    "--y2k": accent2,
    "--y2k-ice": mix(accent2, white, dark ? 0.2 : 0.45),
    "--y2k-wash": rgba(accent2, dark ? 0.16 : 0.1),
    "--accent": text,
    "--accent-soft": rgba(text, 0.08),
    "--accent-strong": text,
    "--accent-ink": dark ? mix(bg, black, 0.25) : surface,
    "--gridline": mix(bg, text, 0.15),
    "--good": dark ? "#4ade80" : "#2c7326",
    "--shadow-hard": "4px 4px 0 " + (dark ? rgba(text, 0.35) : text),
    "--shadow-hard-sm": "3px 3px 0 " + (dark ? rgba(text, 0.35) : text),
  };
}

// The contrast mode's reading of a skin: quiet text, accents and borders
// pulled toward the text colour until they read against both backgrounds
// (4.5:1), and firmer borders. Skins write their colours on the root
// element, where the stylesheet's own contrast rules cannot reach them.
const READABLE = 4.5;

function readable(colour: string, toward: string, backgrounds: string[]): string {
  for (let t = 0; t <= 1; t += 0.05) {
    const c = mix(colour, toward, t);
    if (backgrounds.every((bg) => contrastRatio(c, bg) >= READABLE)) return c;
  }
  return toward;
}

export function contrastVariables(s: Skin): Record<string, string> {
  const v = skinVariables(s);
  const grounds = [s.bg, s.surface];
  return {
    ...v,
    "--text-dim": readable(v["--text-dim"], s.text, grounds),
    "--text-faint": readable(v["--text-faint"], s.text, grounds),
    "--red": readable(s.accent, s.text, grounds),
    "--red-deep": readable(v["--red-deep"], s.text, grounds),
    "--y2k": readable(s.accent2, s.text, grounds),
    "--good": readable(v["--good"], s.text, grounds),
    "--border-soft": rgba(s.text, 0.55),
    "--border-hair": rgba(s.text, 0.35),
  };
}

export function themeOf(s: Skin, contrast = false): Theme {
  const variables = contrast ? contrastVariables(s) : skinVariables(s);
  return {
    skin: s,
    variables,
    palette: {
      bg: s.bg,
      ink: s.text,
      accent: s.accent,
      accent2: s.accent2,
      faint: variables["--text-faint"],
      grid: variables["--gridline"],
    },
  };
}

// Puts a skin's variables on `root`, taking off what the previous one set.
// "press" is the stylesheet's own look, so it sets nothing.
export function applySkin(root: HTMLElement, previous: Theme | null, next: Theme): void {
  if (previous) for (const name of Object.keys(previous.variables)) root.style.removeProperty(name);
  // The web view draws its own parts of fields and menus (a select's list,
  // a date field's picker) light or dark by this.
  if (next.skin.dark) root.style.setProperty("color-scheme", "dark");
  else root.style.removeProperty("color-scheme");
  if (next.skin.id === "press") {
    for (const name of SKIN_VARIABLES) root.style.removeProperty(name);
    return;
  }
  for (const [name, value] of Object.entries(next.variables)) root.style.setProperty(name, value);
}
