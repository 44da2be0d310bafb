// How much text the viewer lays out. Past these a file is "too large to
// preview": a single unbroken run of a few megabytes (a 3 KB Word file can
// hold one) keeps the page's line breaking busy for minutes, while whole
// ordinary documents of this size open in a second or two.
export const PREVIEW_MAX_CHARS = 3_000_000;
export const PREVIEW_MAX_RUN = 32_768;

// The longest stretch of text without white space.
export function longestRun(text: string): number {
  let longest = 0;
  let run = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    // Space, tab, line breaks, no-break and the other Unicode spaces.
    if (c <= 32 || c === 0xa0 || (c >= 0x2000 && c <= 0x200b) || c === 0x2028 || c === 0x2029 || c === 0x3000) {
      if (run > longest) longest = run;
      run = 0;
    } else run++;
  }
  return Math.max(longest, run);
}

export function tooLargeToPreview(text: string): boolean {
  return text.length > PREVIEW_MAX_CHARS || longestRun(text) > PREVIEW_MAX_RUN;
}

// The text of converted HTML, near enough to measure it: tags dropped, the
// common entities counted as one character.
export function textOfHtml(html: string): string {
  return html.replace(/<[^>]*>/g, " ").replace(/&(?:#\d+|#x[\da-f]+|[a-z]+);/gi, "x");
}

export class TooLargeToPreview extends Error {
  constructor() {
    super("too large to preview");
    this.name = "TooLargeToPreview";
  }
}
