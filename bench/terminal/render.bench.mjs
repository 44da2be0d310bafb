// Terminal output in the real window: the time for xterm.js to show `cat` of
// a large file run in a session (pty, core, the pipe the web process reads,
// page) against the same bytes, and the same text, fed to the same page
// listener directly, plus Ctrl+C under `yes` until the prompt is back on
// screen. Needs the desktop program built and the e2e
// harness's tools (Xvfb, WebKitWebDriver). The machine's load average is
// printed beside the figures: on a shared machine compare the ratio (both
// sides are measured in the same run, a round of each in turn).
//
//   node bench/terminal/render.bench.mjs [megabytes=20] [screenshot.png] [rounds=5]
//
// A first round of each side is run and not counted: it pays for compiling
// the page's code paths, which only the first use does.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { report } from "../lib/report.mjs";

const megabytes = Number(process.argv[2] ?? 20);
const shot = process.argv[3];
const ROUNDS = Number(process.argv[4] ?? 5);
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

    // Learn the session's id from its output: bytes from the window, or (from
    // a build that sends output as events) the events.
    await app.exec(() => {
      const b = (window.__termBench = { ids: [], streamed: false });
      const deliver = window.__tallyleafPtyOutput;
      if (deliver)
        Object.defineProperty(window, "__tallyleafPtyOutput", { value: (id, chunk) => {
          if (!b.ids.includes(id)) b.ids.push(id);
          b.streamed = true;
          deliver(id, chunk);
        } });
      const dispatch = window.__tallyleafDispatch;
      Object.defineProperty(window, "__tallyleafDispatch", { value: (batch) => {
        for (const [name, p] of batch) if (name === "pty-output" && !b.ids.includes(p.id)) b.ids.push(p.id);
        dispatch(batch);
      } });
    });
    // The shell takes the keyboard a frame after the tab opens; typing
    // before that would lose the rest of the line to it.
    await app.waitUntil((sel) => document.querySelector(sel)?.contains(document.activeElement), SHOWN);
    await app.type("[data-page=agents] .tt-composer__input", "PS1='PR''OMPT> '; echo RE''ADY\uE007");
    await onScreen("READY");
    const { id, streamed } = await app.exec(() => ({ id: window.__termBench.ids.at(-1), streamed: window.__termBench.streamed }));

    // Ctrl+C under yes, until the prompt is back on screen. First: the
    // direct feeds below hand the page bytes the session never sent.
    const latencies = [];
    for (let round = 0; round < 5; round++) {
      await app.invoke("pty_write", { id, data: "yes\r" });
      await new Promise((r) => setTimeout(r, 1500));
      const t = app.execAsync(
        (sel, id) =>
          new Promise((resolve) => {
            const t0 = performance.now();
            // Ctrl+C as the student presses it: a key in the terminal's own
            // input, through the page's write path.
            const input = document.querySelector(sel + " .xterm-helper-textarea");
            input.dispatchEvent(new KeyboardEvent("keydown", { key: "c", code: "KeyC", keyCode: 67, ctrlKey: true, bubbles: true, cancelable: true }));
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

    const core = [];
    const direct = [];
    const directText = [];
    for (let round = -1; round < ROUNDS; round++) {
      const counted = round >= 0;
      // Through the core: the page times from the keystroke to the marker on screen.
      const tag = `END${round + 1}`;
      const shown = onScreen(tag);
      await app.invoke("pty_write", { id, data: `clear; cat big.txt; echo ${tag.slice(0, 1)}''${tag.slice(1)}\r` });
      const took = await shown;
      if (counted) core.push(took);

      // Directly: the same text, in chunks the size the core sends, handed to
      // the page's output path for the same session: as UTF-8 bytes (what the
      // stream delivers) and, for comparison, as text.
      for (const [form, into] of streamed ? [["bytes", direct], ["text", directText]] : [["text", directText]]) {
        const took = await app.execAsync(
            (sel, id, mb, tag, form) =>
              new Promise((resolve) => {
                let l = "";
                for (let i = 0; i < 79; i++) l += String.fromCharCode(33 + ((i * 7) % 90));
                l += "\r\n";
                const text = l.repeat(Math.floor(4096 / l.length));
                const chunk = form === "bytes" ? new TextEncoder().encode(text) : text;
                const total = Math.ceil((mb * 1048576 * 81) / 80);
                window.__tallyleafDispatch([["pty-output", { id, chunk: "\x1b[H\x1b[2J" }]]);
                const t0 = performance.now();
                let sent = 0;
                const batch = [];
                while (sent < total) {
                  batch.push(["pty-output", { id, chunk }]);
                  sent += text.length;
                }
                batch.push(["pty-output", { id, chunk: `\r\n${tag}-${form}\r\n` }]);
                window.__tallyleafDispatch(batch);
                const look = () => {
                  const rows = document.querySelector(sel + " .xterm-rows")?.textContent ?? "";
                  if (rows.includes(`${tag}-${form}`)) resolve(performance.now() - t0);
                  else requestAnimationFrame(look);
                };
                look();
              }),
            SHOWN,
            id,
            megabytes,
            tag,
            form,
          );
        if (counted) into.push(took);
      }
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
    const rate = (v) => `best ${best(v).toFixed(0)} ms (${((mb / best(v)) * 1000).toFixed(1)} MB/s), median ${median(v).toFixed(0)} ms`;
    const ratio = (v) => `best ${(best(v) / best(core)).toFixed(2)}, median ${(median(v) / median(core)).toFixed(2)}`;
    console.log(`through the core:  ${rate(core)}`);
    if (direct.length) console.log(`direct, as bytes:   ${rate(direct)}`);
    console.log(`direct, as text:    ${rate(directText)}`);
    if (direct.length) console.log(`ratio direct/core time, bytes (the form the page is sent): ${ratio(direct)} (target >= 0.80)`);
    console.log(`ratio direct/core time, text: ${ratio(directText)}`);
    console.log(`Ctrl+C under yes until the prompt is on screen: median ${median(latencies).toFixed(0)} ms, max ${Math.max(...latencies).toFixed(0)} ms (${latencies.map((x) => x.toFixed(0)).join(", ")})`);
    // The ratio is the direct feed's time over the core's: above 1 the window beats it.
    const fed = direct.length ? direct : directText;
    report("terminal rendering, time vs xterm.js fed directly", { figure: median(fed), limit: median(core), limitOf: "through the core", goal: "ratio >= 1.0" });
    report("Ctrl+C under yes to the prompt, median", { figure: median(latencies), goal: "figure < 150" });
    report("Ctrl+C under yes to the prompt, max", { figure: Math.max(...latencies), goal: "figure < 300" });
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
