import { afterEach, describe, expect, it } from "vitest";
import { errorText } from "./errorText";
import { assetUrl, joinWorkspacePath, mediaUrl } from "./paths";

describe("joinWorkspacePath", () => {
  it.each([
    ["/home/a/Tallyleaf", "Math/notes.md", "/home/a/Tallyleaf/Math/notes.md"],
    ["/home/a/Tallyleaf///", "x", "/home/a/Tallyleaf/x"],
    ["C:\\Users\\a\\Tallyleaf\\", "Math\\hw.pdf", "C:/Users/a/Tallyleaf/Math/hw.pdf"],
    ["/w", "", "/w/"],
  ])("%s + %s", (root, rel, want) => {
    expect(joinWorkspacePath(root, rel)).toBe(want);
  });
});

describe("assetUrl", () => {
  it("percent-encodes each segment and keeps the slashes", () => {
    expect(assetUrl("/home/a/My Notes/#1?.pdf")).toBe("tallyleaf-asset://localhost/home/a/My%20Notes/%231%3F.pdf");
  });
});

describe("mediaUrl", () => {
  afterEach(() => {
    delete window.__TALLYLEAF__;
  });
  it("uses the media route when the program offers one, else the asset URL", () => {
    window.__TALLYLEAF__ = { key: "k", assetBase: "tallyleaf-asset://localhost", mediaBase: "http://127.0.0.1:5/t" };
    expect(mediaUrl("/home/a/Lecture 1.mp4")).toBe("http://127.0.0.1:5/t/home/a/Lecture%201.mp4");
    window.__TALLYLEAF__ = { key: "k", assetBase: "tallyleaf-asset://localhost", mediaBase: "" };
    expect(mediaUrl("/home/a/x.mp3")).toBe("tallyleaf-asset://localhost/home/a/x.mp3");
  });
});

describe("errorText", () => {
  it.each([
    ["Error: no workspace folder set", "no workspace folder set"],
    ["Error:   spaced", "spaced"],
    ["plain", "plain"],
    [new Error("Error: from error object"), "from error object"],
  ])("%s", (input, want) => {
    expect(errorText(input)).toBe(want);
  });
});
