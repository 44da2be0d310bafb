import { afterEach, describe, expect, it } from "vitest";
import { installHandlers, type FakeCore } from "../../lib/fakeCore";
import { assetUrl } from "../../lib/paths";
import { blobToBase64, embedWorkspaceImages, htmlToPlainText, imageDataUrl, workspacePathOfAssetUrl } from "./helpers";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

describe("htmlToPlainText", () => {
  it.each([
    ["<p>a</p><p>b</p>", "ab"],
    ["  <p>  spaced  </p>\n", "spaced"],
    ["<h1>T&amp;C</h1><ul><li>one</li><li>two</li></ul>", "T&Conetwo"],
    ["<p></p><br>   ", ""],
    ["plain text", "plain text"],
    ["<p>x<img src=x onerror=alert(1)>y</p>", "xy"],
  ])("%j gives %j", (html, text) => {
    expect(htmlToPlainText(html)).toBe(text);
  });
});

describe("blobToBase64", () => {
  // Every byte value, over several slices and a partial last one.
  const bytes = new Uint8Array(32768 * 2 + 1001).map((_, i) => (i * 7 + (i >> 8)) & 255);
  const reference = Buffer.from(bytes).toString("base64");

  it.each([
    ["Uint8Array", () => bytes],
    ["ArrayBuffer", () => bytes.slice().buffer],
    ["Blob", () => new Blob([bytes])],
  ])("encodes a %s above one slice like a reference encoder", async (_, make) => {
    expect(await blobToBase64(make())).toBe(reference);
  });

  it.each([[0], [1], [2], [32768], [32769]])("pads %i bytes correctly", async (n) => {
    const data = bytes.subarray(0, n);
    expect(await blobToBase64(data)).toBe(Buffer.from(data).toString("base64"));
  });
});

describe("imageDataUrl", () => {
  it.each([
    ["a.png", "image/png"],
    ["dir/b.JPG", "image/jpeg"],
    ["c.jpeg", "image/jpeg"],
    ["d.gif", "image/gif"],
    ["e.webp", "image/webp"],
    ["f.SVG", "image/svg+xml"],
    ["g.bmp", "image/bmp"],
    ["h.tiff", "image/png"],
    ["no-extension", "image/png"],
    ["dir.jpg/picture", "image/png"],
  ])("%s is %s", async (path, mime) => {
    core = installHandlers({ read_file_base64: (args) => `B64(${args.relPath})` });
    expect(await imageDataUrl(path)).toBe(`data:${mime};base64,B64(${path})`);
  });

  it("fails with the read's error", async () => {
    core = installHandlers({
      read_file_base64: () => {
        throw new Error("No such file or directory (os error 2)");
      },
    });
    await expect(imageDataUrl("gone.png")).rejects.toBe("No such file or directory (os error 2)");
  });
});

describe("embedding workspace pictures", () => {
  const root = "/home/sam/Work space";
  it("maps asset URLs back to workspace paths and refuses anything outside", () => {
    core = installHandlers({});
    expect(workspacePathOfAssetUrl(assetUrl(`${root}/Notes/my pic.png`), root)).toBe("Notes/my pic.png");
    expect(workspacePathOfAssetUrl(assetUrl(`${root}/a.png`), root + "/")).toBe("a.png");
    expect(workspacePathOfAssetUrl(assetUrl("/home/sam/other/a.png"), root)).toBeNull();
    expect(workspacePathOfAssetUrl(assetUrl(`${root}/../secret.png`), root)).toBeNull();
    expect(workspacePathOfAssetUrl("https://example.org/a.png", root)).toBeNull();
  });

  it.each([
    [true, '<p>x</p><img src="data:image/png;base64,AAA"><img src="https://example.org/w.png">'],
    [false, '<p>x</p><img src="data:image/png;base64,AAA">'],
  ])("embeds readable pictures, drops unreadable ones (keep web pictures: %s)", async (keep, tail) => {
    core = installHandlers({
      read_file_base64: (args) => {
        if (args.relPath === "Notes/ok.png") return "T0s=";
        throw "No such file or directory (os error 2)";
      },
    });
    const html =
      `<img src="${assetUrl(`${root}/Notes/ok.png`)}"><img src="${assetUrl(`${root}/Notes/gone.png`)}">` +
      `<img src="${assetUrl(`${root}/Notes/ok.png`)}">` +
      tail;
    const out = await embedWorkspaceImages(html, root, keep);
    expect(out).toBe('<img src="data:image/png;base64,T0s="><img src="data:image/png;base64,T0s=">' + tail);
    // The same picture twice is read once.
    expect(core.callsOf("read_file_base64")).toEqual([{ relPath: "Notes/ok.png" }, { relPath: "Notes/gone.png" }]);
  });
});
