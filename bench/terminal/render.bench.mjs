// Terminal output in the real window: the time for xterm.js to show `cat` of
// a large file run in a session (core, bridge, events, page) against the same
// text fed to the same page listener directly, plus Ctrl+C under `yes` until
// the prompt is back on screen. Needs the desktop program built and the e2e
// harness's tools (Xvfb, WebKitWebDriver). The machine's load average is
// printed beside the figures: on a shared machine compare the ratio (both
// sides are measured in the same run, a round of each in turn).
//
//   node bench/terminal/render.bench.mjs [megabytes=20] [screenshot.png] [rounds=3]
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp } from "../../tests/e2e/lib/app.mjs";

const megabytes = Number(process.argv[2] ?? 20);
const shot = process.argv[3];
const ROUNDS = Number(process.argv[4] ?? 3);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const renderer = () =>
  process.env.WEBKIT_DISABLE_DMABUF_RENDERER === "1" ? "renderer: DMA-BUF off" : "renderer: WebKit's default (DMA-BUF)";

// 79 printable characters and a line feed, as the core benchmark writes.
function line() {
  let s = "";
  for (let i = 0; i < 79; i++) s += String.fromCharCode(33 + ((i * 7) % 90));
  return s + "\n";
}

const SHOWN = "[data-page=agents] .tt-session:not([hidden])";

async function main() {
  const loadBefore = load();
  const app = await launchApp({
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true, terminalNoticeSeen: true, aiChoice: "claude" },
    workspace: true,
  });
  try {
    const text = line().repeat(Math.ceil((megabytes << 20) / 80));
    writeFileSync(join(app.workspace, "big.txt"), text);
    await app.click("[data-tour=tab-terminal]");
    await app.waitFor(SHOWN + " .xterm-rows", { visible: true });

    // Learn the shown session's id from the events, and count what arrives.
    await app.exec(() => {
      const b = (window.__termBench = { ids: new Set(), bytes: 0 });
      const dispatch = window.__tallyleafDispatch;
      window.__tallyleafDispatch = (batch) => {
        for (const [name, p] of batch)
          if (name === "pty-output") {
            b.ids.add(p.id);
            b.bytes += p.chunk.length;
          }
        dispatch(batch);
      };
    });
    const onScreen = (needle) =>
      app.execAsync(
        (sel, needle) =>
          new Promise((resolve) => {
            const t0 = performance.now();
            const look = () => {
              const rows = document.querySelector(sel + " .xterm-rows")?.textContent ?? "";
              if (rows.replace(/\u00a0/g, " ").includes(needle)) resolve(performance.now() - t0);
              else requestAnimationFrame(look);
            };
            look();
          }),
        SHOWN,
        needle,
      );

    // The shell takes the keyboard a frame after the tab opens; typing
    // before that would lose the rest of the line to it.
    await app.waitUntil((sel) => document.querySelector(sel)?.contains(document.activeElement), SHOWN);
    await app.type("[data-page=agents] .tt-composer__input", "PS1='PR''OMPT> '; echo RE''ADY\uE007");
    await onScreen("READY");
    const id = await app.exec(() => [...window.__termBench.ids].pop());

    const core = [];
    const direct = [];
    for (let round = 0; round < ROUNDS; round++) {
      // Through the core: the page times from the keystroke to the marker on screen.
      const tag = `END${round}`;
      const shown = onScreen(tag);
      await app.invoke("pty_write", { id, data: `clear; cat big.txt; echo ${tag.slice(0, 1)}''${tag.slice(1)}\r` });
      core.push(await shown);

      // Directly: the same text, in chunks the size the core sends, handed to
      // the page's event dispatch for the same session.
      direct.push(
        await app.execAsync(
          (sel, id, mb, tag) =>
            new Promise((resolve) => {
              let l = "";
              for (let i = 0; i < 79; i++) l += String.fromCharCode(33 + ((i * 7) % 90));
              l += "\r\n";
              const chunk = l.repeat(Math.floor(4096 / l.length));
              const total = Math.ceil((mb * 1048576 * 81) / 80);
              window.__tallyleafDispatch([["pty-output", { id, chunk: "\x1b[H\x1b[2J" }]]);
              const t0 = performance.now();
              let sent = 0;
              const batch = [];
              while (sent < total) {
                batch.push(["pty-output", { id, chunk }]);
                sent += chunk.length;
              }
              batch.push(["pty-output", { id, chunk: `\r\n${tag}-direct\r\n` }]);
              window.__tallyleafDispatch(batch);
              const look = () => {
                const rows = document.querySelector(sel + " .xterm-rows")?.textContent ?? "";
                if (rows.includes(`${tag}-direct`)) resolve(performance.now() - t0);
                else requestAnimationFrame(look);
              };
              look();
            }),
          SHOWN,
          id,
          megabytes,
          tag,
        ),
      );
    }

    // Ctrl+C under yes, until the prompt is back on screen.
    const latencies = [];
    for (let round = 0; round < 5; round++) {
      await app.invoke("pty_write", { id, data: "yes\r" });
      await new Promise((r) => setTimeout(r, 1500));
      const t = app.execAsync(
        (sel, id) =>
          new Promise((resolve) => {
            const t0 = performance.now();
            window.webkit.messageHandlers.tallyleaf.postMessage({ key: window.__TALLYLEAF__.key, cmd: "pty_write", args: { id, data: "\x03" } });
            const look = () => {
              const rows = (document.querySelector(sel + " .xterm-rows")?.textContent ?? "").replace(/\u00a0/g, " ");
              const last = rows.trimEnd();
              if (last.endsWith("PROMPT>")) resolve(performance.now() - t0);
              else requestAnimationFrame(look);
            };
            look();
          }),
        SHOWN,
        id,
      );
      latencies.push(await t);
    }

    if (shot) {
      await app.invoke("pty_write", { id, data: "clear; ls -la; echo 'grüße ✓ €'\r" });
      await new Promise((r) => setTimeout(r, 1500));
      await app.screenshot(shot);
    }

    const best = (v) => Math.min(...v);
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    const mb = (megabytes * 81) / 80;
    console.log(`machine: load average ${loadBefore} before, ${load()} after (2 cores shared: compare ratios); ${renderer()}`);
    console.log(`output: ${megabytes} MB of text (${mb.toFixed(1)} MB with line ends), ${ROUNDS} rounds`);
    console.log(`through the core:  best ${best(core).toFixed(0)} ms (${((mb / best(core)) * 1000).toFixed(1)} MB/s), median ${median(core).toFixed(0)} ms`);
    console.log(`direct in the page: best ${best(direct).toFixed(0)} ms (${((mb / best(direct)) * 1000).toFixed(1)} MB/s), median ${median(direct).toFixed(0)} ms`);
    console.log(`ratio direct/core time: best ${(best(direct) / best(core)).toFixed(2)}, median ${(median(direct) / median(core)).toFixed(2)} (target >= 0.80)`);
    console.log(`Ctrl+C under yes until the prompt is on screen: median ${median(latencies).toFixed(0)} ms, max ${Math.max(...latencies).toFixed(0)} ms`);
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
