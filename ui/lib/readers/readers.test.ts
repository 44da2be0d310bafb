import JSZip from "jszip";
import { utils, write } from "xlsx";
import { describe, expect, it } from "vitest";
import { docxToText } from "./docx";
import { convertDocx } from "./docxConvert";
import { longestRun, PREVIEW_MAX_CHARS, PREVIEW_MAX_RUN, tooLargeToPreview } from "./previewLimits";
import * as pdfWorker from "pdfjs-dist/legacy/build/pdf.worker.mjs";
import { openPdfByParts, pdfText } from "./pdf";
import { rebuildTable, sanitizeHtml } from "./sanitize";
import { parseWorkbook } from "./workbookParse";

describe("sanitizeHtml", () => {
  it.each([
    ["<p>hi</p><script>alert(1)</script>", "<p>hi</p>"],
    ['<img src="x" onerror="alert(1)">', "<img>"],
    ['<a href="javascript:alert(1)">x</a>', "<a>x</a>"],
    ['<a href="https://example.org/">x</a>', '<a href="https://example.org/" target="_blank" rel="noopener noreferrer">x</a>'],
    ['<a href="#note">x</a><p id="note">n</p>', '<a href="#user-content-note">x</a><p id="user-content-note">n</p>'],
    ['<img src="https://example.org/t.png">', "<img>"],
    ['<img src="data:image/png;base64,AAAA">', '<img src="data:image/png;base64,AAAA">'],
    ['<p style="background:url(https://example.org/t)">x</p>', "<p>x</p>"],
    ['<p style="color:red">x</p>', '<p style="color: red">x</p>'],
    [
      '<span style="font-weight:bold; color: rgb(200, 0, 0); text-decoration: underline; font-family: \'Noto Serif\'">x</span>',
      '<span style="font-weight: bold; color: rgb(200, 0, 0); text-decoration: underline; font-family: &quot;Noto Serif&quot;">x</span>',
    ],
    ['<iframe src="https://example.org/"></iframe><link rel="stylesheet" href="https://e/x.css">', ""],
    ['<svg><image href="https://example.org/t"/></svg>', ""],
    ["<table><tr><td>1</td></tr></table>", "<table><tbody><tr><td>1</td></tr></tbody></table>"],
  ])("%s", async (input, want) => {
    expect(await sanitizeHtml(input)).toBe(want);
  });
});

// Hostile content can neither lay a box over the window, load anything
// through style, nor take the name of one of the page's globals.
describe("sanitizeHtml against hostile content", () => {
  it.each([
    ['<a href="https://e.example/" style="position:fixed; inset:0; z-index:99999; display:block">x</a>',
      '<a href="https://e.example/" target="_blank" rel="noopener noreferrer">x</a>'],
    ['<div style="position:absolute;top:0;left:0;width:100vw;height:100vh">x</div>', "<div>x</div>"],
    ['<p style="transform: translate(-500px, -500px) scale(40)">x</p>', "<p>x</p>"],
    ['<p style="background-image: u\\72l(https://e.example/t)">x</p>', "<p>x</p>"],
    ['<p style="background: image-set(\'https://e.example/t\' 1x)">x</p>', "<p>x</p>"],
    ['<p style="color: var(--x); background-color: red !important">x</p>', "<p>x</p>"],
    ['<p style="color:red; margin: -9999px">x</p>', '<p style="color: red">x</p>'],
  ])("%s", async (input, want) => {
    expect(await sanitizeHtml(input)).toBe(want);
  });

  it("keeps harmless properties beside hostile ones", async () => {
    expect(await sanitizeHtml('<p style="position:fixed; color: blue; inset: 0">x</p>')).toBe('<p style="color: blue">x</p>');
  });

  it("prefixes ids and names so none can stand in for a global of the page", async () => {
    const out = await sanitizeHtml('<a id="__tallyleafPtyOutput">a</a><img name="__tallyleafDispatch"><form id="f"></form>');
    expect(out).toBe('<a id="user-content-__tallyleafPtyOutput">a</a><img name="user-content-__tallyleafDispatch">');
  });
});

describe("rebuildTable", () => {
  it("keeps only rows, cells, spans and text", () => {
    const hostile =
      '<tr onclick="x()"><td colspan="2" style="background:url(//e/t)"><img src=x onerror=alert(1)>a &amp; <b>b</b></td>' +
      '<td rowspan="99999">c</td><script>alert(2)</script></tr><tr><th>h</th><td rowspan="x">d</td></tr>';
    expect(rebuildTable(hostile)).toBe(
      '<table><tbody><tr><td colspan="2">a &amp; b</td><td rowspan="1000">c</td></tr><tr><td>h</td><td>d</td></tr></tbody></table>',
    );
  });
});

async function docx(body: string, rels = ""): Promise<ArrayBuffer> {
  const zip = new JSZip();
  zip.file(
    "[Content_Types].xml",
    '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file(
    "_rels/.rels",
    '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  );
  zip.file(
    "word/_rels/document.xml.rels",
    '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + rels + "</Relationships>",
  );
  zip.file(
    "word/document.xml",
    '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>' + body + "</w:body></w:document>",
  );
  const u8 = await zip.generateAsync({ type: "uint8array", compression: "DEFLATE" });
  return u8.buffer.slice(u8.byteOffset, u8.byteOffset + u8.byteLength) as ArrayBuffer;
}

const run = (t: string) => `<w:r><w:t xml:space="preserve">${t}</w:t></w:r>`;

// The viewer converts in a worker (docx.worker.ts), which runs convertDocx;
// the page sanitises what comes back.
describe("Word files", () => {
  it("convert to sanitised HTML and to plain text", async () => {
    const bytes = await docx(
      `<w:p>${run("Essay &lt;script&gt;")}</w:p>` +
        `<w:p><w:hyperlink r:id="rL">${run("click")}</w:hyperlink></w:p>`,
      '<Relationship Id="rL" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:alert(1)" TargetMode="External"/>',
    );
    const answer = await convertDocx(bytes.slice(0));
    expect(await sanitizeHtml("ok" in answer ? answer.ok : "")).toBe("<p>Essay &lt;script&gt;</p><p><a>click</a></p>");
    expect((await docxToText(bytes.slice(0))).trim()).toBe("Essay <script>\n\nclick");
  });

  it("fail on bytes that are not a Word file", async () => {
    expect(await convertDocx(new TextEncoder().encode("plain text").buffer as ArrayBuffer)).toHaveProperty("err");
  });

  // A tiny file can hold one enormous word, which the page would spend
  // minutes laying out.
  it("refuse what the viewer could not lay out, and keep ordinary long files", async () => {
    const oneWord = await docx(`<w:p>${run("x".repeat(2_000_000))}</w:p>`);
    expect(oneWord.byteLength).toBeLessThan(20_000);
    expect(await convertDocx(oneWord)).toEqual({ tooLarge: true });
    const longButOrdinary = await docx(`<w:p>${run("Mitochondria make ATP. ".repeat(40_000))}</w:p>`);
    expect(await convertDocx(longButOrdinary)).toHaveProperty("ok");
  });
});

describe("preview limits", () => {
  it.each([
    ["", 0, false],
    ["a bc  def", 3, false],
    ["x".repeat(PREVIEW_MAX_RUN), PREVIEW_MAX_RUN, false],
    ["x".repeat(PREVIEW_MAX_RUN + 1), PREVIEW_MAX_RUN + 1, true],
    // No-break and other Unicode spaces break a run as well.
    ["x".repeat(20_000) + "\u00a0" + "x".repeat(20_000), 20_000, false],
    ["x".repeat(20_000) + "\u2009" + "x".repeat(20_000), 20_000, false],
    ["x".repeat(20_000) + "\u200d" + "x".repeat(20_000), 40_001, true],
    ["word ".repeat(PREVIEW_MAX_CHARS / 5 + 1), 4, true],
  ])("%#: longest run %i, too large %s", (text, run, tooLarge) => {
    expect(longestRun(text)).toBe(run);
    expect(tooLargeToPreview(text)).toBe(tooLarge);
  });
});

describe("parseWorkbook", () => {
  const wb = utils.book_new();
  utils.book_append_sheet(wb, utils.aoa_to_sheet([["Name", "Note"], ["<b>Ann</b>", "a, b"], ["Bo", 'say "hi"']]), "People");
  utils.book_append_sheet(wb, utils.aoa_to_sheet([[1, 2]]), "Numbers");

  it.each([["xlsx"], ["biff8"]] as const)("reads every sheet of a %s workbook in order", (bookType) => {
    const bytes = write(wb, { type: "array", bookType }) as ArrayBuffer;
    const sheets = parseWorkbook(bytes);
    expect(sheets.map((s) => s.name)).toEqual(["People", "Numbers"]);
    expect(sheets[0].csv).toBe('Name,Note\n<b>Ann</b>,"a, b"\nBo,"say ""hi"""');
    expect(sheets[0].html).toBe(
      "<table><tbody><tr><td>Name</td><td>Note</td></tr><tr><td>&lt;b&gt;Ann&lt;/b&gt;</td><td>a, b</td></tr>" +
        "<tr><td>Bo</td><td>say &quot;hi&quot;</td></tr></tbody></table>",
    );
    expect(sheets[1].csv).toBe("1,2");
  });

  it("spans merged cells and fails on a damaged workbook", () => {
    const merged = utils.book_new();
    const ws = utils.aoa_to_sheet([["Week", null, "x"], [1, 2, 3]]);
    ws["!merges"] = [{ s: { r: 0, c: 0 }, e: { r: 0, c: 1 } }];
    utils.book_append_sheet(merged, ws, "S");
    const bytes = write(merged, { type: "array", bookType: "xlsx" }) as ArrayBuffer;
    expect(parseWorkbook(bytes)[0].html).toBe(
      '<table><tbody><tr><td colspan="2">Week</td><td>x</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></tbody></table>',
    );
    expect(() => parseWorkbook(bytes.slice(0, 200))).toThrow();
  });
});

// A PDF with one line of text on each page, offsets computed; `padding`
// bytes of an unused stream make it big without more to draw.
function tinyPdf(lines: string[], padding = 0): ArrayBuffer {
  const objs: string[] = [];
  const kids = lines.map((_, i) => `${3 + i * 2} 0 R`).join(" ");
  objs.push("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push(`<< /Type /Pages /Kids [${kids}] /Count ${lines.length} >>`);
  const font = 3 + lines.length * 2;
  lines.forEach((line, i) => {
    const stream = `BT /F1 24 Tf 72 700 Td (${line}) Tj ET`;
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${4 + i * 2} 0 R >>`);
    objs.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  });
  objs.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  if (padding > 0) objs.push(`<< /Length ${padding} >>\nstream\n${"x".repeat(padding)}\nendstream`);
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objs.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) out += `${String(off).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(out).buffer as ArrayBuffer;
}

describe("pdfText", () => {
  // No Web Workers here: pdf.js's documented main-thread worker stands in.
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = pdfWorker;

  it("reads the text of the first pages only", async () => {
    expect(await pdfText(tinyPdf(["First page", "Second page", "Third page"]), 2)).toBe("First page\n\nSecond page");
  });

  it("fails on bytes that are no PDF", async () => {
    await expect(pdfText(new TextEncoder().encode("nope").buffer as ArrayBuffer, 1)).rejects.toBeTruthy();
  });
});

// Here pdf.js's worker runs in the test's own thread. A document stopped
// while loading makes it throw "Worker was terminated" from a handler of its
// own, sometimes after the last test (in the window that stays inside the
// worker); only that one rejection is let through, for the whole file.
const others = process.listeners("unhandledRejection");
process.removeAllListeners("unhandledRejection");
process.on("unhandledRejection", (reason, promise) => {
  const fromWorker = reason instanceof Error && reason.message === "Worker was terminated" && /pdf\.worker|pdf\.js\/src\/core\/worker\.js/.test(reason.stack ?? "");
  if (!fromWorker) for (const l of others) l(reason, promise);
});

describe("openPdfByParts", () => {
  (globalThis as { pdfjsWorker?: unknown }).pdfjsWorker = pdfWorker;
  const realFetch = globalThis.fetch;
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  // Serves `file` as the asset route does: ranges, each answer at most `cap`
  // bytes. `shrinkTo` cuts the file short after the first answer.
  function serve(file: Uint8Array, { cap = 1 << 30, status = 206, shrinkTo = file.length } = {}) {
    const asked: string[] = [];
    let served = 0;
    globalThis.fetch = (async (_url: string, init?: RequestInit) => {
      const range = (init?.headers as Record<string, string>).Range;
      asked.push(range);
      if (status !== 206) return new Response("not found", { status });
      const now = asked.length === 1 ? file : file.subarray(0, shrinkTo);
      const [, from, to] = /bytes=(\d+)-(\d+)/.exec(range)!.map(Number);
      if (from >= now.length) return new Response(null, { status: 416 });
      const end = Math.min(to, now.length - 1, from + cap - 1);
      served += end - from + 1;
      return new Response(now.slice(from, end + 1), {
        status: 206,
        headers: { "Content-Range": `bytes ${from}-${end}/${now.length}` },
      });
    }) as typeof fetch;
    return { asked, served: () => served };
  }

  const pageText = async (doc: Awaited<ReturnType<typeof openPdfByParts>>, n: number) =>
    (await (await doc.getPage(n)).getTextContent()).items.map((i) => ("str" in i ? i.str : "")).join("");

  it("reads a page of a big file from a few parts, asking again when an answer falls short", async () => {
    const file = new Uint8Array(tinyPdf(["First page", "Second page"], 3 << 20));
    const route = serve(file, { cap: 40 << 10 });
    const doc = await openPdfByParts("tallyleaf-asset://localhost/big.pdf", new AbortController().signal);
    try {
      expect(doc.numPages).toBe(2);
      expect(await pageText(doc, 2)).toBe("Second page");
      expect(route.served()).toBeLessThan(file.length / 10);
      // A part cut short by the cap is asked for again from where it ended.
      const starts = route.asked.map((r) => Number(/=(\d+)-/.exec(r)![1]));
      expect(starts.some((at, i) => i > 0 && at === starts[i - 1] + (40 << 10))).toBe(true);
    } finally {
      await doc.loadingTask.destroy();
    }
  });

  it.each([
    ["a refused file", { status: 404 }, /could not be read \(404\)/],
    ["a file cut short after its first part", { shrinkTo: 100 << 10 }, /could not be read in parts \(416\)/],
  ])("fails clearly on %s", async (_what, how, message) => {
    serve(new Uint8Array(tinyPdf(["Only page"], 1 << 20)), how);
    await expect(openPdfByParts("tallyleaf-asset://localhost/big.pdf", new AbortController().signal)).rejects.toThrow(message);
  });
});
