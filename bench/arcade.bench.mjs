// The Study Break arcade in the real window at 1400 × 900 CSS pixels and a
// device pixel ratio of 2 (GDK_SCALE=2):
//   frames    each game played for 30 s by a scripted player (restarting
//             after each death): frames per second, frame intervals (p50,
//             p99, max, how many over 20 ms) and the time spent inside the
//             page's animation-frame callbacks (p50, p99, max)
//   idle CPU  the program's whole process tree, in % of one core over 10 s:
//             a game running, the same game paused by a click elsewhere, and
//             the cabinet hidden by a small window while a game was running
//
// Needs a build, Xvfb and WebKitWebDriver. Not part of the test run. Under
// Xvfb, WebKitGTK's default (DMA-BUF) renderer delivers no animation frames
// unless something else asks for a repaint; run there with
// WEBKIT_DISABLE_DMABUF_RENDERER=1 (passed on to the program).
//
//   WEBKIT_DISABLE_DMABUF_RENDERER=1 node bench/arcade.bench.mjs [seconds=30] [game]
import { readFileSync, readdirSync } from "node:fs";
import { launchApp } from "../tests/e2e/lib/app.mjs";
import { report } from "./lib/report.mjs";

process.env.TALLYLEAF_XVFB_SCREEN = "3000x2000x24";
const SECONDS = Number(process.argv[2] ?? 30);
const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1" };
const GAMES = process.argv[3] ? [process.argv[3]] : ["climb", "serpent", "dodge", "flap"];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

// CPU time in clock ticks of the process and everything it started.
function ticks(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const f = readFileSync(`/proc/${p}/stat`, "utf8");
      const fields = f.slice(f.lastIndexOf(")") + 2).split(" ");
      total += Number(fields[11]) + Number(fields[12]);
    } catch {}
  }
  return total;
}

async function cpuPercent(pid, ms) {
  const a = ticks(pid);
  await sleep(ms);
  return ((ticks(pid) - a) / 100 / (ms / 1000)) * 100; // USER_HZ is 100
}

// A player for each game that keeps it going, and restarts it when it ends.
function scriptedPlayer(game, seconds) {
  const key = (type, k) => window.dispatchEvent(new KeyboardEvent(type, { key: k }));
  const intervals = [];
  const work = [];
  let last = 0;
  // Time every animation-frame callback the page runs.
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) =>
    raf((t) => {
      const s = performance.now();
      cb(t);
      work.push(performance.now() - s);
    });
  const tick = (t) => {
    if (last) intervals.push(t - last);
    last = t;
    if (!done) raf(tick);
  };
  let done = false;
  raf(tick);
  let n = 0;
  window.__stopPlayer = () => {
    clearInterval(drive);
    done = true;
  };
  const drive = setInterval(() => {
    n++;
    const status = document.querySelector(".cabinet").dataset.status;
    if (status !== "playing") {
      key("keydown", " ");
      key("keyup", " ");
      return;
    }
    if (game === "flap" && n % 7 === 0) key("keydown", " "), key("keyup", " ");
    if (game === "climb" || game === "dodge") {
      const dir = Math.floor(n / 20) % 2 ? "ArrowLeft" : "ArrowRight";
      key("keyup", dir === "ArrowLeft" ? "ArrowRight" : "ArrowLeft");
      key("keydown", dir);
    }
    if (game === "serpent" && n % 15 === 0) {
      const turn = ["ArrowUp", "ArrowRight", "ArrowDown", "ArrowLeft"][Math.floor(n / 15) % 4];
      key("keydown", turn);
      setTimeout(() => key("keyup", turn), 200);
    }
  }, 50);
  // Collected by a later call: while an asynchronous WebDriver script waits,
  // the page gets no animation frames.
  setTimeout(() => {
      done = true;
      clearInterval(drive);
      window.requestAnimationFrame = raf;
      const sort = (xs) => [...xs].sort((a, b) => a - b);
      const q = (s, p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
      const iv = sort(intervals);
      const wk = sort(work);
      window.__arcadeBench = {
        fps: intervals.length / seconds,
        interval: [q(iv, 0.5), q(iv, 0.99), iv.at(-1)],
        over20: iv.filter((x) => x > 20).length,
        work: [q(wk, 0.5), q(wk, 0.99), wk.at(-1)],
        dpr: devicePixelRatio,
        canvas: [document.querySelector("canvas").width, document.querySelector("canvas").height],
      };
    }, seconds * 1000);
}

const f = (x) => x.toFixed(2);

async function main() {
  for (const game of GAMES) {
    const app = await launchApp({ config: { ...DONE, arcadeGame: game }, workspace: true, env: { GDK_SCALE: "2" } });
    try {
      await app.setWindowRect({ width: 1400, height: 900 });
      await app.waitFor(".cabinet__stage", { visible: true });
      await sleep(1500);
      await app.click(".cabinet__stage");
      await app.exec(scriptedPlayer, game, SECONDS);
      await sleep(SECONDS * 1000);
      const r = await app.waitUntil(() => window.__arcadeBench);
      if (process.env.DEBUG) console.log(JSON.stringify(r));
      console.log(
        `${game.padEnd(8)} dpr ${r.dpr} canvas ${r.canvas.join("×")}  ${f(r.fps)} fps  interval p50 ${f(r.interval[0])} p99 ${f(r.interval[1])} max ${f(r.interval[2])} ms, ${r.over20} over 20 ms  callbacks p50 ${f(r.work[0])} p99 ${f(r.work[1])} max ${f(r.work[2])} ms`,
      );
      report(`arcade, ${game}: frames a second`, { figure: r.fps, unit: "fps" });
      if (game === "dodge") {
        // CPU with the game running (the scripted player keeps it going),
        // paused by a click elsewhere, and hidden by a small window.
        const focusCanvas = () => app.exec(() => document.querySelector("canvas.cabinet__canvas").focus());
        await app.exec(() => delete window.__arcadeBench);
        await app.exec(scriptedPlayer, game, 60);
        await focusCanvas();
        const playing = await cpuPercent(app.pid, 10000);
        await app.exec(() => window.__stopPlayer());
        await app.click(".workspace-path");
        await sleep(1000);
        const paused = await cpuPercent(app.pid, 10000);
        await focusCanvas();
        await app.setWindowRect({ width: 1400, height: 700 });
        await sleep(1500);
        const hidden = await cpuPercent(app.pid, 10000);
        const status = await app.exec(() => document.querySelector(".cabinet").dataset.status);
        report("arcade, CPU with the game paused", { figure: paused, unit: "% of a core" });
        report("arcade, CPU with the cabinet hidden", { figure: hidden, unit: "% of a core" });
        console.log(`cpu      dodge running ${f(playing)} %  paused ${f(paused)} %  cabinet hidden by a small window ${f(hidden)} % (status ${status}) of one core`);
      }
    } finally {
      await app.close();
    }
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
