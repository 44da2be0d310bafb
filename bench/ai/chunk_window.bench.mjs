// Streamed chat in the real window: the provider stand-in sends deltas paced
// at a fast model's rate (1,000 a second by default), each carrying its send
// time (CLOCK_MONOTONIC); the page records when each ai-chunk event reaches
// its event dispatch. The delay from the socket to the page is what the
// program adds (the loopback itself takes a few microseconds: see
// run-chunk-bench.sh, which also times the same path to tallyleaf-core's
// standard output).
//
// The page reads the wall clock (Date.now(), whole milliseconds; taken as the
// middle of its millisecond), so each delay is known to about ±0.5 ms. This
// script ties the stand-in's CLOCK_MONOTONIC to the wall clock at the moment
// the wall clock's millisecond turns.
//
// Needs the desktop program built with -DTALLYLEAF_TEST_HOOKS=ON, Xvfb and
// WebKitWebDriver. Not part of the test run.
//
//   node bench/ai/chunk_window.bench.mjs [rounds=3] [deltas=2000] [per second=1000]
import { readFileSync } from "node:fs";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { standIn } from "../../tests/e2e/lib/standin.mjs";
import { report } from "../lib/report.mjs";

const ROUNDS = Number(process.argv[2] ?? 3);
const DELTAS = Number(process.argv[3] ?? 2000);
const RATE = Number(process.argv[4] ?? 1000);
const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1" };
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const renderer = () =>
  process.env.WEBKIT_DISABLE_DMABUF_RENDERER === "1" ? "renderer: DMA-BUF off" : "renderer: WebKit's default (DMA-BUF)";
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.round(p * (sorted.length - 1)))];

// Wall-clock milliseconds minus CLOCK_MONOTONIC milliseconds, read at the
// moment Date.now() turns to the next millisecond (median of 21).
function monotonicToWall() {
  const offsets = [];
  for (let i = 0; i < 21; i++) {
    const start = Date.now();
    let now;
    while ((now = Date.now()) === start) {}
    offsets.push(now - Number(process.hrtime.bigint()) / 1e6);
  }
  return offsets.sort((a, b) => a - b)[10];
}

async function main() {
  const cleanups = [];
  const provider = await standIn({ after: (fn) => cleanups.push(fn) });
  const app = await launchApp({ config: DONE, workspace: true, env: { TALLYLEAF_TEST_PROVIDER_BASE: provider.base } });
  const loadBefore = load();
  try {
    await app.waitFor("[data-tour=nav] button", { visible: true });
    await app.invoke("ai_set_key", { providerId: "mistral", key: "mistral-bench-key-000001" });
    await app.exec(() => {
      const b = (window.__chunkBench = { arrivals: [], done: false });
      const dispatch = window.__tallyleafDispatch;
      Object.defineProperty(window, "__tallyleafDispatch", { value: (batch) => {
        const now = Date.now() + 0.5;
        for (const [name, p] of batch) if (name === "ai-chunk") b.arrivals.push([Number(p.delta), now]);
        dispatch(batch);
      } });
    });
    const offset = monotonicToWall();
    const delays = [];
    const batches = [];
    for (let round = 0; round <= ROUNDS; round++) {
      await provider.control("script", {
        provider: "mistral",
        route: "chat",
        replies: [{ kind: "stamped", count: DELTAS, per_second: RATE }],
      });
      await app.exec((round) => {
        const b = window.__chunkBench;
        b.arrivals = [];
        b.done = false;
        const t = window.__TALLYLEAF__;
        window.webkit.messageHandlers.tallyleaf
          .postMessage({
            key: t.key,
            cmd: "ai_chat",
            args: { providerIds: ["mistral"], requestId: `bench-${round}`, messages: [{ role: "user", content: "go" }], context: "" },
          })
          .finally(() => (b.done = true));
      }, round);
      await app.waitUntil({ timeout: 120000 }, () => window.__chunkBench.done);
      const arrivals = await app.exec(() => window.__chunkBench.arrivals);
      if (arrivals.length !== DELTAS) throw new Error(`round ${round}: ${arrivals.length} of ${DELTAS} chunks reached the page`);
      if (round === 0) continue; // warms up
      for (const [sentNs, wallMs] of arrivals) delays.push(wallMs - (sentNs / 1e6 + offset));
      batches.push(new Set(arrivals.map((a) => a[1])).size);
    }
    delays.sort((a, b) => a - b);
    console.log(`machine: load average ${loadBefore} before, ${load()} after (2 cores shared); ${renderer()}`);
    console.log(`paced: ${DELTAS} deltas at ${RATE} a second, ${ROUNDS} rounds; page clock in whole milliseconds`);
    console.log(
      `socket to the page's event dispatch: p50 ${pct(delays, 0.5).toFixed(2)} ms, p99 ${pct(delays, 0.99).toFixed(2)} ms, ` +
        `max ${delays.at(-1).toFixed(2)} ms (targets: p50 <= 2 ms, p99 <= 20 ms)`,
    );
    report("chat chunk, socket to the page, p50", { figure: pct(delays, 0.5), goal: "figure <= 2" });
    report("chat chunk, socket to the page, p99", { figure: pct(delays, 0.99), goal: "figure <= 20" });
    console.log(`  deliveries to the page per round: ${batches.join(" ")} for ${DELTAS} chunks`);
  } finally {
    await app.close();
    for (const fn of cleanups) fn();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
