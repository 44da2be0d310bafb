// Opening a large workbook in the real window: the time until its table
// shows, and the longest frame meanwhile (it is read in a worker, so the
// page should keep drawing). Needs the desktop program built and the e2e
// harness's tools (Xvfb, WebKitWebDriver).
//
//   node bench/documents/workbook.bench.mjs [rows=60000]
//   LOOK_MS=0 node bench/documents/workbook.bench.mjs   (click as soon as the grid shows)
import { writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { launchApp, REPO } from "../../tests/e2e/lib/app.mjs";
import { report } from "../lib/report.mjs";

const rows = Number(process.argv[2] ?? 60000);
const LOOK = Number(process.env.LOOK_MS ?? 2000);
const XLSX = createRequire(join(REPO, "ui/package.json"))("xlsx");

async function main() {
  const data = [["Student", "Week", "Hours", "Note"]];
  for (let i = 0; i < rows; i++) data.push([`Student ${i}`, i % 52, (i * 7) % 13, `entry number ${i} of the log`]);
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(data), "Log");
  const bytes = XLSX.write(wb, { type: "buffer", bookType: "xlsx" });
  const app = await launchApp({
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true, aiChoice: "claude" },
    workspace: true,
  });
  try {
    writeFileSync(join(app.workspace, "log.xlsx"), bytes);
    await app.click("[data-tour=tab-documents]");
    await app.waitFor('[data-page=documents] .docs-file[data-path="log.xlsx"]', { timeout: 60000 });
    // As long as a user takes to find the file; the grid loads the viewer
    // once it has settled (0 measures the viewer's cold start).
    await new Promise((r) => setTimeout(r, LOOK));
    const got = await app.execAsync(
      () =>
        new Promise((resolve) => {
          const t0 = performance.now();
          let last = t0;
          let longest = 0;
          let long = 0; // frames over 50 ms
          // A 10 ms timer shows how long the page's thread was busy at a
          // stretch, apart from how often the web view asked for frames.
          let lastTimer = t0;
          let busiest = 0;
          const timer = setInterval(() => {
            const now = performance.now();
            busiest = Math.max(busiest, now - lastTimer);
            lastTimer = now;
          }, 10);
          let shown = null;
          const tick = (now) => {
            longest = Math.max(longest, now - last);
            if (now - last > 50) long++;
            last = now;
            // One frame more after the table is there: the one that draws it.
            if (shown !== null) {
              clearInterval(timer);
              resolve({ shown, longest, long, busiest: Math.max(busiest, performance.now() - lastTimer) });
              return;
            }
            if (document.querySelector(".docs-viewer .docs-table-wrap table")) shown = now - t0;
            requestAnimationFrame(tick);
          };
          document.querySelector('[data-page=documents] .docs-file[data-path="log.xlsx"]').click();
          requestAnimationFrame(tick);
        }),
    );
    console.log(`workbook: ${(bytes.length / 1048576).toFixed(1)} MB, ${rows} rows; clicked ${LOOK} ms after the grid showed`);
    console.log(`table shown after ${got.shown.toFixed(0)} ms; longest frame meanwhile, the table's own included, ${got.longest.toFixed(1)} ms; frames over 50 ms: ${got.long}`);
    console.log(`longest stretch the page's thread was busy: ${got.busiest.toFixed(1)} ms`);
    report(`workbook of ${rows} rows, shown after`, { figure: got.shown });
    report("workbook, longest frame meanwhile", { figure: got.longest });
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
