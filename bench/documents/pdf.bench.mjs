// Opening a big PDF in the real window: the time from the click to its
// first page on screen, read from screenshots of the window (a page may be
// drawn by the web view's own viewer, inside a frame the page cannot look
// into). The file is one page of text and a large unused stream, so its size
// is what the viewer must take in. Needs the desktop program built and the
// e2e harness's tools (Xvfb, WebKitWebDriver).
//
//   node bench/documents/pdf.bench.mjs [megabytes=50] [rounds=3] [first-page.png]
//   LOOK_MS=0 node bench/documents/pdf.bench.mjs   (click as soon as the grid shows)
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { makePdf } from "../../tests/e2e/lib/pdf.mjs";
import { report } from "../lib/report.mjs";

const megabytes = Number(process.argv[2] ?? 50);
const ROUNDS = Number(process.argv[3] ?? 3);
const shot = process.argv[4];
const LOOK = Number(process.env.LOOK_MS ?? 2000);
const load = () => loadavg().map((x) => x.toFixed(2)).join(" ");

// The few PNG forms WebKitWebDriver writes (8-bit RGB or RGBA), to pixels.
function decodePng(buf) {
  const width = buf.readUInt32BE(16);
  const height = buf.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[buf[25]];
  if (buf[24] !== 8 || !channels || buf[28] !== 0) throw new Error("unexpected PNG form");
  const idat = [];
  for (let at = 8; at < buf.length; ) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString("latin1", at + 4, at + 8);
    if (type === "IDAT") idat.push(buf.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      let v = row[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, px };
}

// Shares of pure white and of near-black pixels in a rectangle of the
// window: a page with its text drawn has both.
function shares(png, r) {
  let white = 0, dark = 0, all = 0;
  for (let y = Math.max(0, r.top); y < Math.min(png.height, r.bottom); y += 2)
    for (let x = Math.max(0, r.left); x < Math.min(png.width, r.right); x += 2) {
      const i = (y * png.width + x) * png.channels;
      all++;
      if (png.px[i] > 250 && png.px[i + 1] > 250 && png.px[i + 2] > 250) white++;
      else if (png.px[i] < 60 && png.px[i + 1] < 60 && png.px[i + 2] < 60) dark++;
    }
  return { white: all ? white / all : 0, dark: all ? dark / all : 0 };
}

async function main() {
  const loadBefore = load();
  const app = await launchApp({
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true, aiChoice: "claude" },
    workspace: true,
  });
  const times = [];
  try {
    writeFileSync(join(app.workspace, "big.pdf"), makePdf(["FIRST PAGE"], { padding: megabytes << 20 }));
    await app.click("[data-tour=tab-documents]");
    await app.waitFor('[data-page=documents] .docs-file[data-path="big.pdf"]', { timeout: 60000 });
    // As long as a user takes to find the file: the grid starts the PDF
    // reader once a big PDF is in view (0 measures the reader's cold start).
    await new Promise((r) => setTimeout(r, LOOK));
    for (let round = 0; round < ROUNDS; round++) {
      const t0 = Date.now();
      await app.click('[data-page=documents] .docs-file[data-path="big.pdf"]');
      const body = await app.waitFor("[data-page=documents] .docs-viewer .docs-body", { timeout: 60000 }).then(() =>
        app.exec(() => {
          const r = document.querySelector(".docs-viewer .docs-body").getBoundingClientRect();
          const s = window.devicePixelRatio || 1;
          return { left: Math.round(r.left * s), top: Math.round(r.top * s), right: Math.round(r.right * s), bottom: Math.round(r.bottom * s) };
        }),
      );
      let shown = null;
      while (Date.now() - t0 < 30000) {
        const file = Buffer.from(await app.driver.cmd("GET", "/screenshot"), "base64");
        const png = decodePng(file);
        // Taken before the click's time is read: a page seen here was on
        // screen by then.
        const seen = shares(png, body);
        if (seen.white > 0.15 && seen.dark > 0.001) {
          shown = Date.now() - t0;
          if (shot && round === 0) writeFileSync(shot, file);
          break;
        }
      }
      if (shown === null) throw new Error("the first page never showed");
      times.push(shown);
      await app.click("[data-page=documents] .docs-viewer button[aria-label=\"Back to grid\"]");
      await app.waitFor('[data-page=documents] .docs-file[data-path="big.pdf"]', { timeout: 60000 });
      await new Promise((r) => setTimeout(r, 800));
    }
  } finally {
    await app.close();
  }
  const median = [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
  console.log(`machine: load average ${loadBefore} before, ${load()} after (2 cores shared)`);
  console.log(`PDF: ${megabytes} MB, one page of text; first click ${LOOK} ms after the grid showed`);
  console.log(`click to first page on screen: ${times.join(", ")} ms, median ${median} ms (target < 1000 ms; screenshots bound it from above)`);
  report(`PDF of ${megabytes} MB, click to first page`, { figure: median, goal: "figure < 1000" });
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
