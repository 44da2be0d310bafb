// The graph and slides editors in the real window: a chart from a CSV in
// the workspace, equations with a break, a deck built, presented and
// exported to PowerPoint, read back by LibreOffice; both reopen as left.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { chooseInFileDialog, e2e, SCREENSHOTS } from "./lib/app.mjs";
import { readPdf } from "./lib/pdf.mjs";

const run = promisify(execFile);
const CONFIG = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1" };

const tile = (kind, path) => `[data-page=documents] .docs-${kind}[data-path="${path}"]`;
const readJson = (app, rel) => JSON.parse(readFileSync(join(app.workspace, rel), "utf8"));

async function openFile(app, rel, editor) {
  await app.click("[data-tour=tab-documents]");
  await app.waitFor("[data-page=documents].is-active [data-tour=doc-grid]", { visible: true });
  const [folder] = rel.split("/");
  // The grid shows before its listing has answered: wait for the tile this
  // needs (the file's folder, or the file when the grid is already in it).
  await app.waitUntil((a, b) => document.querySelector(a) || document.querySelector(b), tile("folder", folder), tile("file", rel));
  if (await app.exists(tile("folder", folder))) await app.click(tile("folder", folder));
  await app.click(tile("file", rel));
  await app.waitFor(`[data-testid=${editor}]`, { visible: true });
  await waitSaved(app);
}

async function back(app, editor) {
  await app.click(`[data-testid=${editor}] button[aria-label="Back"]`);
  await app.waitFor("[data-page=documents] [data-tour=doc-grid]", { visible: true });
}

const waitSaved = (app) => app.waitUntil(() => document.querySelector(".ed-status")?.dataset.status === "saved");

// Sets a field as typing would (React listens to the input event).
async function setField(app, selector, value) {
  await app.exec(
    (selector, value) => {
      const el = document.querySelector(selector);
      const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
    },
    selector,
    value,
  );
}

// Replaces a field's text with real key presses, as a student types it.
async function retype(app, selector, text) {
  // End, a Backspace per character, then the text: every step is a key press the page sees.
  const length = await app.exec((selector) => document.querySelector(selector).value.length, selector);
  await app.type(selector, "\uE010" + "\uE003".repeat(length) + text);
  await app.waitUntil((selector, text) => document.querySelector(selector)?.value === text, selector, text);
}

async function clickButton(app, scope, text) {
  await app.exec(
    (scope, text) => {
      const b = [...document.querySelectorAll(`${scope} button`)].find((x) => x.textContent.trim() === text || x.title === text);
      b.click();
    },
    scope,
    text,
  );
}

async function toast(app, scope, prefix) {
  await app.waitUntil({ timeout: 60000 }, (scope, prefix) => document.querySelector(`${scope} .toast`)?.textContent.startsWith(prefix), scope, prefix);
  return app.text(`${scope} .toast .toast__text`);
}

const GRAPH = {
  kind: "tallyleaf/graph",
  v: 1,
  mode: "data",
  data: { type: "bar", rows: [["", "Series 1"], ["A", "3"]] },
};

e2e(
  "a chart from a workspace CSV through six types, PNG export, 1/x with its break, reopened as left",
  {
    config: CONFIG,
    workspace: {
      "Lab/Growth.tlgraph": JSON.stringify(GRAPH, null, 2),
      "Lab/plants.csv": 'plant,week 1,week 2\n"Fern, tall",4,6\nMoss,2,3\nIvy,5,8\n',
    },
    timeout: 240000,
  },
  async (app) => {
    await openFile(app, "Lab/Growth.tlgraph", "graph-editor");
    await clickButton(app, ".graph-panel", "Load from CSV…");
    await chooseInFileDialog("Load from CSV", join(app.workspace, "Lab/plants.csv"));
    await app.waitUntil(() => document.querySelector('.graph-table input[aria-label="Row 2 column 1"]')?.value === "Fern, tall");
    await waitSaved(app);
    assert.deepEqual(readJson(app, "Lab/Growth.tlgraph").data.rows, [
      ["plant", "week 1", "week 2"],
      ["Fern, tall", "4", "6"],
      ["Moss", "2", "3"],
      ["Ivy", "5", "8"],
    ]);
    await app.screenshot(join(SCREENSHOTS, "graph-data-bar.png"));
    // Each type as the chart built it: its controller and elements (three
    // plants), its fill or hole; and the canvas's pixels differ each time.
    const pixels = new Set();
    for (const [type, drawn] of [
      ["line", { type: "line", element: "point", fill: false, hole: false }],
      ["area", { type: "line", element: "point", fill: true, hole: false }],
      ["pie", { type: "pie", element: "arc", fill: false, hole: false }],
      ["doughnut", { type: "doughnut", element: "arc", fill: false, hole: true }],
      ["scatter", { type: "scatter", element: "point", fill: false, hole: false }],
      ["bar", { type: "bar", element: "bar", fill: false, hole: false }],
    ]) {
      await setField(app, ".graph-panel select", type);
      await app.waitUntil((type) => document.querySelector("[data-testid=graph-canvas]")?.dataset.chartType === type, type);
      const seen = await app.exec(() => {
        const c = document.querySelector("[data-testid=graph-canvas]");
        return { drawn: JSON.parse(c.dataset.drawn), png: c.toDataURL("image/png") };
      });
      assert.deepEqual(seen.drawn, { ...drawn, count: 3 }, `${type} as drawn`);
      pixels.add(seen.png);
      if (type === "pie") await app.screenshot(join(SCREENSHOTS, "graph-data-pie.png"));
    }
    assert.equal(pixels.size, 6, "each type draws a picture of its own");

    await clickButton(app, ".ed-topbar", "Export PNG");
    assert.equal(await toast(app, "[data-testid=graph-editor]", "Exported"), "Exported Growth.png");
    const png = readFileSync(join(app.workspace, "Lab/Growth.png"));
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    const drawn = await app.exec(() => {
      const c = document.querySelector("[data-testid=graph-canvas]");
      return [c.width, c.height];
    });
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], drawn);
    // The chart fills its panel (a margin on the canvas once kept it at the
    // library's 300 × 150 default) and the PNG is that size times the pixel ratio.
    const size = () =>
      app.exec(() => {
        const c = document.querySelector("[data-testid=graph-canvas]");
        const box = c.parentElement;
        const r = c.getBoundingClientRect();
        return { css: [r.width, r.height], box: [box.clientWidth - 24, box.clientHeight - 24], px: [c.width, c.height], ratio: devicePixelRatio };
      });
    const filled = await size();
    assert.ok(filled.css[0] > 500 && filled.css[1] > 200, `chart drawn at ${filled.css}`);
    assert.deepEqual(filled.css.map(Math.round), filled.box);
    assert.deepEqual(drawn, filled.css.map((v) => Math.round(v * filled.ratio)));
    // It follows the window.
    const rect = await app.windowRect();
    await app.setWindowRect({ width: rect.width - 200, height: rect.height });
    await app.waitUntil((w) => document.querySelector("[data-testid=graph-canvas]").getBoundingClientRect().width < w - 100, filled.css[0]);
    const narrower = await size();
    assert.deepEqual(narrower.css.map(Math.round), narrower.box);
    await app.setWindowRect({ width: rect.width, height: rect.height });

    // Shown again after another tab, the chart is drawn on screen, not a white frame.
    await app.click("[data-tour=tab-dashboard]");
    await app.waitFor("[data-page=dashboard].is-active");
    await app.click("[data-tour=tab-documents]");
    await app.waitFor("[data-testid=graph-editor]", { visible: true });
    await new Promise((r) => setTimeout(r, 800));
    const shot = join(SCREENSHOTS, "graph-shown-again.png");
    await app.screenshot(shot);
    const inked = await app.execAsync(async (b64) => {
      const c = document.querySelector("[data-testid=graph-canvas]").getBoundingClientRect();
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const img = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const k = img.width / innerWidth;
      const w = Math.floor(c.width * k);
      const h = Math.floor(c.height * k);
      const cv = new OffscreenCanvas(w, h);
      const ctx = cv.getContext("2d");
      ctx.drawImage(img, c.left * k, c.top * k, w, h, 0, 0, w, h);
      const px = ctx.getImageData(0, 0, w, h).data;
      let n = 0;
      for (let i = 0; i < px.length; i += 4) if (px[i] < 200 || px[i + 1] < 200 || px[i + 2] < 200) n++;
      return n;
    }, readFileSync(shot).toString("base64"));
    assert.ok(inked > 2000, `the chart on screen after the tab came back has ${inked} drawn pixels`);

    await clickButton(app, ".ed-topbar", "Equations");
    await retype(app, 'input[aria-label="Equation 1"]', "1/x");
    await clickButton(app, ".graph-panel", "Equation");
    await retype(app, 'input[aria-label="Equation 2"]', "2x+");
    // [1/x, x] has the same gaps as [1/x, 2x+]: wait for the second field's text to be drawn too.
    await app.waitUntil(() => {
      const c = document.querySelector("[data-testid=graph-canvas]");
      return c?.dataset.gaps === "1,0" && c?.dataset.points === "401,0";
    });
    assert.equal(await app.exec(() => document.querySelector("[data-testid=graph-canvas]").dataset.points), "401,0");
    // Lines whose points did not change are kept as placed; a new y range and
    // a title (a smaller plot area) must still move them.
    await retype(app, ".graph-panel > .graph-win:last-child input", "5");
    await retype(app, ".graph-panel > .field:first-child input", "Growth");
    await waitSaved(app);
    await app.screenshot(join(SCREENSHOTS, "graph-math.png"));
    const edited = await app.exec(() => document.querySelector("[data-testid=graph-canvas]").toDataURL());

    await back(app, "graph-editor");
    await openFile(app, "Lab/Growth.tlgraph", "graph-editor");
    assert.equal(await app.exec(() => document.querySelector('input[aria-label="Equation 1"]').value), "1/x");
    // The same chart drawn at once from the file (it may settle its size first).
    const same = await app
      .waitUntil({ timeout: 10000 }, (url) => document.querySelector("[data-testid=graph-canvas]")?.toDataURL() === url, edited)
      .then(() => true, () => false);
    assert.ok(same, "the chart drawn edit by edit differs from the one drawn from the file");
    const saved = readJson(app, "Lab/Growth.tlgraph");
    assert.deepEqual(Object.keys(saved).slice(0, 6), ["kind", "v", "mode", "data", "math", "style"]);
    assert.equal(saved.mode, "math");
    assert.equal(saved.data.type, "bar");
  },
);

const DECK = {
  kind: "tallyleaf/slides",
  v: 1,
  size: { w: 960, h: 540 },
  slides: [
    {
      id: "s1",
      background: "#ffffff",
      elements: [{ id: "t1", type: "text", x: 80, y: 200, w: 800, h: 140, html: "<p>Cell biology</p>", align: "center", fontSize: 44 }],
    },
  ],
};

const slideCount = (app) => app.count(".sl-thumb");

// A pointer pressed at (x, y), moved by (dx, dy) and released.
async function drag(app, [x, y], [dx, dy]) {
  await app.driver.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: "viewport", x, y },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", duration: 200, origin: "viewport", x: x + dx, y: y + dy },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await app.driver.cmd("DELETE", "/actions");
}

const centreOf = (app, selector) =>
  app.exec((selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  }, selector);

// A field of the properties panel, by its label, set as typing would.
async function setProperty(app, label, value) {
  await app.exec(
    (label, value) => {
      const field = [...document.querySelectorAll(".sl-props label")].find((l) => l.querySelector(".field__label")?.textContent === label);
      const input = field.querySelector("input");
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    },
    label,
    value,
  );
}

// The stand-in for the default application of PowerPoint files: it notes
// what it was asked to open.
const OPENER = {
  ".local/share/applications/tl-test-slides.desktop": [
    "[Desktop Entry]",
    "Type=Application",
    "Name=Test slides viewer",
    "Exec=/bin/sh -c 'echo \"$1\" >> \"$HOME/opened.txt\"' viewer %f",
    "MimeType=application/vnd.openxmlformats-officedocument.presentationml.presentation;",
    "",
  ].join("\n"),
  ".config/mimeapps.list": "[Default Applications]\napplication/vnd.openxmlformats-officedocument.presentationml.presentation=tl-test-slides.desktop\n",
};
const current = (app) => app.exec(() => [...document.querySelectorAll(".sl-thumb")].findIndex((t) => t.classList.contains("is-current")));

e2e(
  "a deck is built, edited in place, reordered, duplicated, presented and exported; LibreOffice reads the PowerPoint file",
  { config: CONFIG, workspace: { "Talks/Intro.tlslides": JSON.stringify(DECK, null, 2) }, home: OPENER, timeout: 300000 },
  async (app) => {
    const picture = join(app.home, "leaf.png");
    await run("convert", ["-size", "64x48", "xc:#148a72", picture]);
    await openFile(app, "Talks/Intro.tlslides", "slides-editor");

    // Slide 2: a rectangle, dragged far right: it stops at the edge.
    await clickButton(app, ".sl-strip", "Slide");
    await clickButton(app, ".sl-toolbar", "Rectangle");
    await app.waitFor(".sl-el.is-selected[data-type=shape]");
    const [cx, cy] = await centreOf(app, ".sl-el.is-selected[data-type=shape]");
    await drag(app, [cx, cy], [1380 - cx, 37]);
    // Its left handle pulled 50 px further left: wider, the right edge stays.
    await drag(app, await centreOf(app, ".sl-el.is-selected .sl-handle--w"), [-50, 0]);
    // And its height typed into the properties.
    await setProperty(app, "H", "100");
    // Slide 3: a text box and a picture.
    await clickButton(app, ".sl-strip", "Slide");
    await clickButton(app, ".sl-toolbar", "Text box");
    // Typed into the box in place; a press on the empty canvas ends it.
    const textBox = await app.waitFor('.sl-stage [role=textbox][aria-label="Text"]', { visible: true });
    await app.driver.cmd("POST", `/element/${textBox}/click`, {});
    await app.driver.cmd("POST", "/actions", {
      actions: [
        {
          type: "key",
          id: "kb",
          actions: [
            { type: "keyDown", value: "\uE009" },
            { type: "keyDown", value: "a" },
            { type: "keyUp", value: "a" },
            { type: "keyUp", value: "\uE009" },
            ...[..."Photosynthesis"].flatMap((c) => [{ type: "keyDown", value: c }, { type: "keyUp", value: c }]),
          ],
        },
      ],
    });
    await app.driver.cmd("DELETE", "/actions");
    await setProperty(app, "Font size", "32");
    const [sx, sy] = await app.exec(() => {
      const r = document.querySelector("[data-testid=slide-canvas]").getBoundingClientRect();
      return [Math.round(r.right - 10), Math.round(r.bottom - 10)];
    });
    await drag(app, [sx, sy], [0, 0]);
    await app.waitUntil(() => !document.querySelector(".sl-stage [role=textbox]"));
    await clickButton(app, ".sl-toolbar", "Image");
    await chooseInFileDialog("Image", picture);
    await app.waitFor(".sl-stage .sl-el[data-type=image] img", { visible: true });
    await app.waitUntil(() => document.querySelector(".sl-stage .sl-el[data-type=image] img").naturalWidth === 64);
    await waitSaved(app);
    let deck = readJson(app, "Talks/Intro.tlslides");
    const moved = deck.slides[1].elements[0];
    assert.equal(moved.x + moved.w, 960, "dragged to the right edge, where the resize kept it");
    assert.ok(moved.w > 240 && Number.isInteger(moved.w), `resized w ${moved.w}`);
    assert.ok(Number.isInteger(moved.y) && moved.y > 200, `dragged y ${moved.y}`);
    assert.equal(moved.h, 100);
    assert.deepEqual(deck.slides[2].elements.map((e) => e.type), ["text", "image"]);
    assert.match(deck.slides[2].elements[0].html, /^(<p>)?Photosynthesis(<\/p>)?$/);
    assert.equal(deck.slides[2].elements[0].fontSize, 32);
    assert.equal(deck.slides[2].elements[1].src, "Talks/leaf.png");

    // Move slide 3 up, duplicate it.
    await clickButton(app, ".sl-strip", "Move up");
    assert.equal(await current(app), 1);
    await clickButton(app, ".sl-strip", "Duplicate");
    assert.equal(await slideCount(app), 4);
    assert.equal(await current(app), 2);
    await waitSaved(app);
    deck = readJson(app, "Talks/Intro.tlslides");
    assert.deepEqual(deck.slides.map((s) => s.elements.map((e) => e.type).join("+")), ["text", "text+image", "text+image", "shape"]);
    assert.notEqual(deck.slides[1].id, deck.slides[2].id);
    await app.screenshot(join(SCREENSHOTS, "slides-editor.png"));

    await clickButton(app, ".ed-topbar", "Present");
    await app.waitFor("[data-testid=presentation]", { visible: true });
    assert.equal(await app.text(".sl-present__hint"), "3 / 4 · ← → to move · Esc to exit");
    for (const key of ["\uE014", "\uE014"]) {
      await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }] });
    }
    assert.equal(await app.text(".sl-present__hint"), "4 / 4 · ← → to move · Esc to exit");
    // The screenshot is of the last painted frame: wait for one after the key.
    await app.execAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot(join(SCREENSHOTS, "slides-present.png"));
    await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });
    await app.waitFor("[data-testid=slides-editor]", { visible: true });
    assert.equal(await current(app), 2);

    await clickButton(app, ".ed-topbar", "Export .pptx");
    assert.equal(await toast(app, "[data-testid=slides-editor]", "Export"), "Exported Intro.pptx");
    const pptx = join(app.workspace, "Talks/Intro.pptx");
    await app.click("[data-testid=slides-editor] .toast .toast__action");
    const opened = join(app.home, "opened.txt");
    for (const end = Date.now() + 15000; !existsSync(opened) && Date.now() < end; ) await new Promise((r) => setTimeout(r, 100));
    assert.equal(readFileSync(opened, "utf8").trim(), pptx);
    const { stdout: xml } = await run("unzip", ["-p", pptx, "ppt/slides/slide1.xml"]);
    assert.match(xml, /<a:t>Cell biology<\/a:t>/);
    assert.match(xml, /sz="3300"/);
    const out = mkdtempSync(join(tmpdir(), "lo-"));
    try {
      await run("soffice", [`-env:UserInstallation=file://${out}/profile`, "--headless", "--convert-to", "pdf", "--outdir", out, pptx], {
        timeout: 180000,
      });
      const pdf = join(out, "Intro.pdf");
      assert.ok(existsSync(pdf), `LibreOffice wrote nothing: ${readdirSync(out)}`);
      const { pages } = await readPdf(pdf);
      assert.equal(pages.length, 4);
      assert.match(pages[0].text, /Cell biology/);
      for (const i of [1, 2]) assert.match(pages[i].text, /Photosynthesis/, `slide ${i + 1}: ${pages[i].text}`);
      assert.ok(pages[1].pictures > 0, "the picture is on slide 2");
    } finally {
      rmSync(out, { recursive: true, force: true });
    }

    await back(app, "slides-editor");
    await openFile(app, "Talks/Intro.tlslides", "slides-editor");
    assert.equal(await slideCount(app), 4);
    assert.equal(await app.exec(() => document.querySelector(".sl-stage .sl-text").textContent), "Cell biology");
  },
);

// A slide drawn by LibreOffice from the exported file: the box, in slide
// pixels (the page at 96 dots an inch), that pixels of `colour` cover.
async function colourBox(png, colour) {
  const { stdout } = await run("convert", [png, "-fuzz", "5%", "-fill", "white", "+opaque", colour, "-fuzz", "0", "-format", "%@", "info:"]);
  const m = stdout.trim().match(/^(\d+)x(\d+)\+(-?\d+)\+(-?\d+)$/);
  assert.ok(m, `no ${colour} on ${png}: ${stdout}`);
  const [w, h, x, y] = m.slice(1).map(Number);
  return { x, y, w, h };
}

const near = (got, want, slack, what) => assert.ok(Math.abs(got - want) <= slack, `${what}: ${got}, expected ${want} ± ${slack}`);

e2e(
  "the PowerPoint export draws what the editor shows: text lines, a flat line, a picture in proportion, a default-filled shape",
  {
    config: CONFIG,
    workspace: {
      "Talks/Parts.tlslides": JSON.stringify({
        kind: "tallyleaf/slides",
        v: 1,
        size: { w: 960, h: 540 },
        slides: [
          {
            id: "s1",
            background: "#ffffff",
            elements: [
              { id: "t1", type: "text", x: 80, y: 40, w: 500, h: 140, html: "<p>Line one</p><p>Line two</p>", fontSize: 32 },
              { id: "l1", type: "shape", shape: "line", x: 80, y: 240, w: 400, h: 120, stroke: "#d01818" },
              { id: "r1", type: "shape", shape: "rect", x: 600, y: 240, w: 240, h: 160 },
            ],
          },
          {
            id: "s2",
            background: "#ffffff",
            elements: [
              { id: "t2", type: "text", x: 80, y: 40, w: 500, h: 140, html: "<p>Leaf<br>picture</p>", fontSize: 32 },
              { id: "i1", type: "image", x: 380, y: 150, w: 200, h: 200, src: "Talks/wide.png" },
            ],
          },
        ],
      }),
    },
    timeout: 300000,
  },
  async (app) => {
    // A picture four times wider than high, in a square box.
    await run("convert", ["-size", "200x50", "xc:#148a72", join(app.workspace, "Talks/wide.png")]);
    await openFile(app, "Talks/Parts.tlslides", "slides-editor");
    await clickButton(app, ".ed-topbar", "Export .pptx");
    assert.equal(await toast(app, "[data-testid=slides-editor]", "Export"), "Exported Parts.pptx");

    const out = mkdtempSync(join(tmpdir(), "lo-"));
    try {
      await run("soffice", [`-env:UserInstallation=file://${out}/profile`, "--headless", "--convert-to", "pdf", "--outdir", out, join(app.workspace, "Talks/Parts.pptx")], {
        timeout: 180000,
      });
      const pdf = join(out, "Parts.pdf");
      assert.ok(existsSync(pdf), `LibreOffice wrote nothing: ${readdirSync(out)}`);
      const slide = async (n) => {
        const { stdout } = await run("pdftotext", ["-f", String(n), "-l", String(n), "-layout", pdf, "-"]);
        const png = join(out, `slide${n}`);
        await run("pdftoppm", ["-f", String(n), "-l", String(n), "-r", "96", "-png", "-singlefile", pdf, png]);
        mkdirSync(SCREENSHOTS, { recursive: true });
        copyFileSync(png + ".png", join(SCREENSHOTS, `pptx-by-libreoffice-${n}.png`));
        return { lines: stdout.split("\n").map((l) => l.trim()).filter(Boolean), png: png + ".png" };
      };

      const first = await slide(1);
      assert.deepEqual(first.lines, ["Line one", "Line two"]);
      // The line lies flat across the middle of its box.
      const line = await colourBox(first.png, "#d01818");
      near(line.w, 400, 4, "line width");
      assert.ok(line.h <= 4, `the line is ${line.h} px high: not flat`);
      near(line.y + line.h / 2, 300, 3, "line height on the slide");
      // The shape without a fill has the editor's.
      const shape = await colourBox(first.png, "#c9def7");
      for (const [k, want] of Object.entries({ x: 600, y: 240, w: 240, h: 160 })) near(shape[k], want, 3, `shape ${k}`);

      const second = await slide(2);
      assert.deepEqual(second.lines, ["Leaf", "picture"]);
      // The picture keeps its proportions, centred in its box.
      const picture = await colourBox(second.png, "#148a72");
      near(picture.w / picture.h, 4, 0.2, "picture aspect");
      for (const [k, want] of Object.entries({ x: 380, y: 225, w: 200, h: 50 })) near(picture[k], want, 3, `picture ${k}`);
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  },
);
