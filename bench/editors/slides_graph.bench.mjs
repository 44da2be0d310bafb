// The slides and graph editors in the real window:
//   deck open      a 100-slide deck (ten elements a slide): the frame
//                  intervals from the click on its tile to a second after
//                  the editor shows it, then while the strip is scrolled to
//                  its end (max, how many over 100 ms), and how many
//                  thumbnails were drawn by then
//   drag           one element dragged across a 30-element slide with 60
//                  pointer moves 16 ms apart: frames per second and frame
//                  intervals while it moves
//   equation key   5 equations at 2,000 samples (2,001 points each): from a
//                  key's keydown in an equation field to the end of the
//                  frame that shows the redrawn chart
// Each figure beside the idle frame interval measured in the same run (the
// floor of every figure), medians unless named.
//
// Needs a build, Xvfb and WebKitWebDriver. Not part of the test run. Under
// Xvfb, WebKitGTK's DMA-BUF renderer starves animation frames; run with
// WEBKIT_DISABLE_DMABUF_RENDERER=1 (passed on to the program).
//
//   WEBKIT_DISABLE_DMABUF_RENDERER=1 node bench/editors/slides_graph.bench.mjs
import { cpus, loadavg } from "node:os";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { report } from "../lib/report.mjs";

const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const f = (x) => x.toFixed(1);
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

function element(s, i) {
  const id = `e${s}-${i}`;
  const x = (i % 6) * 150 + 10;
  const y = Math.floor(i / 6) * 100 + 10;
  if (i % 3 === 0) return { id, type: "text", x, y, w: 140, h: 80, html: `<p>Slide ${s + 1} note ${i}</p>`, fontSize: 18 };
  return { id, type: "shape", x, y, w: 140, h: 80, shape: i % 3 === 1 ? "rect" : "ellipse", fill: "#c9def7", stroke: "#131210" };
}
const deck = (slides, perSlide) => ({
  kind: "tallyleaf/slides",
  v: 1,
  size: { w: 960, h: 540 },
  slides: Array.from({ length: slides }, (_, s) => ({
    id: `s${s}`,
    background: "#ffffff",
    elements: Array.from({ length: s === 0 ? Math.max(perSlide, 30) : perSlide }, (_, i) => element(s, i)),
  })),
});
const graph = {
  kind: "tallyleaf/graph",
  v: 1,
  mode: "math",
  math: {
    exprs: ["sin(x)", "x^2/10", "cos(2x)*3", "1/x", "sqrt(abs(x))"].map((text, i) => ({ text, color: ["#2f5fc4", "#bc2016", "#148a72", "#cf9200", "#5340a6"][i] })),
    window: { xmin: -10, xmax: 10, ymin: -10, ymax: 10 },
    samples: 2000,
  },
};

// Records every animation frame's time from now on.
const startFrames = () => {
  const mine = (window.__frames = []);
  (function tick(t) {
    if (window.__frames !== mine) return;
    mine.push(t);
    requestAnimationFrame(tick);
  })(performance.now());
};
const takeFrames = () => {
  const t = window.__frames;
  window.__frames = null;
  return t.slice(1).map((v, i) => v - t[i]);
};

async function idleFrame(app) {
  await app.exec(startFrames);
  await sleep(1500);
  return pct(await app.exec(takeFrames), 50);
}

async function main() {
  const app = await launchApp({
    config: DONE,
    workspace: { "Talks/Long.tlslides": JSON.stringify(deck(100, 10)), "Talks/Plot.tlgraph": JSON.stringify(graph) },
  });
  try {
    await app.click("[data-tour=tab-documents]");
    await app.click('[data-page=documents] .docs-folder[data-path="Talks"]');
    await app.waitFor('[data-page=documents] .docs-file[data-path="Talks/Long.tlslides"]', { visible: true });
    const idle = await idleFrame(app);

    // ---- a 100-slide deck opens
    await app.exec(startFrames);
    const t0 = await app.exec(() => performance.now());
    await app.click('[data-page=documents] .docs-file[data-path="Talks/Long.tlslides"]');
    await app.waitUntil({ timeout: 60000 }, () => document.querySelector("[data-testid=slide-canvas]"));
    const shown = (await app.exec(() => performance.now())) - t0;
    await sleep(1000);
    const drawnAtOpen = await app.count(".sl-thumb .sl-canvas");
    const openFrames = await app.exec(takeFrames);
    await app.exec(startFrames);
    await app.exec(() => {
      const strip = document.querySelector(".sl-thumbs");
      const step = () => {
        strip.scrollTop += 400;
        if (strip.scrollTop + strip.clientHeight < strip.scrollHeight) requestAnimationFrame(step);
      };
      step();
    });
    await sleep(2500);
    const scrollFrames = await app.exec(takeFrames);
    const drawnAtEnd = await app.count(".sl-thumb .sl-canvas");

    // ---- dragging on the first slide (30 elements)
    await app.exec(() => document.querySelector('.sl-thumb[aria-label="Slide 1"]').click());
    await sleep(500);
    const start = await app.exec(() => {
      const r = document.querySelector('[data-element-id="e0-1"]').getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    });
    const moves = Array.from({ length: 60 }, (_, i) => ({ type: "pointerMove", duration: 16, x: start.x + i * 3, y: start.y + Math.round(i * 1.5) }));
    await app.exec(startFrames);
    await app.driver.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", duration: 0, x: start.x, y: start.y }, { type: "pointerDown", button: 0 }, ...moves, { type: "pointerUp", button: 0 }],
        },
      ],
    });
    const dragFrames = await app.exec(takeFrames);
    await app.driver.cmd("DELETE", "/actions");
    const moved = await app.exec(() => document.querySelector('[data-element-id="e0-1"]').style.left);

    // ---- a key in an equation field
    await app.click('[data-testid=slides-editor] button[aria-label="Back"]');
    await app.click('[data-page=documents] .docs-file[data-path="Talks/Plot.tlgraph"]');
    await app.waitFor('input[aria-label="Equation 5"]', { visible: true });
    await sleep(1000);
    await app.exec(() => {
      window.__lat = [];
      window.__js = [];
      const field = document.querySelector('input[aria-label="Equation 5"]');
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
      field.addEventListener("keydown", () => {
        const t = performance.now();
        requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t)));
      });
      // The input event's handlers hold the editor's render, the sampling
      // and the chart's update and draw; the rest of the latency is paint.
      let began = 0;
      window.addEventListener("input", () => void (began = performance.now()), true);
      window.addEventListener("input", () => window.__js.push(performance.now() - began));
    });
    const keys = [];
    for (let i = 0; i < 20; i++) keys.push({ type: "keyDown", value: "+" }, { type: "keyUp", value: "+" }, { type: "pause", duration: 100 }, { type: "keyDown", value: "1" }, { type: "keyUp", value: "1" }, { type: "pause", duration: 100 });
    await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
    await sleep(500);
    const eqLat = await app.exec(() => window.__lat);
    const eqJs = await app.exec(() => window.__js);

    console.log(`load average while measuring: ${loadavg().map((x) => x.toFixed(1)).join(" ")} on ${cpus().length} cores`);
    console.log(`idle frame interval (median): ${f(idle)} ms`);
    const frames = (xs) =>
      `${xs.length} frames, interval median ${f(pct(xs, 50))} ms, max ${f(Math.max(...xs))} ms, over 100 ms: ${xs.filter((d) => d > 100).length}`;
    console.log(`100-slide deck: shown ${f(shown)} ms after the click, ${drawnAtOpen} thumbnails drawn; from the click to 1 s after: ${frames(openFrames)}`);
    console.log(`  the strip scrolled to its end at 400 px a frame (${drawnAtEnd} thumbnails drawn then): ${frames(scrollFrames)}`);
    console.log(
      `drag on a 30-element slide (60 moves 16 ms apart, element ended at left ${moved}): ${dragFrames.length} frames, ` +
        `${f(1000 / pct(dragFrames, 50))} fps at the median interval ${f(pct(dragFrames, 50))} ms, p99 ${f(pct(dragFrames, 99))} ms, max ${f(Math.max(...dragFrames))} ms`,
    );
    console.log(
      `equation key to painted chart, 5 equations × 2001 points, ${eqLat.length} keys: median ${f(pct(eqLat, 50))} ms, p99 ${f(pct(eqLat, 99))} ms, max ${f(Math.max(...eqLat))} ms; ` +
        `of which the input handlers (render, sampling, chart update and draw) median ${f(pct(eqJs, 50))} ms`,
    );
    report("slides, 100-slide deck shown after the click", { figure: shown, limit: idle, limitOf: "idle frame" });
    report("slides, drag: frame interval p99", { figure: pct(dragFrames, 99), limit: idle, limitOf: "idle frame" });
    report("graph, equation key to painted chart p99", { figure: pct(eqLat, 99), limit: idle, limitOf: "idle frame" });
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
