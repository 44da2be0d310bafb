import { describe, expect, it } from "vitest";
import { desktopWords } from "./desktopWords";

describe("desktopWords", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", "Files", "Trash"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Edg/120.0", "Explorer", "Recycle Bin"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko)", "Finder", "Trash"],
  ])("%s says %s and %s", (ua, fileManager, trash) => {
    expect(desktopWords(ua)).toEqual({ fileManager, trash });
  });
});
