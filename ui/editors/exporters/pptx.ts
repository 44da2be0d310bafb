// PowerPoint export of a deck, written beside its source. The 960 × 540
// canvas is 96 pixels to the inch, so a slide is 10 × 5.625 inches.
import { CoreApi } from "../../lib/coreApi";
import { replaceExtension, SLIDE_H, SLIDE_W, type DeckFile, type SlideElement } from "../formats";
import { htmlToLines, imageDataUrl } from "./helpers";

const SLIDE_IN_W = 10;
const SLIDE_IN_H = 5.625;

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

// An element's box in inches.
export function boxInches(el: Pick<SlideElement, "x" | "y" | "w" | "h">): Box {
  const sx = SLIDE_IN_W / SLIDE_W;
  const sy = SLIDE_IN_H / SLIDE_H;
  return { x: el.x * sx, y: el.y * sy, w: el.w * sx, h: el.h * sy };
}

// 0.75 points per canvas pixel, never below 8 points.
export function fontPoints(fontSize: number | undefined): number {
  return Math.max(8, Math.round((fontSize ?? 18) * 0.75));
}

// The box a picture takes inside its element's box, as the editor draws it
// (object-fit: contain): whole, in proportion, centred.
export function fitContain(box: Box, natural: { w: number; h: number } | null): Box {
  if (!natural || !(natural.w > 0) || !(natural.h > 0)) return box;
  const scale = Math.min(box.w / natural.w, box.h / natural.h);
  const w = natural.w * scale;
  const h = natural.h * scale;
  return { x: box.x + (box.w - w) / 2, y: box.y + (box.h - h) / 2, w, h };
}

// A picture's own size, as the web view decodes it; null where it cannot
// (the picture is then given its whole box).
async function naturalSize(dataUrl: string): Promise<{ w: number; h: number } | null> {
  if (typeof Image === "undefined" || typeof HTMLImageElement.prototype.decode !== "function") return null;
  const img = new Image();
  img.src = dataUrl;
  try {
    await img.decode();
  } catch {
    return null;
  }
  return img.naturalWidth > 0 && img.naturalHeight > 0 ? { w: img.naturalWidth, h: img.naturalHeight } : null;
}

// The editor's look for shapes without their own colours.
const SHAPE_FILL = "#c9def7";
const INK = "#131210";

function hex(color: string): string {
  return color.replace(/^#/, "");
}

type Pptx = typeof import("pptxgenjs").default;
let writer: Promise<Pptx> | null = null;

// The writer is large: it is fetched the first time a deck is exported.
function pptxWriter(): Promise<Pptx> {
  writer ??= import("pptxgenjs").then((m) => m.default);
  writer.catch(() => (writer = null));
  return writer;
}

export async function exportPptx(deck: DeckFile, sourcePath: string): Promise<string> {
  const PptxGenJS = await pptxWriter();
  const pptx = new PptxGenJS();
  pptx.defineLayout({ name: "TL", width: SLIDE_IN_W, height: SLIDE_IN_H });
  pptx.layout = "TL";
  for (const slide of deck.slides) {
    const s = pptx.addSlide();
    s.background = { color: hex(slide.background || "#ffffff") };
    for (const el of slide.elements ?? []) {
      const box = boxInches(el);
      if (el.type === "text") {
        const lines = htmlToLines(el.html ?? "");
        const runs = (lines.length > 0 ? lines : [" "]).map((line, i, all) => ({
          text: line === "" ? " " : line,
          options: { breakLine: i < all.length - 1 },
        }));
        s.addText(runs, {
          ...box,
          fontSize: fontPoints(el.fontSize),
          color: hex(el.color ?? "#131210"),
          align: el.align ?? "left",
          valign: "top",
        });
      } else if (el.type === "shape" && el.shape === "line") {
        // The editor draws a line across the middle of its box.
        s.addShape(pptx.ShapeType.line, {
          x: box.x,
          y: box.y + box.h / 2,
          w: box.w,
          h: 0,
          line: { color: hex(el.stroke ?? INK), width: 1.5 },
        });
      } else if (el.type === "shape") {
        s.addShape(el.shape === "ellipse" ? pptx.ShapeType.ellipse : pptx.ShapeType.rect, {
          ...box,
          fill: { color: hex(el.fill ?? SHAPE_FILL) },
          ...(el.stroke ? { line: { color: hex(el.stroke), width: 1.5 } } : {}),
        });
      } else if (el.type === "image") {
        let data: string;
        try {
          data = await imageDataUrl(el.src);
        } catch {
          // A picture whose file is gone is left out.
          continue;
        }
        s.addImage({ data, ...fitContain(box, await naturalSize(data)) });
      }
    }
  }
  const b64 = (await pptx.write({ outputType: "base64" })) as string;
  const target = replaceExtension(sourcePath, "pptx");
  await CoreApi.writeFileBase64(target, b64);
  return target;
}
