// Reading a big workspace file into the page, by both routes the viewer
// knows: the bridge's read_file_base64 (JSON + Base64 decoded on the page's
// thread) and a fetch through the asset protocol into an ArrayBuffer. For
// each: the time until the bytes are there, and the longest stretch the
// page's thread was busy meanwhile. Needs the desktop program built and the
// e2e harness's tools (Xvfb, WebKitWebDriver).
//
//   node bench/documents/bigfile.bench.mjs [megabytes=40] [rounds=3]
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { report } from "../lib/report.mjs";

const megabytes = Number(process.argv[2] ?? 40);
const rounds = Number(process.argv[3] ?? 3);

// Runs in the page: reads `rel` by `route` while a 10 ms timer and the frame
// loop watch the page's thread.
function readInPage(route, abs, rel) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    let lastTimer = t0;
    let busiest = 0;
    let lastFrame = t0;
    let longestFrame = 0;
    let running = true;
    const timer = setInterval(() => {
      const now = performance.now();
      busiest = Math.max(busiest, now - lastTimer);
      lastTimer = now;
    }, 10);
    const frame = (now) => {
      longestFrame = Math.max(longestFrame, now - lastFrame);
      lastFrame = now;
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const url = "tallyleaf-asset://localhost" + abs.split("/").map(encodeURIComponent).join("/");
    const read =
      route === "asset"
        ? fetch(url, { cache: "no-store" }).then((r) => {
            if (!r.ok) throw new Error("status " + r.status);
            return r.arrayBuffer();
          })
        : window.webkit.messageHandlers.tallyleaf
            .postMessage({ key: window.__TALLYLEAF__.key, cmd: "read_file_base64", args: { relPath: rel } })
            .then((raw) => {
              const reply = JSON.parse(raw);
              if ("err" in reply) throw new Error(reply.err);
              // As base64ToBytes in ui/lib/readers/bytes.ts.
              const bin = atob(reply.ok);
              const out = new Uint8Array(bin.length);
              for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
              return out.buffer;
            });
    read.then(
      (buf) => {
        const done = performance.now();
        // One more timer tick shows a stretch still running at the end.
        setTimeout(() => {
          running = false;
          clearInterval(timer);
          resolve({ ms: done - t0, bytes: buf.byteLength, busiest, longestFrame });
        }, 20);
      },
      (e) => {
        running = false;
        clearInterval(timer);
        reject(e);
      },
    );
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const app = await launchApp({
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true, aiChoice: "claude" },
    workspace: true,
  });
  try {
    const size = megabytes * 1048576;
    writeFileSync(join(app.workspace, "big.bin"), randomBytes(size));
    const abs = join(app.workspace, "big.bin");
    await app.click("[data-tour=tab-documents]");
    await app.waitFor('[data-page=documents] .docs-file[data-path="big.bin"]', { timeout: 60000 });
    const results = { bridge: [], asset: [] };
    // Each round swaps the order, with a pause between reads, so that one
    // route's garbage is not collected in the other's time.
    for (let i = 0; i < rounds; i++)
      for (const route of i % 2 ? ["asset", "bridge"] : ["bridge", "asset"]) {
        await new Promise((r) => setTimeout(r, 1500));
        const r = await app.execAsync(readInPage, route, abs, "big.bin");
        if (r.bytes !== size) throw new Error(`${route} read ${r.bytes} bytes, not ${size}`);
        results[route].push(r);
      }
    console.log(`reading a ${megabytes} MB file into the page, median of ${rounds}:`);
    for (const [route, rs] of Object.entries(results)) {
      console.log(
        `  ${route === "asset" ? "asset fetch " : "bridge Base64"}: ${median(rs.map((r) => r.ms)).toFixed(0)} ms to the bytes; ` +
          `page busy at a stretch ${median(rs.map((r) => r.busiest)).toFixed(0)} ms ` +
          `(worst ${Math.max(...rs.map((r) => r.busiest)).toFixed(0)}); ` +
          `longest frame ${median(rs.map((r) => r.longestFrame)).toFixed(0)} ms`,
      );
      report(`big file into the page, ${route === "asset" ? "asset fetch" : "bridge Base64"}`, { figure: median(rs.map((r) => r.ms)) });
    }
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
