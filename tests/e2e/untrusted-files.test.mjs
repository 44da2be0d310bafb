// Hostile files opened in the real window's viewer cannot reach the page.
// The workbook reader is frozen with two published advisories: a comment
// anchored at "__proto__" writes onto Object.prototype when parsed in the
// same realm, and crafted markup makes its regular expressions backtrack
// for hours. The viewer parses in a throw-away worker with a time limit.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { Worker } from "node:worker_threads";
import { e2e, REPO, VERSION } from "./lib/app.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const uiRequire = createRequire(join(REPO, "ui/package.json"));

// A real workbook with one sheet whose comment names the cell "__proto__".
export async function pollutingWorkbook() {
  const XLSX = uiRequire("xlsx");
  const JSZip = uiRequire("jszip");
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([["Week", "Hours"], [1, 4]]), "Hours");
  const zip = await JSZip.loadAsync(XLSX.write(wb, { type: "buffer", bookType: "xlsx" }));
  zip.file(
    "xl/comments1.xml",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>x</author></authors><commentList><comment ref="__proto__" authorId="0"><text><t>polluted</t></text></comment></commentList></comments>',
  );
  zip.file(
    "xl/worksheets/_rels/sheet1.xml.rels",
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments1.xml"/></Relationships>',
  );
  const types = await zip.file("[Content_Types].xml").async("string");
  zip.file(
    "[Content_Types].xml",
    types.replace("</Types>", '<Override PartName="/xl/comments1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/></Types>'),
  );
  return zip.generateAsync({ type: "nodebuffer" });
}

e2e("a workbook that pollutes Object.prototype when parsed leaves the page's untouched", { config: DONE, workspace: { "Class/readme.txt": "x" } }, async (app) => {
  const file = await pollutingWorkbook();
  // The file does what it claims: parsed here, in this realm, it pollutes.
  const XLSX = uiRequire("xlsx");
  XLSX.read(file, { type: "buffer" });
  assert.notEqual({}.c, undefined);
  delete Object.prototype.c;

  writeFileSync(join(app.workspace, "Class", "evil.xlsx"), file);
  const before = await app.exec(() => Object.getOwnPropertyNames(Object.prototype).sort());
  await app.click("[data-tour=tab-documents]");
  await app.click('[data-page=documents] .docs-folder[data-path="Class"]');
  await app.click('[data-page=documents] .docs-file[data-path="Class/evil.xlsx"]');
  await app.waitFor("[data-page=documents] .docs-viewer .docs-table-wrap table", { timeout: 30_000 });
  assert.equal(await app.exec(() => document.querySelectorAll(".docs-table-wrap tr").length), 2);
  assert.deepEqual(await app.exec(() => Object.getOwnPropertyNames(Object.prototype).sort()), before);
  assert.equal(await app.exec(() => ({}).c === undefined && ({}).t === undefined), true);
});

// A real workbook whose first row tag carries one long word without "=":
// the reader's attribute expression retries it from every position, so the
// work grows with the square of its length. A few kilobytes on disk, hours
// of parsing.
export async function stallingWorkbook(run = 1_000_000) {
  const XLSX = uiRequire("xlsx");
  const JSZip = uiRequire("jszip");
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([["Week", "Hours"], [1, 4]]), "Hours");
  const zip = await JSZip.loadAsync(XLSX.write(wb, { type: "buffer", bookType: "xlsx" }));
  const sheet = await zip.file("xl/worksheets/sheet1.xml").async("string");
  assert.match(sheet, /<row /);
  zip.file("xl/worksheets/sheet1.xml", sheet.replace("<row ", `<row ${"a".repeat(run)} `));
  return zip.generateAsync({ type: "nodebuffer", compression: "DEFLATE" });
}

// The reader run on its own in a Node worker; resolves with "done" or
// "error" if it ever finishes.
function parseAside(bytes) {
  const worker = new Worker(
    `const { workerData, parentPort } = require("node:worker_threads");
     const XLSX = require(workerData.xlsx);
     try { XLSX.read(workerData.bytes, { type: "buffer" }); parentPort.postMessage("done"); }
     catch { parentPort.postMessage("error"); }`,
    { eval: true, workerData: { bytes, xlsx: uiRequire.resolve("xlsx") } },
  );
  const finished = new Promise((resolve) => worker.once("message", resolve));
  return { worker, finished };
}

e2e("a workbook made to stall the reader is stopped at the time limit while the page stays responsive", { config: DONE, workspace: { "Class/readme.txt": "notes" } }, async (app) => {
  const file = await stallingWorkbook();
  assert.ok(file.length < 16_384, `the crafted file stays small (${file.length} bytes)`);
  // The file does what it claims: the same reader, on its own, is still at
  // it when the window has given up on it.
  const aside = parseAside(file);
  let asideResult = null;
  aside.finished.then((r) => (asideResult = r));
  try {
    writeFileSync(join(app.workspace, "Class", "stall.xlsx"), file);
    const before = await app.exec(() => Object.getOwnPropertyNames(Object.prototype).sort());
    await app.click("[data-tour=tab-documents]");
    await app.click('[data-page=documents] .docs-folder[data-path="Class"]');
    await app.click('[data-page=documents] .docs-file[data-path="Class/stall.xlsx"]');
    // While the worker is busy, the page keeps running its own timers and
    // answering the driver.
    await app.exec(() => {
      window.__ticks = 0;
      window.__ticker = setInterval(() => window.__ticks++, 50);
    });
    await app.waitUntil({ timeout: 15_000 }, () => window.__ticks >= 20);
    assert.equal(await app.exists(".docs-viewer .docs-table-wrap table"), false);
    assert.equal(await app.exists(".docs-viewer .docs-error"), false, "still reading");

    await app.waitFor(".docs-viewer .docs-error", { timeout: 90_000 });
    assert.equal(await app.text(".docs-viewer .docs-error"), "Couldn't open this file: the spreadsheet took longer than 20 s to read");
    assert.equal(asideResult, null, "the reader on its own has not finished either");
    assert.deepEqual(await app.exec(() => Object.getOwnPropertyNames(Object.prototype).sort()), before);
    assert.equal(await app.exec(() => (clearInterval(window.__ticker), window.__ticks > 20)), true);

    // The viewer is free for the next file.
    await app.click("[data-page=documents] [aria-label='Back to grid']");
    await app.click('[data-page=documents] .docs-file[data-path="Class/readme.txt"]');
    await app.waitUntil(() => document.querySelector(".docs-viewer")?.textContent.includes("notes"));
  } finally {
    await aside.worker.terminate();
  }
});
