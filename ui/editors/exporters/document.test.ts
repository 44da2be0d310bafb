import JSZip from "jszip";
import { afterEach, describe, expect, it } from "vitest";
import { installHandlers, type FakeCore } from "../../lib/fakeCore";
import { assetUrl } from "../../lib/paths";
import { exportDocx, exportHtml, htmlPage } from "./document";

let core: FakeCore | null = null;
afterEach(() => {
  core?.uninstall();
  core = null;
});

const root = "/home/sam/Tallyleaf";
const PNG_1X1 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

describe("web page export", () => {
  it("is the eight lines of the page, body as given", () => {
    expect(htmlPage("Essay.tldoc", "<h1>Title</h1><p>Body</p>")).toBe(
      [
        "<!DOCTYPE html>",
        "<html>",
        '<head><meta charset="utf-8"><title>Essay.tldoc</title>',
        "<style>body{font-family:Georgia,serif;max-width:816px;margin:40px auto;padding:0 24px;line-height:1.6}",
        "table{border-collapse:collapse}td,th{border:1px solid #999;padding:6px 8px}img{max-width:100%}</style>",
        "</head>",
        "<body><h1>Title</h1><p>Body</p></body>",
        "</html>",
      ].join("\n"),
    );
  });

  it.each([
    ["A & B.tldoc", "A &#38; B.tldoc"],
    ["</title><script>alert(1)</script>.tldoc", "&#60;/title&#62;&#60;script&#62;alert(1)&#60;/script&#62;.tldoc"],
  ])("escapes the title %j", (title, written) => {
    const page = htmlPage(title, "");
    expect(page.split("\n")[2]).toBe(`<head><meta charset="utf-8"><title>${written}</title>`);
    const parsed = new DOMParser().parseFromString(page, "text/html");
    expect(parsed.title).toBe(title);
    expect(parsed.querySelector("script")).toBeNull();
  });

  it.each([
    ["Essay.tldoc", "Essay.html"],
    ["Notes/Essay.tldoc", "Notes/Essay.html"],
  ])("writes %s beside its source as %s, pictures embedded", async (source, target) => {
    core = installHandlers({ read_file_base64: () => "UE5H", write_text_file: () => null });
    const html = `<p>x</p><img src="${assetUrl(root + "/Notes/p.png")}">`;
    expect(await exportHtml(html, source, "Essay.tldoc", { workspaceDir: root })).toBe(target);
    const [write] = core.callsOf("write_text_file");
    expect(write.relPath).toBe(target);
    expect(write.contents).toContain('<body><p>x</p><img src="data:image/png;base64,UE5H"></body>');
  });
});

describe("Word export", () => {
  it("writes a DOCX package beside its source through the real writer", async () => {
    core = installHandlers({ read_file_base64: () => PNG_1X1, write_file_base64: () => null });
    const path = await exportDocx(
      `<h1>Heading</h1><p>Para</p><img src="${assetUrl(root + "/Notes/p.png")}">` +
        `<table><tbody><tr><th>A</th></tr><tr><td>1</td></tr></tbody></table>`,
      "Notes/Essay.tldoc",
      { workspaceDir: root },
    );
    expect(path).toBe("Notes/Essay.docx");
    const [write] = core.callsOf("write_file_base64");
    expect(write.relPath).toBe("Notes/Essay.docx");
    const bytes = Buffer.from(write.b64 as string, "base64");
    // A ZIP package holding the main document part.
    expect(bytes.subarray(0, 2).toString()).toBe("PK");
    expect(bytes.includes(Buffer.from("word/document.xml"))).toBe(true);
    expect(bytes.includes(Buffer.from("word/media/"))).toBe(true);
  }, 60_000);

  it("writes nothing when the write before it fails, and fails with that error", async () => {
    // A workspace whose disk refuses the first write and takes the next.
    const files: Record<string, string> = {};
    let refuse = true;
    core = installHandlers({
      write_file_base64: (a) => {
        if (refuse) throw "Permission denied (os error 13)";
        files[a.relPath as string] = a.b64 as string;
        return null;
      },
    });
    await expect(exportDocx("<p>first</p>", "Essay.tldoc")).rejects.toBe("Permission denied (os error 13)");
    expect(core.callsOf("write_file_base64")).toHaveLength(1);
    expect(files).toEqual({});
    // The failed export leaves nothing behind for the next one: it writes
    // its own whole package, once.
    refuse = false;
    expect(await exportDocx("<p>second</p>", "Essay.tldoc")).toBe("Essay.docx");
    expect(core.callsOf("write_file_base64")).toHaveLength(2);
    const zip = await JSZip.loadAsync(Buffer.from(files["Essay.docx"], "base64"));
    const xml = await zip.file("word/document.xml")!.async("string");
    expect(xml).toContain("second");
    expect(xml).not.toContain("first");
  }, 60_000);

  // Tables as the editor writes them: a new one (least widths only) and one
  // whose columns were dragged to 300, 100 and 200 px, with a merged cell.
  it.each([
    [
      "a new table",
      '<table style="min-width: 75px"><colgroup><col style="min-width: 25px"><col style="min-width: 25px"><col style="min-width: 25px"></colgroup>' +
        "<tbody><tr><th><p>Organelle</p></th><th><p>Role</p></th><th><p>Size</p></th></tr><tr><td><p>Nucleus</p></td><td><p>Control</p></td><td></td></tr></tbody></table>",
      [2880, 2880, 2880, 2880, 2880, 2880],
      [2880, 2880, 2880],
    ],
    [
      "resized columns",
      '<table style="width: 600px"><colgroup><col style="width: 300px"><col style="width: 100px"><col style="width: 200px"></colgroup>' +
        '<tbody><tr><th colwidth="300"><p>A</p></th><th colwidth="100"><p>B</p></th><th colwidth="200"><p>C</p></th></tr>' +
        '<tr><td colspan="2" colwidth="300,100"><p>wide</p></td><td colwidth="200"><p>c</p></td></tr></tbody></table>',
      [4320, 1440, 2880, 5760, 2880],
      [4320, 1440, 2880],
    ],
  ])("gives %s the page's text width, columns in proportion", async (_, table, cellTwips, gridTwips) => {
    core = installHandlers({ write_file_base64: () => null });
    await exportDocx(table, "Essay.tldoc");
    const [write] = core.callsOf("write_file_base64");
    const zip = await JSZip.loadAsync(Buffer.from(write.b64 as string, "base64"));
    const xml = await zip.file("word/document.xml")!.async("string");
    const twips = (re: RegExp) => [...xml.matchAll(re)].map((m) => Number(m[1]));
    const [pageWidth] = twips(/<w:pgSz w:w="(\d+)"/g);
    const [left, right] = [...xml.matchAll(/<w:pgMar [^>]*w:right="(\d+)"[^>]*w:left="(\d+)"/g)][0].slice(1).map(Number);
    expect(twips(/<w:tblW [^>]*w:w="(\d+)"/g)).toEqual([pageWidth - left - right]);
    expect(twips(/<w:tcW w:w="(\d+)"/g)).toEqual(cellTwips);
    expect(twips(/<w:gridCol w:w="(\d+)"/g)).toEqual(gridTwips);
    // One declaration, first: a second one makes the part unreadable.
    expect(xml.match(/<\?xml/g)).toHaveLength(1);
    expect(xml.startsWith("<?xml")).toBe(true);
  }, 60_000);
});
