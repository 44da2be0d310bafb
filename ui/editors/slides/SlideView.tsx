// One slide drawn on the 960 × 540 canvas: the same in the editor's stage,
// the thumbnails and the presentation. Text boxes hold the deck's HTML,
// which is the file's content and so passes the sanitiser first.
import { memo, type CSSProperties } from "react";
import { sanitizeHtmlSync } from "../../lib/readers/sanitize";
import { assetUrl, joinWorkspacePath } from "../../lib/paths";
import { SLIDE_H, SLIDE_W, type Slide, type SlideElement } from "../formats";

const cache = new Map<string, string>();
export function safeHtml(html: string): string {
  let s = cache.get(html);
  if (s === undefined) {
    s = sanitizeHtmlSync(html);
    if (cache.size > 500) cache.clear();
    cache.set(html, s);
  }
  return s;
}

export function boxStyle(el: { x: number; y: number; w: number; h: number }): CSSProperties {
  return { position: "absolute", left: el.x, top: el.y, width: el.w, height: el.h };
}

export function textStyle(el: SlideElement & { type: "text" }): CSSProperties {
  return {
    fontSize: el.fontSize ?? 18,
    color: el.color ?? "#131210",
    textAlign: el.align ?? "left",
  };
}

// The inside of an element's box (text is drawn by the caller when it is
// being edited).
export function ElementBody({ el, workspaceDir }: { el: SlideElement; workspaceDir: string }) {
  if (el.type === "text") {
    return <div className="sl-text" style={textStyle(el)} dangerouslySetInnerHTML={{ __html: safeHtml(el.html ?? "") }} />;
  }
  if (el.type === "image") {
    return <img className="sl-image" alt="" draggable={false} src={assetUrl(joinWorkspacePath(workspaceDir, el.src))} />;
  }
  if (el.shape === "line") {
    return (
      <svg className="sl-line" viewBox="0 0 100 100" preserveAspectRatio="none">
        <line x1="0" y1="50" x2="100" y2="50" stroke={el.stroke ?? "#131210"} strokeWidth="3" />
      </svg>
    );
  }
  return (
    <div
      className="sl-shape"
      style={{
        background: el.fill ?? "#c9def7",
        border: el.stroke ? `2px solid ${el.stroke}` : "none",
        borderRadius: el.shape === "ellipse" ? "50%" : 0,
      }}
    />
  );
}

export const SlideView = memo(function SlideView({
  slide,
  scale,
  workspaceDir,
}: {
  slide: Slide;
  scale: number;
  workspaceDir: string;
}) {
  return (
    <div className="sl-frame" style={{ width: SLIDE_W * scale, height: SLIDE_H * scale }}>
      <div
        className="sl-canvas"
        style={{ width: SLIDE_W, height: SLIDE_H, background: slide.background || "#ffffff", transform: `scale(${scale})` }}
      >
        {(slide.elements ?? []).map((el) => (
          <div key={el.id} className="sl-el" style={boxStyle(el)}>
            <ElementBody el={el} workspaceDir={workspaceDir} />
          </div>
        ))}
      </div>
    </div>
  );
});
