// Word (.docx) to HTML with mammoth, refusing what the viewer could not lay
// out. Runs inside the conversion worker; nothing here touches a page.
// Imported whole: a worker is one script, without chunks of its own.
import * as mammothModule from "mammoth/mammoth.browser.js";
import { PREVIEW_MAX_CHARS, textOfHtml, tooLargeToPreview } from "./previewLimits";

interface Mammoth {
  convertToHtml(input: { arrayBuffer: ArrayBuffer }): Promise<{ value: string }>;
}

export type DocxAnswer = { ok: string } | { tooLarge: true } | { err: string };

export async function convertDocx(bytes: ArrayBuffer): Promise<DocxAnswer> {
  const m = mammothModule as unknown as { default?: Mammoth };
  const mammoth = (m.default ?? m) as Mammoth;
  try {
    const { value } = await mammoth.convertToHtml({ arrayBuffer: bytes });
    // Markup counts too: a few times the text at most in ordinary files.
    if (value.length > 4 * PREVIEW_MAX_CHARS || tooLargeToPreview(textOfHtml(value))) return { tooLarge: true };
    return { ok: value };
  } catch (e) {
    return { err: e instanceof Error ? e.message : String(e) };
  }
}
