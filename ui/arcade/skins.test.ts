import { contrastRatio, mix, rgba } from "./color";
import { applySkin, SKIN_VARIABLES, SKINS, skinById, themeOf } from "./skins";

describe("colour helpers", () => {
  it.each([
    ["#000000", "#ffffff", 0.5, "#808080"], // 127.5 rounds up
    ["#131210", "#efece2", 0.5, "#817f79"],
    ["#efece2", "#131210", 0.15, "#cecbc3"], // 194.5 → 195
    ["#15140f", "#000000", 0.35, "#0e0d0a"],
    ["#ABCDEF", "#abcdef", 0.3, "#abcdef"], // upper-case in, lower-case out
    ["#102030", "#ffffff", 1.5, "#ffffff"], // kept within 0…255
    ["#102030", "#000000", -1, "#204060"],
  ])("mix(%s, %s, %s) = %s", (a, b, t, want) => {
    expect(mix(a, b, t)).toBe(want);
  });

  it("mix refuses what is not #rrggbb", () => {
    expect(() => mix("red", "#000000", 0.5)).toThrow(/not a #rrggbb/);
  });

  it.each([
    ["#131210", 0.22, "rgba(19, 18, 16, 0.22)"],
    ["#4f6fd0", 0.1, "rgba(79, 111, 208, 0.1)"],
    ["#f1efe6", 0.35, "rgba(241, 239, 230, 0.35)"],
  ])("rgba(%s, %s)", (c, a, want) => {
    expect(rgba(c, a)).toBe(want);
  });
});

describe("contrastRatio", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#000000", 21],
    ["#777777", "#ffffff", 4.48],
    ["#131210", "#131210", 1],
  ])("%s on %s is %s", (a, b, want) => {
    expect(contrastRatio(a, b)).toBeCloseTo(want, 2);
  });
});

describe("skins", () => {
  it.each(SKINS.filter((s) => s.id !== "press").map((s) => [s.id, s] as const))("%s in the contrast mode reads at 4.5:1 on both backgrounds", (_id, s) => {
    const v = themeOf(s, true).variables;
    for (const name of ["--text", "--text-dim", "--text-faint", "--red", "--y2k", "--good"])
      for (const ground of [s.bg, s.surface]) expect(contrastRatio(v[name], ground), `${name} on ${ground}`).toBeGreaterThanOrEqual(4.5);
    expect(Object.keys(v)).toEqual(Object.keys(themeOf(s).variables));
  });

  it("lists the thirteen skins in order, three of them dark", () => {
    expect(SKINS.map((s) => s.id)).toEqual([
      "press", "sunburst", "bloom", "butter", "meadow", "mist", "lilac",
      "punch", "electric", "zest", "carbon", "obsidian", "moss",
    ]);
    expect(SKINS.filter((s) => s.dark).map((s) => s.id)).toEqual(["carbon", "obsidian", "moss"]);
  });

  it.each([undefined, null, "", "neon", "PRESS"])("an unknown id (%s) gives press", (id) => {
    expect(skinById(id).id).toBe("press");
  });

  it("derives every variable for each skin, and the game palette from them", () => {
    for (const s of SKINS) {
      const t = themeOf(s);
      expect(Object.keys(t.variables)).toEqual([...SKIN_VARIABLES]);
      expect(t.palette).toEqual({
        bg: s.bg, ink: s.text, accent: s.accent, accent2: s.accent2,
        faint: t.variables["--text-faint"], grid: t.variables["--gridline"],
      });
    }
  });

  it("press draws its games with its own derived faint and grid", () => {
    expect(themeOf(skinById("press")).palette).toMatchObject({ faint: "#817f79", grid: "#cecbc3" });
  });

  it.each([
    ["carbon", "--bg-deep", "#0e0d0a"],
    ["carbon", "--border", "#a4a29b"],
    ["carbon", "--accent-ink", "#100f0b"],
    ["carbon", "--shadow-hard", "4px 4px 0 rgba(241, 239, 230, 0.35)"],
    ["carbon", "--shadow-hard-sm", "3px 3px 0 rgba(241, 239, 230, 0.35)"],
    ["carbon", "--border-hair", "rgba(241, 239, 230, 0.16)"],
    ["carbon", "--good", "#4ade80"],
    ["mist", "--red", "#1c7ed6"],
    ["mist", "--y2k-ice", "#f19bb9"],
    ["mist", "--border", "#161b26"],
    ["mist", "--accent-ink", "#f7f9fd"],
    ["mist", "--shadow-hard", "4px 4px 0 #161b26"],
    ["mist", "--red-wash", "rgba(28, 126, 214, 0.1)"],
    ["mist", "--good", "#2c7326"],
  ])("%s sets %s to %s", (id, name, want) => {
    expect(themeOf(skinById(id)).variables[name]).toBe(want);
  });
});

describe("applying a skin", () => {
  const root = document.documentElement;
  afterEach(() => root.removeAttribute("style"));

  it("sets a skin's variables, and press takes every one of them off again", () => {
    applySkin(root, null, themeOf(skinById("carbon")));
    expect(root.style.getPropertyValue("--bg-deep")).toBe("#0e0d0a");
    expect(root.style.getPropertyValue("--border")).toBe("#a4a29b");
    expect(root.style.getPropertyValue("color-scheme")).toBe("dark");
    applySkin(root, themeOf(skinById("carbon")), themeOf(skinById("press")));
    for (const name of SKIN_VARIABLES) expect(root.style.getPropertyValue(name)).toBe("");
    expect(root.style.getPropertyValue("color-scheme")).toBe("");
  });

  it("press removes variables it did not set itself", () => {
    root.style.setProperty("--red", "#00ff00");
    applySkin(root, null, themeOf(skinById("press")));
    expect(root.style.getPropertyValue("--red")).toBe("");
  });

  it("switching between two skins leaves only the new one's values", () => {
    applySkin(root, null, themeOf(skinById("moss")));
    applySkin(root, themeOf(skinById("moss")), themeOf(skinById("mist")));
    expect(root.style.getPropertyValue("--red")).toBe("#1c7ed6");
    expect(root.style.getPropertyValue("--good")).toBe("#2c7326");
  });
});
