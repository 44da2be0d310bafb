// The desktop window against a bare WebKitGTK window (bare_window.c) on the
// same machine in the same run:
//   start-up   launch to the shell's first paint (the first sidebar header
//              on screen) vs launch to the bare page's paint of the same
//              pixel, median of N rounds after one warm-up round each (the
//              warm-up start saves the frame that later starts paint first,
//              as on a student's second and every later start); without a
//              GPU render node the program paints with Skia's CPU painter,
//              and the bare window is then also timed with that painter
//   bridge     10,000 sequential awaited get_config calls from the page vs a
//              bare echo handler in the same page (p50, p99), 500 of each
//              in turn. The page's
//              clock ticks in whole milliseconds, so calls are timed in
//              blocks of 10 and the figures are per call within a block
//              (a block's mean hides part of a lone slow call: p99 is a
//              lower bound). The mean per call over all 10,000 is printed
//              too, as a ratio free of the clock's steps.
//   listing    the same start-up with a workspace of 20,000 entries vs the
//              empty one: nothing of the listing may hold up the first paint
//   memory     total PSS of each program's process tree with its page shown
//   first-paint script   bytes of the script that runs before the shell's
//              first frame: the entry of ui/dist/index.html and the chunks
//              it imports statically (lazy chunks load on first use)
//   phases     where the app's start-up goes, from the page's own clock
//              (navigation start = 0): document, script evaluated, answer
//              of get_config, the shell's first commit and the frame after
//              it, fonts ready, and the end of the page's fade-in; medians
//              of the same number of launches through WebKitWebDriver
//              (each a first start: the splash is their first frame)
//
// The machine's load average is printed beside the figures: on a shared
// machine compare the ratios (both sides measured in the same run).
//
// Needs a build with -DTALLYLEAF_TEST_HOOKS=ON (for the echo handler), Xvfb
// and WebKitWebDriver. Not part of the test run.
//
// Under Xvfb, WebKitGTK's DMA-BUF renderer may hold back animation frames;
// set WEBKIT_DISABLE_DMABUF_RENDERER=1 to compare (it is passed on to both
// programs).
//
//   node bench/app/window.bench.mjs [rounds=5] [phases]   ("phases": only the trace)
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, REPO, BINARY, userEnv } from "../../tests/e2e/lib/app.mjs";
import { desktopSession } from "../../tests/e2e/lib/session.mjs";
import { report } from "../lib/report.mjs";

const ROUNDS = Number(process.argv[2] ?? 5);
const PHASES_ONLY = process.argv[3] === "phases";
const BARE = join(REPO, "build/bench/bench_bare_window");
const PROBE = join(REPO, "build/bench/bench_paint_probe");
// A pixel of the sidebar's first header bar (dark) and one of the main area
// (light); the bare page paints the same.
const PIXEL = ["200", "150", "700", "400"];
// Where the page came from: the build measured (TALLYLEAF_BINARY) sits in its
// tree's build/app.
const DIST = process.env.TALLYLEAF_BINARY ? join(BINARY, "../../../ui/dist") : join(REPO, "ui/dist");
const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true };

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

function run(cmd, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("exit", (code) => (code === 0 ? resolve(out.trim()) : reject(new Error(`${cmd} exited ${code}`))));
  });
}

// A HOME with the shell's configuration and a small workspace, or one of
// `entries` files and folders (20 class folders of 25 folders of files).
function appHome(entries = 0) {
  const home = mkdtempSync(join(tmpdir(), "tallyleaf-bench-"));
  const ws = join(home, "Tallyleaf");
  mkdirSync(join(ws, "Biology"), { recursive: true });
  writeFileSync(join(ws, "Biology/cells.md"), "# Cells\n");
  for (let made = 2, c = 0; made < entries; c++) {
    for (let d = 0; d < 25 && made < entries; d++) {
      const dir = join(ws, `Class ${c}`, `Week ${d}`);
      mkdirSync(dir, { recursive: true });
      made++;
      for (let f = 0; f < 39 && made < entries; f++, made++) writeFileSync(join(dir, `notes ${f}.md`), `# Notes ${f}\n`);
    }
  }
  mkdirSync(join(home, ".config/app.tallyleaf.desktop"), { recursive: true });
  writeFileSync(join(home, ".config/app.tallyleaf.desktop/config.json"), JSON.stringify({ ...DONE, workspaceDir: ws }));
  return home;
}

function descendants(pid) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) out.push(...(children.get(out[i]) ?? []));
  return out;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

// Launch to first paint for each program in turn, round by round, so a change
// in the machine's load falls on all of them alike.
async function paintTimes(session, programs, rounds) {
  const times = programs.map(() => []);
  for (let i = 0; i <= rounds; i++) {
    for (const [n, { cmd, home, env = {} }] of programs.entries()) {
      // Round 0 warms the caches and, like any start that lasts a few
      // seconds, lets the program keep what it keeps between starts (the
      // saved frame).
      const warm = i === 0;
      const out = await run(PROBE, [...(warm ? [] : ["--kill"]), ...PIXEL, "60000", "--", cmd], { ...userEnv(session, home), ...env });
      const [ms, pid] = out.split(" ");
      if (ms === "timeout") throw new Error(`${cmd} never painted the probe pixel`);
      if (warm) {
        await new Promise((r) => setTimeout(r, 3000));
        try {
          process.kill(-Number(pid), "SIGTERM");
        } catch {}
        await new Promise((r) => setTimeout(r, 1500));
      } else {
        times[n].push(Number(ms));
        // The window closed before the next one opens on the same pixels.
        await new Promise((r) => setTimeout(r, 800));
      }
    }
  }
  return times;
}

async function memory(session, cmd, home) {
  const out = await run(PROBE, [...PIXEL, "60000", "--", cmd], userEnv(session, home));
  const pid = Number(out.split(" ")[1]);
  await new Promise((r) => setTimeout(r, 3000)); // let the page settle
  const kib = pssKiB(pid);
  try {
    process.kill(-pid, "SIGTERM");
  } catch {}
  await new Promise((r) => setTimeout(r, 1500));
  return kib;
}

async function bridge() {
  const app = await launchApp({ config: DONE, workspace: true });
  try {
    await app.waitFor("[data-tour=nav] button", { visible: true });
    return await app.execAsync(async () => {
      const key = window.__TALLYLEAF__.key;
      const handlers = window.webkit.messageHandlers;
      const BLOCK = 10;
      const measure = async (send, n) => {
        const d = new Float64Array(n / BLOCK);
        for (let i = 0; i < d.length; i++) {
          const t = performance.now();
          for (let j = 0; j < BLOCK; j++) JSON.parse(await send());
          d[i] = (performance.now() - t) / BLOCK;
        }
        const sorted = Array.from(d).sort((a, b) => a - b);
        sorted.mean = sorted.reduce((x, y) => x + y, 0) / sorted.length;
        return sorted;
      };
      const core = () => handlers.tallyleaf.postMessage({ key, cmd: "get_config", args: {} });
      const echo = () => handlers.tallyleafEcho.postMessage({ key, cmd: "get_config", args: {} });
      await measure(core, 500);
      await measure(echo, 500);
      // Block by block in turn, so whatever else the program does meanwhile
      // (the work it starts after its first frame) falls on both alike.
      const a = [];
      const b = [];
      for (let i = 0; i < 20; i++) {
        a.push(...(await measure(core, 500)));
        b.push(...(await measure(echo, 500)));
      }
      for (const s of [a, b]) {
        s.sort((x, y) => x - y);
        s.mean = s.reduce((x, y) => x + y, 0) / s.length;
      }
      const p = (s, q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
      return { core: [p(a, 0.5), p(a, 0.99), a.mean], echo: [p(b, 0.5), p(b, 0.99), b.mean] };
    });
  } finally {
    await app.close();
  }
}

const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const renderer = () =>
  process.env.WEBKIT_DISABLE_DMABUF_RENDERER === "1" ? "renderer: DMA-BUF off" : "renderer: WebKit's default (DMA-BUF)";
// The program paints with Skia's CPU painter on a machine without a GPU
// render node (unless told otherwise); the bare window keeps WebKit's choice,
// and is measured once more with the same painter as the program.
const CPU_PAINTING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
const appPaintsOnCpu = () => {
  if (process.env[CPU_PAINTING] !== undefined) return process.env[CPU_PAINTING] === "1";
  try {
    return !readdirSync("/dev/dri").some((n) => n.startsWith("renderD"));
  } catch {
    return true;
  }
};

// The entry script of the built page and every chunk it imports statically,
// in bytes; the style sheets linked from the page beside it.
function firstPaintAssets() {
  const dist = DIST;
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const seen = new Set();
  const visit = (rel) => {
    if (seen.has(rel)) return;
    seen.add(rel);
    const code = readFileSync(join(dist, rel), "utf8");
    for (const m of code.matchAll(/(?:^|[;}\s])import\s*(?:[\w*{}\s,$]+from\s*)?["']\.\/([^"']+\.js)["']/g)) visit(join("assets", m[1]));
  };
  // The module entry and any classic script the page runs (the saved-frame painter).
  for (const m of html.matchAll(/<script[^>]*src="\.\/([^"]+)"/g)) visit(m[1]);
  const scripts = [...seen].map((f) => statSync(join(dist, f)).size);
  const styles = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="\.\/([^"]+)"/g)].map((m) => statSync(join(dist, m[1])).size);
  const sum = (xs) => xs.reduce((a, b) => a + b, 0);
  return { script: sum(scripts), files: scripts.length, style: sum(styles) };
}

// One launch through the driver: the page's own timeline of its start.
async function phases() {
  const app = await launchApp({ config: DONE, workspace: true });
  try {
    await app.waitFor("[data-tour=nav] button", { visible: true });
    await app.execAsync(() => document.fonts.ready.then(() => new Promise((r) => setTimeout(r, 500))));
    return await app.exec(() => {
      const nav = performance.getEntriesByType("navigation")[0] ?? {
        responseEnd: performance.timing.responseEnd - performance.timing.navigationStart,
      };
      const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
      const fade = document.getAnimations().find((a) => a.animationName === "page-in");
      const fonts = [...document.fonts].filter((f) => f.status === "loaded");
      // Pairs, not an object: the driver hands objects back with their keys sorted.
      return [
        ["document received", nav?.responseEnd ?? NaN],
        ["first frame (saved frame or splash)", mark("tallyleaf:boot-frame")],
        ["DOM content loaded", nav?.domContentLoadedEventStart ?? NaN],
        ["load event", nav?.loadEventStart ?? NaN],
        ["script evaluated", mark("tallyleaf:main")],
        ["config asked", mark("tallyleaf:config-asked")],
        ["config answered", mark("tallyleaf:config")],
        ["shell committed", mark("tallyleaf:shell")],
        ["frame after the shell", mark("tallyleaf:shell-frame")],
        ["fade-in started", fade && fade.startTime !== null ? fade.startTime : NaN],
        ["fade-in ended", fade && fade.startTime !== null ? fade.startTime + fade.effect.getComputedTiming().endTime : NaN],
        ["fonts ready", mark("tallyleaf:fonts")],
        ["font faces loaded", fonts.length],
      ];
    });
  } finally {
    await app.close();
  }
}

async function main() {
  const session = await desktopSession();
  const home = appHome();
  const bigHome = PHASES_ONLY ? null : appHome(20000);
  const bareHome = mkdtempSync(join(tmpdir(), "tallyleaf-bench-bare-"));
  const f = (x) => x.toFixed(1);
  const loadBefore = load();
  try {
    if (!PHASES_ONLY) {
      const cpu = appPaintsOnCpu() && process.env[CPU_PAINTING] === undefined;
      const programs = [
        { cmd: BINARY, home },
        { cmd: BARE, home: bareHome },
        { cmd: BINARY, home: bigHome },
        ...(cpu ? [{ cmd: BARE, home: bareHome, env: { [CPU_PAINTING]: "1" } }] : []),
      ];
      const [appStart, bareStart, bigStart, bareCpuStart] = await paintTimes(session, programs, ROUNDS);
      const appPss = await memory(session, BINARY, home);
      const barePss = await memory(session, BARE, bareHome);
      const b = await bridge();
      console.log(`machine: load average ${loadBefore} before, ${load()} after (2 cores shared: compare ratios); ${renderer()}`);
      console.log(`start-up to first paint (median of ${ROUNDS}): tallyleaf ${f(median(appStart))} ms, ` +
        `bare ${f(median(bareStart))} ms, ratio ${(median(appStart) / median(bareStart)).toFixed(2)}`);
      console.log(`  tallyleaf runs: ${appStart.map(f).join(" ")}`);
      console.log(`  bare runs:      ${bareStart.map(f).join(" ")}`);
      console.log(`  painter: tallyleaf ${appPaintsOnCpu() ? "Skia's CPU painter" : "WebKit's default"}, bare WebKit's default`);
      if (bareCpuStart)
        console.log(`  bare with the same painter as tallyleaf: ${f(median(bareCpuStart))} ms, ratio ` +
          `${(median(appStart) / median(bareCpuStart)).toFixed(2)} (runs ${bareCpuStart.map(f).join(" ")})`);
      console.log(`start-up with a 20,000-entry workspace (median of ${ROUNDS}): ${f(median(bigStart))} ms, ratio to the ` +
        `small one ${(median(bigStart) / median(appStart)).toFixed(2)} (runs ${bigStart.map(f).join(" ")})`);
      // The stricter of the two bare windows is the limit.
      const bare = bareCpuStart ? Math.min(median(bareStart), median(bareCpuStart)) : median(bareStart);
      report("start-up to the shell's first paint", { figure: median(appStart), limit: bare,
        limitOf: bareCpuStart && median(bareCpuStart) < median(bareStart) ? "bare window, same painter" : "bare window",
        goal: "ratio <= 1.2" });
      report("start-up, 20,000-entry workspace", { figure: median(bigStart), limit: median(appStart), limitOf: "one-file workspace", goal: "ratio <= 1.1" });
      console.log(`bridge round trip, 10,000 calls: get_config p50 ${b.core[0].toFixed(3)} ms, p99 ${b.core[1].toFixed(3)} ms; ` +
        `echo p50 ${b.echo[0].toFixed(3)} ms, p99 ${b.echo[1].toFixed(3)} ms; p50 ratio ${(b.core[0] / b.echo[0]).toFixed(2)}`);
      console.log(`  mean per call (finer than the clock's steps): get_config ${b.core[2].toFixed(3)} ms, ` +
        `echo ${b.echo[2].toFixed(3)} ms, ratio ${(b.core[2] / b.echo[2]).toFixed(2)}`);
      report("bridge round trip, mean", { figure: b.core[2], limit: b.echo[2], limitOf: "echo handler", goal: "ratio <= 1.3" });
      report("bridge round trip, p99", { figure: b.core[1], limit: b.echo[1], limitOf: "echo handler", goal: "ratio <= 1.3" });
      report("memory (PSS of the process tree)", { figure: appPss / 1024, unit: "MiB", limit: barePss / 1024, limitOf: "bare window", goal: "ratio <= 1.2" });
      console.log(`PSS of the process tree: tallyleaf ${(appPss / 1024).toFixed(1)} MiB, bare ${(barePss / 1024).toFixed(1)} MiB, ` +
        `ratio ${(appPss / barePss).toFixed(2)}`);
    }
    const assets = firstPaintAssets();
    console.log(`script before the first paint: ${assets.script} bytes in ${assets.files} file(s); style sheets ${assets.style} bytes`);
    const traces = [];
    for (let i = 0; i <= ROUNDS; i++) {
      const t = await phases();
      if (i > 0) traces.push(t);
    }
    console.log(`start-up phases, page clock from navigation start (median of ${ROUNDS}; load average now ${load()}; ${renderer()}):`);
    for (const [i, [k]] of traces[0].entries()) {
      const xs = traces.map((t) => t[i][1]).filter((x) => typeof x === "number" && Number.isFinite(x));
      const unit = k === "font faces loaded" ? "" : " ms";
      console.log(`  ${k.padEnd(22)} ${xs.length ? (unit ? f(median(xs)) : median(xs)) + unit : "not measured"}`);
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
    if (bigHome) rmSync(bigHome, { recursive: true, force: true });
    rmSync(bareHome, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
