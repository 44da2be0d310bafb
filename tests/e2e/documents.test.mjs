// The Documents tab in the real window: creating, renaming and trashing,
// files dropped from another program, the viewer for each kind of file,
// editing text, and changes made from outside.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { e2e, REPO, SCREENSHOTS, userEnv, VERSION } from "./lib/app.mjs";
import { makePdf, officePdf, padPdf, readPdf } from "./lib/pdf.mjs";
import { desktopSession, xtool } from "./lib/session.mjs";
import { ELEMENT_KEY } from "./lib/webdriver.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: VERSION, terminalEnabled: true, aiChoice: "claude" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function openTab(app, id) {
  await app.click(`[data-tour=tab-${id}]`);
  await app.waitFor(`[data-page=${id}].is-active`, { visible: true });
  await app.waitUntil((id) => document.querySelector(`[data-page=${id}]`).getAnimations().every((a) => a.playState === "finished"), id);
}

// A screenshot once animations are over and the current state is painted.
async function shot(app, name) {
  await app.waitUntil(() => document.getAnimations().every((a) => a.playState === "finished"));
  await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await app.screenshot(join(SCREENSHOTS, `documents-${name}.png`));
}

const tileNames = (app, kind) =>
  app.exec((k) => [...document.querySelectorAll(`[data-page=documents] .docs-${k} .docs-name`)].map((e) => e.textContent), kind);

async function tilesAre(app, kind, want) {
  await app.waitUntil(
    (k, w) => JSON.stringify([...document.querySelectorAll(`[data-page=documents] .docs-${k} .docs-name`)].map((e) => e.textContent)) === w,
    kind,
    JSON.stringify(want),
  );
}

const tile = (kind, name) => `[data-page=documents] .docs-${kind}[data-path="${name}"]`;

async function toastIs(app, text) {
  await app.waitUntil((t) => document.querySelector("[data-page=documents] .toast__text")?.textContent === t, text);
}

async function chooseNew(app, label) {
  await app.click("[data-page=documents] [data-tour=doc-actions] button");
  await app.waitFor(".menu [role=menuitem]", { visible: true });
  await app.exec((label) => [...document.querySelectorAll(".menu [role=menuitem]")].find((b) => b.textContent === label).click(), label);
}

async function prompt(app, name) {
  await app.waitFor(".docs-prompt input", { visible: true });
  await app.exec((v) => {
    const el = document.querySelector(".docs-prompt input");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }, name);
  await app.exec(() => [...document.querySelectorAll(".docs-prompt .dialog__footer button")].at(-1).click());
}

async function contextMenu(app, selector, item) {
  await app.exec((sel) => {
    const el = document.querySelector(sel);
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 20, clientY: r.top + 20 }));
  }, selector);
  await app.waitFor(".menu [role=menuitem]", { visible: true });
  await app.exec((label) => [...document.querySelectorAll(".menu [role=menuitem]")].find((b) => b.textContent === label).click(), item);
}

async function backToGrid(app) {
  await app.click("[data-page=documents] [aria-label='Back to grid']");
  await app.waitFor("[data-page=documents] [data-tour=doc-grid]");
}

e2e("folders, notes and documents are made, renamed and trashed", { config: DONE, workspace: { "keep.txt": "x" } }, async (app) => {
  await openTab(app, "documents");
  await tilesAre(app, "file", ["keep.txt"]);

  await chooseNew(app, "New folder");
  await prompt(app, "MTH 113");
  await app.waitFor(tile("folder", "MTH 113"));
  assert.equal(await app.text(`${tile("folder", "MTH 113")} .docs-counts`), "empty");
  assert.equal(await app.exec((s) => document.querySelector(s + " .docs-plate").dataset.icon, tile("folder", "MTH 113")), "sigma");

  await app.click(tile("folder", "MTH 113"));
  await app.waitFor("[data-page=documents] .docs-empty");
  await chooseNew(app, "Markdown file");
  // A new note opens ready for typing and saves itself.
  await app.waitFor("[data-page=documents] .docs-viewer[data-view=markdown] textarea.docs-textarea");
  await app.waitUntil(() => document.activeElement?.matches("textarea.docs-textarea"));
  assert.equal(readFileSync(join(app.workspace, "MTH 113", "Notes.md"), "utf8"), "# Untitled\n\n");
  await app.type("[data-page=documents] textarea.docs-textarea", "Cell walls");
  const notes = join(app.workspace, "MTH 113", "Notes.md");
  for (let i = 0; i < 50 && !readFileSync(notes, "utf8").includes("Cell walls"); i++) await new Promise((r) => setTimeout(r, 200));
  assert.match(readFileSync(notes, "utf8"), /Cell walls/);
  await backToGrid(app);
  for (const name of ["Document.tldoc", "Document 2.tldoc", "Document 3.tldoc"]) {
    await chooseNew(app, "Document");
    await app.waitFor("[data-page=documents] [data-testid=document-editor] .doc-prose");
    assert.equal(await app.text("[data-page=documents] .ed-name"), name);
    await app.click("[data-page=documents] .ed-back");
    await app.waitFor("[data-page=documents] [data-tour=doc-grid]");
  }
  await tilesAre(app, "file", ["Document 2.tldoc", "Document 3.tldoc", "Document.tldoc", "Notes.md"].sort());
  const doc = JSON.parse(readFileSync(join(app.workspace, "MTH 113", "Document 2.tldoc"), "utf8"));
  assert.deepEqual(Object.keys(doc), ["kind", "v", "doc"]);
  await shot(app, "grid-folder");

  await contextMenu(app, tile("file", "MTH 113/Document 3.tldoc"), "Rename");
  await prompt(app, "Essay.tldoc");
  await app.waitFor(tile("file", "MTH 113/Essay.tldoc"));

  await contextMenu(app, tile("file", "MTH 113/Essay.tldoc"), "Move to Trash");
  await toastIs(app, "Moved “Essay.tldoc” to the Trash");
  assert.equal(existsSync(join(app.workspace, "MTH 113", "Essay.tldoc")), false);
  const trash = join(app.home, ".local/share/Trash");
  assert.deepEqual(readdirSync(join(trash, "files")), ["Essay.tldoc"]);
  assert.match(readFileSync(join(trash, "info", "Essay.tldoc.trashinfo"), "utf8"), /Path=.*MTH%20113\/Essay\.tldoc/);

  // A bad name gets the core's error and changes nothing.
  await chooseNew(app, "Text file…");
  await prompt(app, "../escape");
  // The toast of the trash above may still show: wait for the core's own words.
  await toastIs(app, "invalid name");
  assert.equal(existsSync(join(app.workspace, "escape.txt")), false);

  // Home shows the overview of everything.
  await app.click("[data-page=documents] .docs-crumb");
  await app.waitFor(tile("folder", "MTH 113"));
  assert.equal(await app.text(`${tile("folder", "MTH 113")} .docs-counts`), "3 files");
  assert.equal(await app.exec(() => [...document.querySelectorAll("[data-page=documents] .pl-tile")].find((c) => c.querySelector(".card__title").textContent === "Total items").querySelector(".pl-stat").textContent), "5");
  await shot(app, "grid-home");
});

// Builds the drag source once per run.
let dragSource = null;
function dragSourceBinary() {
  if (dragSource) return dragSource;
  const dir = join(tmpdir(), `tallyleaf-drag-${process.pid}`);
  mkdirSync(dir, { recursive: true });
  const out = join(dir, "drag_source");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], { encoding: "utf8" }).trim().split(/\s+/);
  execFileSync("cc", ["-O1", "-o", out, join(REPO, "tests/e2e/support/drag_source.c"), ...flags]);
  return (dragSource = out);
}

async function geometry(win) {
  const out = await xtool("xdotool", ["getwindowgeometry", "--shell", win]);
  return Object.fromEntries(out.split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]));
}

async function visibleWindow(name) {
  for (let i = 0; i < 100; i++) {
    const ids = (await xtool("xdotool", ["search", "--onlyvisible", "--name", `^${name}$`]).catch(() => "")).split("\n").filter(Boolean);
    if (ids.length) return ids[0];
    await sleep(100);
  }
  throw new Error(`no window ${name}`);
}

// Presses on the drag source, moves across to the middle of the program's
// window and, after `whileOver` has looked at the page, lets go.
async function dragOnto(app, files, whileOver = async () => {}) {
  const { env } = await desktopSession();
  const source = spawn(dragSourceBinary(), files.map((f) => (f.includes("://") ? f : pathToFileURL(f).href)), {
    env: { ...process.env, ...env },
    stdio: "ignore",
  });
  try {
    const from = await geometry(await visibleWindow("tallyleaf-drag-source"));
    const to = await geometry(await visibleWindow("Tallyleaf"));
    const sx = from.X + Math.round(from.WIDTH / 2);
    const sy = from.Y + Math.round(from.HEIGHT / 2);
    const tx = to.X + Math.round(to.WIDTH / 2);
    const ty = to.Y + Math.round(to.HEIGHT / 2);
    await xtool("xdotool", ["mousemove", "--sync", String(sx), String(sy)]);
    await sleep(200);
    await xtool("xdotool", ["mousedown", "1"]);
    for (let i = 1; i <= 12; i++) {
      await xtool("xdotool", ["mousemove", String(Math.round(sx + ((tx - sx) * i) / 12)), String(Math.round(sy + ((ty - sy) * i) / 12))]);
      await sleep(60);
    }
    await xtool("xdotool", ["mousemove", String(tx + 5), String(ty + 5)]);
    await sleep(300);
    await whileOver();
    await xtool("xdotool", ["mouseup", "1"]);
  } finally {
    await sleep(300);
    source.kill();
  }
}

e2e("files dropped on the window while the Calendar shows land in the current folder", { config: DONE, workspace: { "Bio/readme.md": "# Bio" } }, async (app) => {
  const outside = join(app.home, "Downloads");
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(outside, "lab notes.txt"), "pH 7");
  writeFileSync(join(outside, "page.html"), "<h1>Not a page of ours</h1><script>document.title='ran'</script>");

  await openTab(app, "documents");
  await app.click(tile("folder", "Bio"));
  await app.waitFor(tile("file", "Bio/readme.md"));
  await openTab(app, "calendar");

  await dragOnto(app, [join(outside, "lab notes.txt"), join(outside, "page.html")], async () => {
    await app.waitUntil(() => document.querySelector("[data-page=documents] .docs-page.is-dragging .docs-drop"));
    assert.equal(await app.exec(() => document.querySelector(".docs-drop").textContent), "Drop to add to Bio");
  });
  await toastIs(app, "Added 2 items");
  assert.equal(await app.exec(() => location.href.startsWith("tallyleaf://localhost/")), true);
  assert.equal(await app.exec(() => document.querySelector("[data-page=calendar]").classList.contains("is-active")), true);
  assert.equal(await app.exists("[data-page=documents] .docs-drop"), false);
  assert.deepEqual(readdirSync(join(app.workspace, "Bio")).sort(), ["lab notes.txt", "page.html", "readme.md"]);

  // A link and a file that is gone are reported; what exists is still added.
  writeFileSync(join(outside, "c.csv"), "a,b");
  await dragOnto(app, [join(outside, "c.csv"), join(outside, "gone.pdf"), "https://example.org/x"]);
  await app.waitUntil(() => /^Added 1 item\. Couldn't add/.test(document.querySelector("[data-page=documents] .toast__text")?.textContent ?? ""));
  assert.equal(existsSync(join(app.workspace, "Bio", "c.csv")), true);

  // The dropped page opens as a page that ran no script.
  await openTab(app, "documents");
  await app.click(tile("file", "Bio/page.html"));
  await app.waitFor("[data-page=documents] .docs-viewer[data-view=page] iframe[sandbox='']");
  await shot(app, "viewer-html");
});

const uiRequire = createRequire(join(REPO, "ui/package.json"));

// A Word file with a heading and a paragraph.
async function wordFile(body = "The enzyme works best at 37 degrees &lt;script&gt;.") {
  const JSZip = uiRequire("jszip");
  const zip = new JSZip();
  const ns = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"';
  zip.file(
    "[Content_Types].xml",
    '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file("_rels/.rels", `<?xml version="1.0"?><Relationships ${ns}><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>`);
  zip.file("word/_rels/document.xml.rels", `<?xml version="1.0"?><Relationships ${ns}></Relationships>`);
  const p = (style, text) => `<w:p><w:pPr><w:pStyle w:val="${style}"/></w:pPr><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;
  zip.file(
    "word/document.xml",
    `<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${p("Heading1", "Lab report")}${p("Normal", body)}</w:body></w:document>`,
  );
  return zip.generateAsync({ type: "nodebuffer", compression: "DEFLATE" });
}

function workbook() {
  const XLSX = uiRequire("xlsx");
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([["Week", "Hours"], [1, 4], [2, 6]]), "Hours");
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([["Grade"], ["<b>A</b>"]]), "Grades");
  return XLSX.write(wb, { type: "buffer", bookType: "xlsx" });
}

// A 3 × 2 PNG, red.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEklEQVR4nGP4z8DAwMDAxMDAAAAbPwMBs+vjCgAAAABJRU5ErkJggg==",
  "base64",
);

// Dark pixels on the canvas of a PDF's first page, as drawn by the app.
const firstPageInk = (app) =>
  app.exec(() => {
    const c = document.querySelector('.docs-pdf-page[data-page="1"] canvas');
    const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let dark = 0;
    for (let i = 0; i < px.length; i += 4) if (px[i] < 80 && px[i + 3] > 200) dark++;
    return dark;
  });

async function openFile(app, rel, view) {
  await app.click(tile("file", rel));
  await app.waitFor(`[data-page=documents] .docs-viewer[data-view=${view}]`);
}

e2e("the viewer shows each kind of file, and text is edited and saved", { config: DONE, workspace: { "Class/readme.txt": "x" } }, async (app) => {
  const dir = join(app.workspace, "Class");
  writeFileSync(join(dir, "slides.pdf"), makePdf(["Week one", "Week two"]));
  writeFileSync(join(dir, "lecture.pdf"), makePdf(Array.from({ length: 12 }, (_, i) => `Week ${i + 1}`), { padding: 12 << 20 }));
  writeFileSync(join(dir, "dot.png"), PNG);
  writeFileSync(join(dir, "grades.csv"), 'name,note\n"Smith, Ann","said ""hi"""\n');
  writeFileSync(join(dir, "plan.md"), "# Plan\n\n- read *chapter 4*\n\n<img src=x onerror=alert(1)>");
  writeFileSync(join(dir, "fit.py"), "def f(x):\n    return x * 2\n");
  writeFileSync(join(dir, "report.docx"), await wordFile());
  writeFileSync(join(dir, "hours.xlsx"), workbook());

  await openTab(app, "documents");
  await app.click(tile("folder", "Class"));
  await app.waitFor(tile("file", "Class/report.docx"));
  await shot(app, "grid-types");

  await openFile(app, "Class/slides.pdf", "page");
  assert.equal(await app.exec(() => document.querySelector(".docs-viewer iframe").hasAttribute("sandbox")), false);
  // The web view's own PDF display draws inside the frame, out of the page's sight.
  await sleep(4000);
  await shot(app, "viewer-pdf");
  await backToGrid(app);

  // A big PDF opens as pages the app draws from the parts they need.
  await openFile(app, "Class/lecture.pdf", "page");
  await app.waitFor('.docs-viewer .docs-pdf-page[data-page="1"][data-drawn] canvas', { timeout: 30000 });
  assert.deepEqual(
    await app.exec(() => [...document.querySelectorAll(".docs-pdf-page")].map((p) => p.getAttribute("aria-label"))),
    Array.from({ length: 12 }, (_, i) => `Page ${i + 1} of 12`),
  );
  const inked = await firstPageInk(app);
  assert.ok(inked > 500, `page 1 has its text drawn (${inked} dark pixels)`);
  await shot(app, "viewer-pdf-pages");
  // At the end, the last page is drawn and the first one's canvas let go.
  await app.exec(() => {
    const s = document.querySelector(".docs-pdf-pages");
    s.scrollTop = s.scrollHeight;
  });
  await app.waitFor('.docs-pdf-page[data-page="12"][data-drawn] canvas', { timeout: 30000 });
  await app.waitUntil(() => !document.querySelector('.docs-pdf-page[data-page="1"] canvas'));
  await app.click('.docs-viewer button[aria-pressed="false"]');
  await app.waitFor(".docs-viewer iframe.docs-frame");
  await backToGrid(app);

  await openFile(app, "Class/dot.png", "image");
  await app.waitUntil(() => document.querySelector(".docs-image").naturalWidth === 3);
  await backToGrid(app);

  await openFile(app, "Class/grades.csv", "table");
  await app.waitFor(".docs-viewer table");
  assert.deepEqual(
    await app.exec(() => [...document.querySelectorAll(".docs-viewer tr")].map((r) => [...r.children].map((c) => c.textContent))),
    [["name", "note"], ["Smith, Ann", 'said "hi"']],
  );
  await backToGrid(app);

  await openFile(app, "Class/plan.md", "markdown");
  await app.waitFor(".docs-viewer .docs-markdown em");
  assert.equal(await app.exec(() => document.querySelector(".docs-markdown").innerHTML.includes("onerror")), false);
  await shot(app, "viewer-markdown");
  await app.exec(() => [...document.querySelectorAll(".docs-switch button")].find((b) => b.textContent === "Raw").click());
  await app.waitFor(".docs-viewer .docs-raw");
  assert.match(await app.exec(() => document.querySelector(".docs-raw").textContent), /^# Plan\n/);
  await backToGrid(app);

  await openFile(app, "Class/fit.py", "code");
  await app.waitFor(".docs-viewer .hljs-keyword");
  assert.equal(await app.exec(() => document.querySelector(".docs-gutter").textContent), "1\n2\n3\n");
  await shot(app, "viewer-code");
  await backToGrid(app);

  await openFile(app, "Class/report.docx", "word");
  await app.waitFor(".docs-viewer .docs-doc h1");
  assert.equal(await app.exec(() => document.querySelector(".docs-doc h1").textContent), "Lab report");
  assert.equal(await app.exec(() => document.querySelector(".docs-doc p").textContent), "The enzyme works best at 37 degrees <script>.");
  await shot(app, "viewer-word");
  await backToGrid(app);

  await openFile(app, "Class/hours.xlsx", "spreadsheet");
  await app.waitFor(".docs-viewer .docs-table-wrap table");
  assert.deepEqual(await app.exec(() => [...document.querySelectorAll(".docs-sheet-tabs button")].map((b) => b.textContent)), ["Hours", "Grades"]);
  assert.equal(await app.exec(() => document.querySelectorAll(".docs-table-wrap tr").length), 3);
  await shot(app, "viewer-sheet");
  await app.exec(() => document.querySelectorAll(".docs-sheet-tabs button")[1].click());
  await app.waitUntil(() => document.querySelector(".docs-table-wrap td")?.textContent === "Grade");
  assert.equal(await app.exec(() => document.querySelector(".docs-table-wrap b")), null);
  await backToGrid(app);

  // Edit and save a text file with Ctrl+S.
  await openFile(app, "Class/readme.txt", "code");
  await app.exec(() => [...document.querySelectorAll(".docs-bar button")].find((b) => b.textContent === "Edit").click());
  await app.waitFor(".docs-textarea");
  await app.type(".docs-textarea", " and more");
  await app.driver.cmd("POST", "/actions", {
    actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "s" }, { type: "keyUp", value: "s" }, { type: "keyUp", value: "\uE009" }] }],
  });
  await app.waitFor(".docs-saved");
  assert.equal(readFileSync(join(dir, "readme.txt"), "utf8"), "x and more");

  // A failed save keeps the typing on screen and the error above it.
  await app.exec(() => [...document.querySelectorAll(".docs-bar button")].find((b) => b.textContent === "Edit").click());
  await app.waitFor(".docs-textarea");
  await app.type(".docs-textarea", "!");
  rmSync(join(dir, "readme.txt"));
  mkdirSync(join(dir, "readme.txt"));
  await app.exec(() => [...document.querySelectorAll(".docs-bar button")].find((b) => b.textContent === "Save").click());
  await app.waitFor(".docs-save-error");
  assert.equal(await app.exec(() => document.querySelector(".docs-textarea").value), "x and more!");
  await shot(app, "viewer-save-failed");
});

const tourTitle = (app) => app.exec(() => document.querySelector(".driver-popover-title")?.textContent ?? null);
async function tourTo(app, title) {
  const deadline = Date.now() + 30000;
  while ((await tourTitle(app)) !== title) {
    assert.ok(Date.now() < deadline, `the tour never reached "${title}"`);
    const before = await tourTitle(app);
    await app.exec(() => document.querySelector(".driver-popover-next-btn")?.click());
    await app.waitUntil({ timeout: 3000 }, (b) => document.querySelector(".driver-popover-title")?.textContent !== b, before).catch(() => {});
  }
}

// What the tour lights up: its anchor, and whether it is on screen.
const highlighted = (app) =>
  app.exec(() => {
    const el = document.querySelector(".driver-active-element");
    const r = el?.getBoundingClientRect();
    return el ? { tour: el.dataset.tour, onScreen: r.width > 0 && r.height > 0 && r.top >= 0 && r.bottom <= innerHeight + 1 } : null;
  });

// A few kilobytes of Word file holding one word of two million letters used
// to hold the page's layout for over a minute.
e2e("a tiny Word file holding one enormous word is offered to open externally", { config: DONE, workspace: { "Class/readme.txt": "x" } }, async (app) => {
  const bytes = await wordFile("x".repeat(2_000_000));
  assert.ok(bytes.length < 20_000, `${bytes.length} bytes`);
  writeFileSync(join(app.workspace, "Class/one-word.docx"), bytes);
  await openTab(app, "documents");
  await app.click(tile("folder", "Class"));
  await app.click(tile("file", "Class/one-word.docx"));
  await app.waitFor("[data-page=documents] .docs-viewer[data-view=too-large]", { timeout: 30000 });
  assert.equal(await app.exec(() => document.querySelector(".docs-viewer .docs-note p").textContent), "This file is too large to preview.");
  assert.equal(await app.exec(() => document.querySelectorAll(".docs-viewer .docs-doc").length), 0);
  await shot(app, "viewer-too-large");
});

e2e("the view follows a folder renamed outside, and the tour points at the real New button and grid", { config: DONE, workspace: { "Year 1/Bio/cell.md": "# Cell" } }, async (app) => {
  await openTab(app, "documents");
  await app.click(tile("folder", "Year 1"));
  await app.click(tile("folder", "Year 1/Bio"));
  await app.waitFor(tile("file", "Year 1/Bio/cell.md"));
  renameSync(join(app.workspace, "Year 1", "Bio"), join(app.workspace, "Year 1", "Biology"));
  await app.waitFor(tile("folder", "Year 1/Biology"));
  assert.deepEqual(await app.exec(() => [...document.querySelectorAll(".docs-crumb")].map((c) => c.textContent)), ["Home", "Year 1"]);

  await app.click("[data-tour=help]");
  await tourTo(app, "Add files & folders");
  await app.waitUntil(() => document.querySelector(".driver-active-element")?.dataset.tour === "doc-actions");
  assert.deepEqual(await highlighted(app), { tour: "doc-actions", onScreen: true });
  await sleep(600);
  await app.screenshot(join(SCREENSHOTS, "documents-tour-actions.png"));
  await tourTo(app, "One viewer for everything");
  await app.waitUntil(() => document.querySelector(".driver-active-element")?.dataset.tour === "doc-grid");
  assert.equal((await highlighted(app)).tour, "doc-grid");
});

e2e("a tile added from outside fades in, then stops being an animation", { config: DONE, workspace: { "Notes/a.md": "#", "Notes/c.md": "#" } }, async (app) => {
  let gpu = false;
  try {
    gpu = readdirSync("/dev/dri").some((n) => n.startsWith("renderD"));
  } catch {
    // no /dev/dri at all: no GPU
  }
  await openTab(app, "documents");
  await app.click(tile("folder", "Notes"));
  await app.waitFor(tile("file", "Notes/c.md"));
  assert.equal(await app.exec(() => window.__TALLYLEAF__.gpu), gpu);
  // The tiles shown first finish their fade and lose the animation.
  await app.waitUntil(() => [...document.querySelectorAll(".docs-file")].every((t) => t.hasAttribute("data-faded")));

  const shown = app.execAsync(
    () =>
      new Promise((resolve) => {
        const grid = document.querySelector("[data-page=documents] .docs-files");
        const seen = new MutationObserver(() => {
          const t = grid.querySelector('[data-path="Notes/b.md"]');
          if (!t) return;
          seen.disconnect();
          resolve(getComputedStyle(t).animationName);
        });
        seen.observe(grid, { childList: true });
      }),
  );
  writeFileSync(join(app.workspace, "Notes", "b.md"), "#");
  // Without a GPU the fade repaints only the tile instead of compositing it.
  assert.equal(await shown, gpu ? "docs-tile-in" : "docs-tile-in-flat");
  await app.waitUntil(() => document.querySelector('[data-path="Notes/b.md"]').hasAttribute("data-faded"));
  assert.deepEqual(
    await app.exec(() => [...document.querySelectorAll(".docs-file")].map((t) => [t.dataset.path, getComputedStyle(t).animationName])),
    [["Notes/a.md", "none"], ["Notes/b.md", "none"], ["Notes/c.md", "none"]],
  );
});

e2e("a folder of 2,000 files draws the rows in view and follows the scroll", { config: DONE, workspace: true }, async (app) => {
  const big = join(app.workspace, "Scans");
  mkdirSync(big);
  for (let i = 0; i < 2000; i++) writeFileSync(join(big, `scan ${String(i).padStart(4, "0")}.pdf`), "x");
  await openTab(app, "documents");
  await app.click(tile("folder", "Scans"));
  await app.waitFor(tile("file", "Scans/scan 0000.pdf"));
  const drawn = () => app.exec(() => [...document.querySelectorAll("[data-page=documents] .docs-file")].map((t) => t.dataset.path));
  assert.ok((await drawn()).length < 200, "only the rows in view and a margin are drawn");

  // At the end: the last file sits where the whole grid would put it, and
  // the scrolled-in tiles show at once, without the opening fade.
  await app.exec(() => {
    const s = document.querySelector("[data-page=documents] .docs-scroll");
    s.scrollTop = s.scrollHeight;
  });
  await app.waitFor(tile("file", "Scans/scan 1999.pdf"));
  const end = await app.exec(() => {
    const tiles = [...document.querySelectorAll("[data-page=documents] .docs-file")];
    const grid = document.querySelector("[data-page=documents] .docs-files").getBoundingClientRect();
    const last = tiles.at(-1).getBoundingClientRect();
    const first = tiles[0].getBoundingClientRect();
    const columns = tiles.filter((t) => t.getBoundingClientRect().top === first.top).length;
    const pitch = tiles[columns].getBoundingClientRect().top - first.top;
    return { gridBottom: grid.bottom, lastBottom: last.bottom, rows: Math.round((last.top - grid.top) / pitch) + 1, columns, settled: tiles.every((t) => t.hasAttribute("data-faded")) };
  });
  assert.equal(end.rows, Math.ceil(2000 / end.columns));
  assert.ok(Math.abs(end.gridBottom - end.lastBottom) < 1, `the grid ends with its last row (${end.gridBottom} / ${end.lastBottom})`);
  assert.equal(end.settled, true);
  await shot(app, "grid-scrolled-end");

  await app.click(tile("file", "Scans/scan 1999.pdf"));
  await app.waitFor("[data-page=documents] .docs-viewer");
});

e2e("a big PDF written by an office suite opens as pages drawn with its own fonts", { config: DONE, workspace: true }, async (app) => {
  const words = "Lecture 7: Enzymes. Ärger, café, naïve";
  const pdf = padPdf(await officePdf(`${words}\n`), 12 << 20);
  const file = join(app.workspace, "Lecture 7.pdf");
  writeFileSync(file, pdf);
  // The padding leaves the file as readable as it was.
  assert.equal((await readPdf(file)).pages[0].text, words);
  await openTab(app, "documents");
  await app.click(tile("file", "Lecture 7.pdf"));
  await app.waitFor('.docs-viewer .docs-pdf-page[data-page="1"][data-drawn] canvas', { timeout: 30000 });
  const dark = await firstPageInk(app);
  assert.ok(dark > 500, `the text is drawn (${dark} dark pixels)`);
  // Its text lies over the drawing, to select and copy.
  await app.waitFor('.docs-pdf-page[data-page="1"] .textLayer span');
  const text = await app.exec(() => {
    const slot = document.querySelector('.docs-pdf-page[data-page="1"]');
    const box = slot.getBoundingClientRect();
    // Where the drawing's ink starts, as shares of the page.
    const c = slot.querySelector("canvas");
    const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let inkX = c.width, inkY = c.height;
    for (let y = 0; y < c.height; y++)
      for (let x = 0; x < c.width; x++)
        if (px[(y * c.width + x) * 4] < 80) {
          inkX = Math.min(inkX, x);
          inkY = Math.min(inkY, y);
        }
    const first = slot.querySelector(".textLayer span").getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(slot.querySelector(".textLayer"));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return {
      selected: getSelection().toString(),
      dx: (first.left - box.left) / box.width - inkX / c.width,
      ink: inkY / c.height,
      top: (first.top - box.top) / box.height,
      bottom: (first.bottom - box.top) / box.height,
    };
  });
  assert.match(text.selected, /Lecture 7: Enzymes\. Ärger, café, naïve/);
  // The first line's text starts where its ink does (an accent may rise a
  // little above the line's box).
  assert.ok(Math.abs(text.dx) < 0.01 && text.top - 0.01 <= text.ink && text.ink <= text.bottom, JSON.stringify(text));
  await shot(app, "viewer-pdf-office");
});

// "Move to Trash" on this desktop ("Recycle Bin" on Windows).
e2e("the context menu's move to the trash turns red when pointed at, and only then", { config: DONE, workspace: { "keep.txt": "x" } }, async (app) => {
  await openTab(app, "documents");
  await app.waitFor(tile("file", "keep.txt"), { visible: true });
  await app.exec((sel) => {
    const el = document.querySelector(sel);
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 20, clientY: r.top + 20 }));
  }, tile("file", "keep.txt"));
  await app.waitFor(".menu [role=menuitem]", { visible: true });
  const colours = () =>
    app.exec(() => {
      const item = [...document.querySelectorAll(".menu [role=menuitem]")].find((b) => b.textContent === "Move to Trash");
      item.dataset.e2e = "trash";
      // The page's red, as the style sheet resolves it.
      const probe = document.createElement("span");
      probe.style.color = "var(--red)";
      document.body.append(probe);
      const red = getComputedStyle(probe).color;
      probe.remove();
      return { item: getComputedStyle(item).color, red, focused: document.activeElement === item };
    });
  const resting = await colours();
  assert.equal(resting.focused, false);
  assert.notEqual(resting.item, resting.red, "red before it is pointed at");
  // The pointer moved onto it, as a mouse does.
  const id = await app.waitFor('[data-e2e="trash"]', { visible: true });
  await app.driver.cmd("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", origin: { [ELEMENT_KEY]: id }, x: 0, y: 0 }] }],
  });
  await app.waitUntil(() => {
    const item = document.querySelector('[data-e2e="trash"]');
    return item.matches(":hover");
  });
  const pointed = await colours();
  assert.equal(pointed.item, pointed.red);
  await shot(app, "trash-pointed");
});
