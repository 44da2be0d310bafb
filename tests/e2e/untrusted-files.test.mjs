// Hostile files opened in the real window's viewer cannot reach the page.
// The workbook reader is frozen with a published prototype-pollution
// advisory: a comment anchored at "__proto__" writes onto Object.prototype
// when parsed in the same realm. The viewer parses in a throw-away worker.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { e2e, REPO } from "./lib/app.mjs";

const VERSION = readFileSync(join(REPO, "CMakeLists.txt"), "utf8").match(/project\(tallyleaf VERSION ([\d.]+)/)[1];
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
