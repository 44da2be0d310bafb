// A reply rendered as GitHub-flavoured Markdown and sanitised: model output is
// untrusted, so nothing in it may run, load from the network, or navigate.
import { memo, useEffect, useRef, useState, type MouseEvent } from "react";
import { Platform } from "../lib/platform";
import { sanitizeHtmlSync, sanitizerReady } from "../lib/readers/sanitize";

type Render = (markdown: string) => string[];

let loading: Promise<Render> | null = null;
let loaded: Render | null = null;

// marked and the shared sanitiser load with the first reply. Each top-level block is
// rendered once: while a reply streams in only its last block changes.
export function loadMarkdown(): Promise<Render> {
  loading ??= Promise.all([import("marked"), sanitizerReady()]).then(([{ Marked }]) => {
    const md = new Marked({ gfm: true, breaks: false, async: false });
    const cache = new Map<string, string>();
    const render: Render = (markdown) => {
      const tokens = md.lexer(markdown);
      const out: string[] = [];
      const seen = new Map<string, string>();
      for (const token of tokens) {
        if (token.type === "space") continue;
        let html = cache.get(token.raw) ?? seen.get(token.raw);
        if (html === undefined) {
          const one = Object.assign([token], { links: tokens.links }) as unknown as Parameters<typeof md.parser>[0];
          html = sanitizeHtmlSync(md.parser(one) as string);
        }
        seen.set(token.raw, html);
        out.push(html);
      }
      // Keep only the blocks of the latest text: a long conversation does
      // not grow the cache without bound.
      cache.clear();
      for (const [k, v] of seen) cache.set(k, v);
      return out;
    };
    loaded = render;
    return render;
  });
  return loading;
}

export function isWebAddress(href: string): boolean {
  return /^https?:\/\//i.test(href);
}

// Earlier replies do not render again while a new one streams in.
export const MarkdownReply = memo(function MarkdownReply({ text }: { text: string }) {
  const [render, setRender] = useState<Render | null>(() => loaded);
  const [blocks, setBlocks] = useState<string[]>(() => (loaded ? loaded(text) : []));
  const latest = useRef(text);
  latest.current = text;
  const frame = useRef(0);

  useEffect(() => {
    if (render) return;
    let live = true;
    loadMarkdown().then(
      (r) => live && setRender(() => r),
      (e) => console.error("loading the Markdown renderer failed:", e),
    );
    return () => {
      live = false;
    };
  }, [render]);

  // Chunks can come faster than frames: render at most once per frame.
  useEffect(() => {
    if (!render || frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      setBlocks(render(latest.current));
    });
  }, [render, text]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const link = (e.target as Element).closest?.("a");
    if (!link) return;
    e.preventDefault();
    const href = link.getAttribute("href") ?? "";
    if (isWebAddress(href)) Platform.openUrl(href).catch(() => {});
  };

  if (!render) return <div className="ai-md ai-md--plain">{text}</div>;
  return (
    <div className="ai-md" onClick={onClick} onAuxClick={onClick}>
      {blocks.map((html, i) => (
        <div key={i} className="ai-md__block" dangerouslySetInnerHTML={{ __html: html }} />
      ))}
    </div>
  );
});
