// The Documents grid on a large workspace in the real window: 20,000
// entries, one folder of 2,000 files on display. Measures list_files as the
// page sees it, the time from an `fs-changed` event to the grid repainted
// with the change, and the longest frame while the tiles fade in. Needs the
// desktop program built and the e2e harness's tools (Xvfb, WebKitWebDriver).
//
//   node bench/documents/grid.bench.mjs [entries=20000] [screenshot.png]
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { report } from "../lib/report.mjs";

const entries = Number(process.argv[2] ?? 20000);
const shot = process.argv[3];
const ROUNDS = 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function makeTree(root) {
  let made = 0;
  const big = join(root, "Big");
  mkdirSync(big);
  made++;
  for (let i = 0; i < 2000; i++, made++) writeFileSync(join(big, `scan ${String(i).padStart(4, "0")}.pdf`), "x");
  for (let c = 0; made < entries; c++) {
    const dir = join(root, `Class ${String(c).padStart(3, "0")}`);
    mkdirSync(dir);
    made++;
    for (let i = 0; i < 99 && made < entries; i++, made++) writeFileSync(join(dir, `notes ${i}.md`), "#");
  }
}

const load = () => loadavg().map((x) => x.toFixed(2)).join(" ");

async function main() {
  const loadBefore = load();
  const app = await launchApp({
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true, aiChoice: "claude" },
    workspace: true,
  });
  try {
    makeTree(app.workspace);
    await app.click("[data-tour=tab-documents]");
    await app.waitFor('[data-page=documents] .docs-folder[data-path="Big"]', { timeout: 60000 });
    await app.click('[data-page=documents] .docs-folder[data-path="Big"]');
    await app.waitFor('[data-page=documents] .docs-file[data-path="Big/scan 0000.pdf"]', { timeout: 60000 });

    const listing = [];
    for (let r = 0; r < ROUNDS; r++)
      listing.push(
        await app.execAsync(async () => {
          const t0 = performance.now();
          await new Promise((resolve, reject) =>
            window.webkit.messageHandlers.tallyleaf
              .postMessage({ key: window.__TALLYLEAF__.key, cmd: "list_files", args: {} })
              .then(resolve, reject),
          );
          return performance.now() - t0;
        }),
      );

    const repaint = [];
    const longest = [];
    for (let r = 0; r < ROUNDS; r++) {
      // Named to sort first: it lands at the top of the folder, in view.
      const name = `a new ${r}.txt`;
      await app.exec(() => {
        const b = (window.__gridBench = { t0: null });
        const dispatch = (b.dispatch = window.__tallyleafDispatch);
        Object.defineProperty(window, "__tallyleafDispatch", { value: (batch) => {
          if (b.t0 === null && batch.some(([n]) => n === "fs-changed")) b.t0 = performance.now();
          dispatch(batch);
        } });
      });
      const waiting = app.execAsync(
        (path) =>
          new Promise((resolve) => {
            const b = window.__gridBench;
            let gaps = [];
            let last = performance.now();
            let shownAt = null;
            const tick = (now) => {
              gaps.push(now - last);
              last = now;
              if (shownAt === null && b.t0 !== null && document.querySelector(`[data-path="${path}"]`)) {
                shownAt = now;
                gaps = [];
              }
              // After the change shows, watch the fade-in for two seconds.
              if (shownAt !== null && now - shownAt > 2000) {
                Object.defineProperty(window, "__tallyleafDispatch", { value: b.dispatch });
                resolve({ repaint: shownAt - b.t0, longestFrame: Math.max(...gaps) });
              } else requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
          }),
        `Big/${name}`,
      );
      writeFileSync(join(app.workspace, "Big", name), "x");
      const got = await waiting;
      repaint.push(got.repaint);
      longest.push(got.longestFrame);
      await new Promise((r) => setTimeout(r, 400));
    }
    console.log(`machine: load average ${loadBefore} before, ${load()} after (2 cores shared: compare within one run)`);
    console.log(`entries: ${entries}, folder on display: 2,000 files`);
    console.log(`list_files seen from the page: median ${median(listing).toFixed(1)} ms`);
    console.log(`fs-changed to grid repainted: median ${median(repaint).toFixed(1)} ms (all: ${repaint.map((x) => x.toFixed(0)).join(", ")})`);
    report("documents, 20,000 entries: list_files seen from the page", { figure: median(listing) });
    report("documents, fs-changed to grid repainted", { figure: median(repaint) });
    report("documents, longest frame while tiles fade in", { figure: median(longest) });
    console.log(`longest frame while tiles fade in: median ${median(longest).toFixed(1)} ms, worst ${Math.max(...longest).toFixed(1)} ms`);
    if (shot) await app.screenshot(shot);
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
