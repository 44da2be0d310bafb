import JSZip from "jszip";
import { afterEach, describe, expect, it } from "vitest";
import { installHandlers, type FakeCore } from "../../lib/fakeCore";
import type { DeckFile, SlideElement } from "../formats";
import { boxInches, exportPptx, fitContain, fontPoints } from "./pptx";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

const PNG_1X1 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const EMU = 914400;

function deckOf(elements: SlideElement[], background = "#ffffff"): DeckFile {
  return { kind: "tallyleaf/slides", v: 1, slides: [{ id: "s1", background, elements }] };
}

// Exports through a stand-in core and answers the written file's parts.
async function exported(deck: DeckFile, files: Record<string, string> = {}) {
  const written: Record<string, string> = {};
  core = installHandlers({
    read_file_base64: ({ relPath }) => {
      const b64 = files[relPath as string];
      if (b64 === undefined) throw new Error("No such file or directory (os error 2)");
      return b64;
    },
    write_file_base64: ({ relPath, b64 }) => {
      written[relPath as string] = b64 as string;
    },
  });
  const path = await exportPptx(deck, "Talks/Intro.tlslides");
  expect(path).toBe("Talks/Intro.pptx");
  const zip = await JSZip.loadAsync(written[path], { base64: true });
  const slide = await zip.file("ppt/slides/slide1.xml")!.async("string");
  const pres = await zip.file("ppt/presentation.xml")!.async("string");
  return { zip, slide, pres };
}

const text = (over: Partial<SlideElement> & Record<string, unknown> = {}) =>
  ({ id: "t", type: "text", x: 0, y: 0, w: 100, h: 50, html: "<p>Hi</p>", ...over }) as SlideElement;

// The writer is loaded on first use, which takes a while on a busy machine.
describe("PPTX geometry and fonts", { timeout: 30000 }, () => {
  it("maps canvas pixels to inches at 96 per inch", () => {
    expect(boxInches({ x: 480, y: 270, w: 480, h: 270 })).toEqual({ x: 5, y: 2.8125, w: 5, h: 2.8125 });
  });

  it.each([
    [44, 33],
    [10, 8],
    [undefined, 14],
    [28, 21],
  ])("fontSize %s exports at %s pt", (size, pt) => {
    expect(fontPoints(size)).toBe(pt);
  });

  it("writes the 10 × 5.625 in layout and the element's box in EMU", async () => {
    const { slide, pres } = await exported(deckOf([text({ x: 480, y: 270, w: 480, h: 270, fontSize: 44 })]));
    expect(pres).toContain(`<p:sldSz cx="${10 * EMU}" cy="${5.625 * EMU}"`);
    expect(slide).toContain(`<a:off x="${5 * EMU}" y="${2.8125 * EMU}"/><a:ext cx="${5 * EMU}" cy="${2.8125 * EMU}"/>`);
    expect(slide).toContain('sz="3300"');
  });

  it("writes text, shapes, background and pictures, dropping a missing picture", async () => {
    const { slide, zip } = await exported(
      deckOf(
        [
          text({ html: "<p>a</p><p>b</p>", color: "#ff0000", align: "center" }),
          text({ id: "t2", html: "<p> <br> </p>" }),
          { id: "r", type: "shape", x: 0, y: 0, w: 10, h: 10, fill: "#c9def7", stroke: "#131210" },
          { id: "e", type: "shape", x: 0, y: 0, w: 10, h: 10, shape: "ellipse" },
          { id: "l", type: "shape", x: 0, y: 0, w: 10, h: 10, shape: "line", stroke: "#00ff00" },
          { id: "i", type: "image", x: 0, y: 0, w: 10, h: 10, src: "Talks/pic.png" },
          { id: "g", type: "image", x: 0, y: 0, w: 10, h: 10, src: "Talks/gone.png" },
        ],
        "",
      ),
      { "Talks/pic.png": PNG_1X1 },
    );
    // Each paragraph is a paragraph of its own, not run together.
    expect(slide).not.toContain("<a:t>ab</a:t>");
    expect(slide).toMatch(/<a:t>a<\/a:t>.*<\/a:p><a:p>.*<a:t>b<\/a:t>/);
    expect(slide).toContain("<a:t> </a:t>");
    expect(slide).toContain('<a:srgbClr val="FF0000"');
    expect(slide).toContain('algn="ctr"');
    expect(slide).toMatch(/<p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFFFFF"/);
    expect(slide).toContain('prstGeom prst="rect"');
    expect(slide).toContain('prstGeom prst="ellipse"');
    expect(slide).toContain('prstGeom prst="line"');
    expect(slide).toContain('<a:ln w="19050"><a:solidFill><a:srgbClr val="00FF00"');
    expect(slide).toContain('<a:srgbClr val="C9DEF7"');
    expect(slide.match(/<p:pic>/g)).toHaveLength(1);
    expect(Object.values(zip.files).filter((f) => !f.dir && f.name.startsWith("ppt/media/"))).toHaveLength(1);
  });

  it("draws what the editor draws: lines across the middle of their box, breaks kept, shapes filled by default", async () => {
    const { slide } = await exported(
      deckOf([
        text({ html: "<p>Line one<br>Line two</p><p>Line three</p>" }),
        { id: "l", type: "shape", x: 96, y: 96, w: 192, h: 96, shape: "line" },
        { id: "e", type: "shape", x: 0, y: 0, w: 10, h: 10, shape: "ellipse" },
      ]),
    );
    const paragraphs = [...slide.matchAll(/<a:p>(.*?)<\/a:p>/g)].map((m) => [...m[1].matchAll(/<a:t>(.*?)<\/a:t>/g)].map((t) => t[1]).join(""));
    expect(paragraphs.filter((p) => p !== "")).toEqual(["Line one", "Line two", "Line three"]);
    // The line: 2 in wide, flat, half way down its 1 in box.
    expect(slide).toContain(`<a:off x="${EMU}" y="${1.5 * EMU}"/><a:ext cx="${2 * EMU}" cy="0"/>`);
    expect(slide).toMatch(/prst="line".*?<a:ln w="19050"><a:solidFill><a:srgbClr val="131210"/);
    expect(slide).toMatch(/prst="ellipse"><a:avLst><\/a:avLst><\/a:prstGeom><a:solidFill><a:srgbClr val="C9DEF7"/);
  });

  it.each([
    ["wide picture in a square box", { x: 0, y: 0, w: 2, h: 2 }, { w: 200, h: 100 }, { x: 0, y: 0.5, w: 2, h: 1 }],
    ["tall picture in a wide box", { x: 1, y: 1, w: 4, h: 2 }, { w: 50, h: 100 }, { x: 2.5, y: 1, w: 1, h: 2 }],
    ["same proportions", { x: 0, y: 0, w: 3, h: 1.5 }, { w: 20, h: 10 }, { x: 0, y: 0, w: 3, h: 1.5 }],
    ["size unknown", { x: 0, y: 0, w: 3, h: 1 }, null, { x: 0, y: 0, w: 3, h: 1 }],
    ["zero size", { x: 0, y: 0, w: 3, h: 1 }, { w: 0, h: 10 }, { x: 0, y: 0, w: 3, h: 1 }],
  ])("fits a picture keeping proportions: %s", (_label, box, natural, want) => {
    expect(fitContain(box, natural)).toEqual(want);
  });

  it("fails with the write's error", async () => {
    core = installHandlers({
      write_file_base64: () => {
        throw new Error("Permission denied (os error 13)");
      },
    });
    await expect(exportPptx(deckOf([]), "Intro.tlslides")).rejects.toThrow("Permission denied (os error 13)");
  });
});
