// The document editor in the real window: typing, formatting, saving and
// reopening; tables, pictures and the Word and web-page exports, read back
// by LibreOffice.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { test } from "node:test";
import { chooseInFileDialog, e2e, nativeWindow, ownHome, pressIn, SCREENSHOTS, withApp } from "./lib/app.mjs";
import { readPdf } from "./lib/pdf.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CONFIG = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1" };

const KEY = { shift: "\uE008", ctrl: "\uE009", alt: "\uE00A", home: "\uE011", end: "\uE010", enter: "\uE007", tab: "\uE004" };

// Keys as a user presses them: text is typed, [mod, key] is a chord.
async function keys(app, ...seq) {
  const actions = [];
  for (const item of seq) {
    if (typeof item === "string") {
      for (const ch of item) actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
    } else {
      for (const k of item) actions.push({ type: "keyDown", value: k });
      for (const k of [...item].reverse()) actions.push({ type: "keyUp", value: k });
    }
  }
  await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await app.driver.cmd("DELETE", "/actions");
}

// A native drop-down list is a popup WebDriver cannot reach: pick the
// entry as the list itself reports a choice.
async function chooseOption(app, label, value) {
  await app.exec(
    (label, value) => {
      const sel = document.querySelector(`select[aria-label="${label}"]`);
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(sel, value);
      sel.dispatchEvent(new Event("change", { bubbles: true }));
    },
    label,
    value,
  );
}

async function openDocumentsTab(app) {
  await app.click("[data-tour=tab-documents]");
  await app.waitFor("[data-page=documents].is-active [data-tour=doc-grid]", { visible: true });
}

const tile = (kind, path) => `[data-page=documents] .docs-${kind}[data-path="${path}"]`;

async function editorReady(app) {
  await app.waitFor(".doc-prose", { visible: true });
  await app.waitUntil(() => document.querySelector(".ed-status[data-status]")?.dataset.status === "saved");
}

// From the grid at the workspace's top: into the folder, then the file.
async function openDocument(app, rel) {
  const [folder] = rel.split("/");
  await app.click(tile("folder", folder));
  await app.click(tile("file", rel));
  await editorReady(app);
}

async function backToGrid(app) {
  await app.click('[data-testid=document-editor] button[aria-label="Back"]');
  await app.waitFor("[data-page=documents] [data-tour=doc-grid]", { visible: true });
}

const waitSaved = (app) =>
  app.waitUntil(() => {
    const s = document.querySelector(".ed-status[data-status]");
    return s?.dataset.status === "saved" && s.textContent === "Saved";
  });

const readJson = (app, rel) => JSON.parse(readFileSync(join(app.workspace, rel), "utf8"));

function find(node, pred, out = []) {
  if (pred(node)) out.push(node);
  for (const c of node.content ?? []) find(c, pred, out);
  return out;
}

e2e(
  "a document is typed, formatted, saved by itself and reopens the same; an unreadable one is kept",
  { config: CONFIG, workspace: { "Notes/Broken.tldoc": "draft notes, not JSON" } },
  async (app) => {
    await openDocumentsTab(app);
    await app.click(tile("folder", "Notes"));
    await app.click("[data-page=documents] [data-tour=doc-actions] button");
    await app.waitFor(".menu [role=menuitem]", { visible: true });
    await app.exec(() => [...document.querySelectorAll(".menu [role=menuitem]")].find((b) => b.textContent === "Document").click());
    await editorReady(app);
    assert.equal(await app.text(".ed-name"), "Document.tldoc");
    await app.click(".doc-prose");
    await keys(app, "Photosynthesis");
    await chooseOption(app, "Block type", "1");
    await keys(app, [KEY.end], [KEY.enter], "Light reactions matter", [KEY.shift, KEY.home]);
    await app.click('button[aria-label="Bold"]');
    await keys(app, [KEY.end], [KEY.enter]);
    // Bold carries on into the new line until it is turned off.
    assert.equal(await app.exec(() => document.querySelector('button[aria-label="Bold"]').getAttribute("aria-pressed")), "true");
    await app.click('button[aria-label="Bold"]');
    await keys(app, "Big red");
    await keys(app, [KEY.shift, KEY.home]);
    await chooseOption(app, "Size", "32px");
    await app.click('button[aria-label="#bc2016"]');
    await keys(app, [KEY.end], [KEY.enter]);
    await app.click('button[aria-label="Checklist"]');
    await keys(app, "Read chapter 4");
    await waitSaved(app);

    const { kind, v, doc } = readJson(app, "Notes/Document.tldoc");
    assert.deepEqual([kind, v], ["tallyleaf/doc", 1]);
    assert.deepEqual(find(doc, (n) => n.type === "heading")[0], {
      type: "heading",
      attrs: { textAlign: null, level: 1 },
      content: [{ type: "text", text: "Photosynthesis" }],
    });
    const text = (t) => find(doc, (n) => n.type === "text" && n.text === t)[0];
    assert.deepEqual(text("Light reactions matter").marks, [{ type: "bold" }]);
    assert.deepEqual(text("Big red").marks, [
      { type: "textStyle", attrs: { color: "#bc2016", fontFamily: null, fontSize: "32px" } },
    ]);
    const task = find(doc, (n) => n.type === "taskList")[0];
    assert.equal(find(task, (n) => n.type === "text")[0].text, "Read chapter 4");

    const before = await app.exec(() => document.querySelector(".doc-prose").innerHTML);
    await backToGrid(app);
    await app.click(tile("file", "Notes/Document.tldoc"));
    await editorReady(app);
    assert.equal(await app.exec(() => document.querySelector(".doc-prose").innerHTML), before);
    const span = await app.exec(() => {
      const s = [...document.querySelectorAll(".doc-prose span")].find((e) => e.textContent === "Big red");
      const cs = getComputedStyle(s);
      return [cs.fontSize, cs.color];
    });
    assert.deepEqual(span, ["32px", "rgb(188, 32, 22)"]);

    // A file that could not be read opens empty; the first save keeps it.
    await backToGrid(app);
    await app.click(tile("file", "Notes/Broken.tldoc"));
    await editorReady(app);
    assert.equal(await app.exec(() => document.querySelector(".doc-prose").textContent), "");
    await app.click(".doc-prose");
    await keys(app, "Fresh start");
    await waitSaved(app);
    assert.equal(readFileSync(join(app.workspace, "Notes/Broken.tldoc.unreadable"), "utf8"), "draft notes, not JSON");
    assert.equal(find(readJson(app, "Notes/Broken.tldoc").doc, (n) => n.type === "text")[0].text, "Fresh start");
    assert.match(await app.text("[data-testid=document-editor] .toast"), /kept as Broken\.tldoc\.unreadable/);
  },
);

// The first table's width and its columns' widths as LibreOffice lays out a
// Word file, and the page's text width, in inches.
async function libreOfficeTableLayout(file) {
  const out = mkdtempSync(join(tmpdir(), "lo-"));
  try {
    await run("soffice", [`-env:UserInstallation=file://${out}/profile`, "--headless", "--convert-to", "fodt", "--outdir", out, file], { timeout: 120000 });
    const flat = readFileSync(join(out, file.split("/").pop().replace(/\.[^.]+$/, ".fodt")), "utf8");
    const inches = (v) => {
      const m = /^([\d.]+)(in|cm|mm|pt)$/.exec(v);
      assert.ok(m, `a length LibreOffice wrote: ${v}`);
      return Number(m[1]) / { in: 1, cm: 2.54, mm: 25.4, pt: 72 }[m[2]];
    };
    const page = /<style:page-layout-properties [^>]*fo:page-width="([^"]+)"[^>]*fo:margin-left="([^"]+)" fo:margin-right="([^"]+)"/.exec(flat);
    assert.ok(page, "LibreOffice wrote the page's layout");
    const table = /<style:table-properties style:width="([^"]+)"/.exec(flat);
    assert.ok(table, "LibreOffice wrote the table's width");
    const columns = [...flat.matchAll(/<style:table-column-properties style:column-width="([^"]+)"/g)].map((m) => inches(m[1]));
    return { text: inches(page[1]) - inches(page[2]) - inches(page[3]), table: inches(table[1]), columns };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

async function libreOfficeText(file) {
  const out = mkdtempSync(join(tmpdir(), "lo-"));
  try {
    await run(
      "soffice",
      [`-env:UserInstallation=file://${out}/profile`, "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out, file],
      { timeout: 120000 },
    );
    const txt = join(out, file.split("/").pop().replace(/\.[^.]+$/, ".txt"));
    assert.ok(existsSync(txt), `LibreOffice wrote no text for ${file}`);
    return readFileSync(txt, "utf8");
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

const essay = {
  kind: "tallyleaf/doc",
  v: 1,
  doc: {
    type: "doc",
    content: [
      { type: "heading", attrs: { level: 1, textAlign: null }, content: [{ type: "text", text: "Cell biology" }] },
      { type: "paragraph", content: [{ type: "text", text: "Cells are the unit of life." }] },
      {
        type: "bulletList",
        content: [{ type: "listItem", content: [{ type: "paragraph", content: [{ type: "text", text: "Mitochondria" }] }] }],
      },
      { type: "paragraph" },
    ],
  },
};

e2e(
  "a table and a picture go in; Word and web-page exports carry them and LibreOffice reads them; the printout is a PDF",
  {
    config: CONFIG,
    workspace: { "Notes/Essay.tldoc": JSON.stringify(essay, null, 2) },
    // The desktop has a documents folder; "Print to File" still offers the document's own.
    home: { ".config/user-dirs.dirs": 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n', "Documents/.keep": "" },
    timeout: 300000,
  },
  async (app) => {
    const picture = join(app.home, "cell.png");
    await run("convert", ["-size", "64x48", "xc:#2f5fc4", picture]);
    await openDocumentsTab(app);
    await openDocument(app, "Notes/Essay.tldoc");
    await app.click(".doc-prose p:last-child");
    await keys(app, [KEY.ctrl, KEY.end]);
    await app.click('button[aria-label="Insert table"]');
    await app.waitFor('button[aria-label="Add row"]', { visible: true });
    await keys(app, "Organelle", [KEY.tab], "Role", [KEY.tab], "Size", [KEY.tab], "Nucleus", [KEY.tab], "Control");
    assert.deepEqual(
      await app.exec(() => [...document.querySelectorAll(".doc-prose table tr:first-child th")].map((c) => c.textContent)),
      ["Organelle", "Role", "Size"],
    );
    await app.click('button[aria-label="Image"]');
    await chooseInFileDialog("Insert image", picture);
    await app.waitFor(".doc-prose img", { visible: true });
    assert.equal(readFileSync(join(app.workspace, "Notes/cell.png")).length, readFileSync(picture).length);
    await app.waitUntil(() => document.querySelector(".doc-prose img").naturalWidth === 64);
    await waitSaved(app);

    for (const [entry, file] of [
      ["Word (.docx)", "Essay.docx"],
      ["Web page (.html)", "Essay.html"],
    ]) {
      await app.click(".doc-export");
      await app.exec((entry) => {
        const item = [...document.querySelectorAll("[role=menuitem]")].find((b) => b.textContent === entry);
        item.dataset.e2e = "entry";
      }, entry);
      await app.click('[data-e2e="entry"]');
      await app.waitUntil({ timeout: 60000 }, (file) => document.querySelector("[data-testid=document-editor] .toast")?.textContent.includes(`Exported ${file}`), file);
      assert.equal(await app.text("[data-testid=document-editor] .toast .toast__action"), "Open");
    }

    const docx = join(app.workspace, "Notes/Essay.docx");
    const html = join(app.workspace, "Notes/Essay.html");
    assert.ok(readFileSync(docx).includes(Buffer.from("word/media/")), "the picture is inside the Word file");
    assert.match(readFileSync(html, "utf8"), /<img src="data:image\/png;base64,/);
    const contents = ["Cell biology", "Cells are the unit of life.", "Mitochondria", "Organelle", "Role", "Size", "Nucleus", "Control"];
    for (const file of [docx, html]) {
      const text = await libreOfficeText(file);
      for (const want of contents) assert.ok(text.includes(want), `${file} as read by LibreOffice lacks ${want}:\n${text}`);
    }
    // The table spans the page's text width in three equal columns (a table
    // 0.8 in wide showed one letter a line).
    const layout = await libreOfficeTableLayout(docx);
    assert.ok(Math.abs(layout.table - layout.text) < 0.02, `table ${layout.table} in wide on a text width of ${layout.text} in`);
    // Equal columns share one column style.
    assert.ok(layout.columns.length > 0, "LibreOffice wrote the columns' widths");
    for (const c of layout.columns) assert.ok(Math.abs(c - layout.text / 3) < 0.02, `columns ${layout.columns} in`);

    // Print / PDF…: the printout in a window of its own, then the system's
    // print dialog over it; its one printer here is "Print to File".
    await app.click(".doc-export");
    await app.exec(() => {
      [...document.querySelectorAll("[role=menuitem]")].find((b) => b.textContent === "Print / PDF…").dataset.e2e = "print";
    });
    await app.click('[data-e2e="print"]');
    await nativeWindow("Print");
    const main = await app.driver.cmd("GET", "/window");
    const printView = (await app.driver.cmd("GET", "/window/handles")).find((h) => h !== main);
    assert.ok(printView, "the print view opened a window");
    await app.driver.cmd("POST", "/window", { handle: printView });
    try {
      assert.deepEqual(
        await app.exec(() => [document.title, getComputedStyle(document.body).maxWidth, document.querySelectorAll("table th").length, !!document.querySelector('img[src^="tallyleaf-asset:"]')]),
        ["Essay.tldoc", "816px", 3, true],
      );
      // The window stays on the printout.
      await app.exec(() => void (location.href = "https://example.com/"));
      await sleep(500);
      assert.deepEqual(await app.exec(() => [location.protocol, document.title]), ["tallyleaf:", "Essay.tldoc"]);
    } finally {
      await app.driver.cmd("POST", "/window", { handle: main });
    }
    await pressIn("Print", "Down");
    await sleep(300);
    await pressIn("Print", "Return");
    const pdf = join(app.workspace, "Notes/Essay.pdf");
    const deadline = Date.now() + 30000;
    let printed = null;
    while (!printed && Date.now() < deadline) {
      await sleep(300);
      printed = await readPdf(pdf).catch(() => null);
    }
    assert.ok(printed, "Print to File wrote Essay.pdf beside the document");
    assert.equal(existsSync(join(app.home, "Documents/Essay.pdf")), false);
    // The print window has done its job and closes.
    const gone = Date.now() + 15000;
    while ((await app.driver.cmd("GET", "/window/handles")).length > 1 && Date.now() < gone) await sleep(300);
    assert.deepEqual(await app.driver.cmd("GET", "/window/handles"), [main]);
    const printedText = printed.pages.map((p) => p.text).join(" ");
    for (const want of contents) assert.ok(printedText.includes(want), `the printout lacks ${want}: ${printedText}`);
    assert.ok(printed.pages.some((p) => p.pictures > 0), "the picture is printed");
  },
);

test("a picture still shows after the workspace folder is renamed; the document keeps its stored address", { timeout: 300000 }, async (t) => {
  const { home, env, configFile } = ownHome(t);
  const useWorkspace = (dir) => writeFileSync(configFile, JSON.stringify({ ...CONFIG, workspaceDir: dir }));
  mkdirSync(join(home, ".config/app.tallyleaf.desktop"), { recursive: true });
  const before = join(home, "Tallyleaf");
  mkdirSync(join(before, "Notes"), { recursive: true });
  writeFileSync(join(before, "Notes/Essay.tldoc"), JSON.stringify(essay));
  useWorkspace(before);
  const picture = join(home, "cell.png");
  await run("convert", ["-size", "64x48", "xc:#2f5fc4", picture]);

  let stored;
  await withApp("moved-workspace-first-launch", { env }, async (app) => {
    await openDocumentsTab(app);
    await openDocument(app, "Notes/Essay.tldoc");
    await app.click(".doc-prose p:last-child");
    await app.click('button[aria-label="Image"]');
    await chooseInFileDialog("Insert image", picture);
    await app.waitUntil(() => document.querySelector(".doc-prose img")?.naturalWidth === 64);
    await waitSaved(app);
    stored = find(JSON.parse(readFileSync(join(before, "Notes/Essay.tldoc"), "utf8")).doc, (n) => n.type === "image")[0].attrs.src;
    assert.match(stored, /\/Tallyleaf\/Notes\/cell\.png$/);
  });

  // The student renames the folder and points the program at it again.
  const after = join(home, "School Work");
  renameSync(before, after);
  useWorkspace(after);

  await withApp("moved-workspace-second-launch", { env }, async (app) => {
    await openDocumentsTab(app);
    await openDocument(app, "Notes/Essay.tldoc");
    await app.waitUntil(() => document.querySelector(".doc-prose img")?.naturalWidth === 64);
    const shown = await app.exec(() => {
      const img = document.querySelector(".doc-prose img");
      const r = img.getBoundingClientRect();
      return { src: img.getAttribute("src"), height: img.naturalHeight, x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width };
    });
    assert.match(shown.src, /\/School%20Work\/Notes\/cell\.png$/);
    assert.equal(shown.height, 48);
    assert.equal(shown.w, 64);
    mkdirSync(SCREENSHOTS, { recursive: true });
    // The window draws the picture's colour where the picture is (it paints
    // a moment after the picture is decoded).
    const shot = join(SCREENSHOTS, "moved-workspace-picture.png");
    let colour = "";
    for (const until = Date.now() + 15000; !/#2F5FC4/i.test(colour) && Date.now() < until; await sleep(250)) {
      await app.screenshot(shot);
      colour = (await run("convert", [shot, "-crop", `1x1+${Math.round(shown.x)}+${Math.round(shown.y)}`, "-depth", "8", "txt:-"])).stdout;
    }
    assert.match(colour, /#2F5FC4/i);
    // Showing it changed nothing on disk.
    const image = find(JSON.parse(readFileSync(join(after, "Notes/Essay.tldoc"), "utf8")).doc, (n) => n.type === "image")[0];
    assert.equal(image.attrs.src, stored);
  });
});
