import { describe, expect, it } from "vitest";
import { installDataCore } from "../../lib/fakeCore";
import { assetUrl } from "../../lib/paths";
import type { WorkspaceEntry } from "../../lib/types";
import { filesOf, movedPicturePath, shownPictureSource, withShownPictures } from "./movedPictures";

const ROOT = "/home/sam/Coursework";
const FILES = new Set(["Notes/cell.png", "Biology/Notes/cell.png", "cell.png", "Notes/Old/x.png"]);

describe("movedPicturePath", () => {
  it.each([
    // The stored path still names a workspace file.
    [`${ROOT}/Notes/cell.png`, "Notes/cell.png"],
    // Renamed workspace: the old folder's name is cut off.
    ["/home/sam/Tallyleaf/Notes/cell.png", "Notes/cell.png"],
    // Moved elsewhere: the longest tail that exists wins over shorter ones.
    ["/media/usb/School/Biology/Notes/cell.png", "Biology/Notes/cell.png"],
    ["/home/sam/Tallyleaf/cell.png", "cell.png"],
    ["/old/Notes/Old/x.png", "Notes/Old/x.png"],
    // Nothing of it is in the workspace.
    ["/home/sam/Tallyleaf/Notes/gone.png", null],
    // Inside the current workspace a missing file is not looked for elsewhere.
    [`${ROOT}/Maths/cell.png`, null],
    // Paths that climb are refused, even when a tail would match.
    ["/home/sam/Tallyleaf/../Notes/cell.png", null],
    ["/a/./Notes/cell.png", null],
    ["/", null],
    ["", null],
  ])("%s → %s", (abs, want) => {
    expect(movedPicturePath(abs, ROOT, FILES)).toBe(want);
  });

  it("accepts a workspace given with a trailing slash", () => {
    expect(movedPicturePath(`${ROOT}/Notes/cell.png`, ROOT + "/", FILES)).toBe("Notes/cell.png");
  });
});

describe("filesOf", () => {
  it("lists files at every depth and no folders", () => {
    const e = (rel_path: string, children: WorkspaceEntry[] | null = null): WorkspaceEntry => ({
      name: rel_path.split("/").pop()!,
      rel_path,
      is_dir: children !== null,
      ext: null,
      size: 0,
      modified: null,
      children,
    });
    const tree = [e("a.png"), e("Notes", [e("Notes/b.png"), e("Notes/Deep", [e("Notes/Deep/c.png")])])];
    expect([...filesOf(tree)].sort()).toEqual(["Notes/Deep/c.png", "Notes/b.png", "a.png"]);
  });
});

describe("withShownPictures", () => {
  it("replaces only the pictures it knows", () => {
    const html = '<p>x</p><img src="old-a"><img src="other">';
    expect(withShownPictures(html, new Map([["old-a", "new-a"]]))).toBe('<p>x</p><img src="new-a"><img src="other">');
    expect(withShownPictures(html, new Map())).toBe(html);
  });
});

describe("shownPictureSource", () => {
  const entry = (rel_path: string): WorkspaceEntry => ({
    name: rel_path.split("/").pop()!,
    rel_path,
    is_dir: false,
    ext: "png",
    size: 1,
    modified: 1,
    children: null,
  });

  it("lists the workspace only for pictures from elsewhere, once for a document's pictures together", async () => {
    const core = installDataCore({}, { list_files: () => [entry("Notes/cell.png"), entry("Notes/leaf.png")] });
    try {
      expect(await shownPictureSource(assetUrl(`${ROOT}/Notes/cell.png`), ROOT)).toBeNull();
      expect(core.callsOf("list_files")).toHaveLength(0);

      const shown = await Promise.all(
        ["cell", "leaf", "gone"].map((n) => shownPictureSource(assetUrl(`/media/old/Coursework/Notes/${n}.png`), ROOT)),
      );
      expect(shown).toEqual([assetUrl(`${ROOT}/Notes/cell.png`), assetUrl(`${ROOT}/Notes/leaf.png`), null]);
      expect(core.callsOf("list_files")).toHaveLength(1);
    } finally {
      core.uninstall();
    }
  });
});
