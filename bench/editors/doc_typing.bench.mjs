// Typing into a long document in the real window:
//   key to paint   from the key's keydown in the page to the end of the frame
//                  that shows its character (a task queued from the next
//                  animation frame runs after that frame is painted), for
//                  keys pressed 60 ms apart in the middle of a 30-page
//                  document (about 15,000 words, headings, lists, two tables)
//   during saves   the same for the keys pressed while an autosave runs
//                  (typing in bursts with pauses just over the save delay)
//   autosave       the tree's serialisation (engine JSON + text) and the
//                  whole-file write through the bridge, median of 10
//
// Needs a build (./scripts/build.sh), Xvfb and WebKitWebDriver. Not part of
// the test run. Under Xvfb, WebKitGTK's DMA-BUF renderer starves animation
// frames; run with WEBKIT_DISABLE_DMABUF_RENDERER=1 (passed on to the
// program).
//
//   WEBKIT_DISABLE_DMABUF_RENDERER=1 node bench/editors/doc_typing.bench.mjs [keys=300]
import { cpus, loadavg } from "node:os";
import { launchApp } from "../../tests/e2e/lib/app.mjs";
import { report } from "../lib/report.mjs";

const KEYS = Number(process.argv[2] ?? 300);
const DONE = { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1" };

const WORDS = "the cell membrane regulates transport of ions nutrients and waste while proteins embedded in the lipid bilayer act as channels pumps and receptors".split(" ");
function sentence(i, n) {
  const out = [];
  for (let k = 0; k < n; k++) out.push(WORDS[(i * 7 + k * 3) % WORDS.length]);
  return out.join(" ") + ".";
}
const text = (t) => [{ type: "text", text: t }];
const para = (i) => ({ type: "paragraph", content: text(`${sentence(i, 30)} ${sentence(i + 1, 30)} ${sentence(i + 2, 30)}`) });
function table(rows, cols) {
  const cell = (type, t) => ({ type, attrs: { colspan: 1, rowspan: 1, colwidth: null }, content: [{ type: "paragraph", content: text(t) }] });
  return {
    type: "table",
    content: Array.from({ length: rows }, (_, r) => ({
      type: "tableRow",
      content: Array.from({ length: cols }, (_, c) => cell(r === 0 ? "tableHeader" : "tableCell", `r${r} c${c} ${WORDS[(r + c) % WORDS.length]}`)),
    })),
  };
}

// About 15,000 words: 30 sections of a heading, five 90-word paragraphs and a
// three-item list; two tables along the way.
function longDocument() {
  const content = [];
  for (let s = 0; s < 30; s++) {
    content.push({ type: "heading", attrs: { level: (s % 3) + 1, textAlign: null }, content: text(`Section ${s + 1}`) });
    for (let p = 0; p < 5; p++) content.push(para(s * 5 + p));
    content.push({
      type: "bulletList",
      content: [0, 1, 2].map((i) => ({ type: "listItem", content: [{ type: "paragraph", content: text(sentence(s + i, 12)) }] })),
    });
    if (s === 10 || s === 20) content.push(table(8, 4));
  }
  return { kind: "tallyleaf/doc", v: 1, doc: { type: "doc", content } };
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

async function typeKeys(app, count, pauseMs, burst = 0, burstPauseMs = 0) {
  const actions = [];
  for (let i = 0; i < count; i++) {
    const ch = "abcdefghij"[i % 10];
    actions.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch }, { type: "pause", duration: pauseMs });
    if (burst && (i + 1) % burst === 0) actions.push({ type: "pause", duration: burstPauseMs });
  }
  await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}

async function main() {
  const file = longDocument();
  const app = await launchApp({ config: DONE, workspace: { "Notes/Long.tldoc": JSON.stringify(file, null, 2) } });
  try {
    const words = JSON.stringify(file).match(/"text":"([^"]*)"/g).join(" ").split(/\s+/).length;
    await app.click("[data-tour=tab-documents]");
    await app.click('[data-page=documents] .docs-folder[data-path="Notes"]');
    await app.click('[data-page=documents] .docs-file[data-path="Notes/Long.tldoc"]');
    await app.waitUntil({ timeout: 60000 }, () => document.querySelector(".ed-status[data-status]")?.dataset.status === "saved");
    // The cursor into the middle of the document, scrolled into view.
    await app.exec(() => {
      const editor = document.querySelector(".ProseMirror").editor;
      editor.chain().focus().setTextSelection(Math.floor(editor.state.doc.content.size / 2)).scrollIntoView().run();
    });
    await app.exec(() => {
      window.__lat = [];
      window.__saving = [];
      new MutationObserver(() => {
        const s = document.querySelector(".ed-status[data-status]")?.dataset.status;
        if (s === "saving") window.__saving.push(performance.now());
      }).observe(document.querySelector(".ed-status[data-status]"), { attributes: true });
      document.addEventListener(
        "keydown",
        () => {
          const t0 = performance.now();
          requestAnimationFrame(() => setTimeout(() => window.__lat.push([t0, performance.now() - t0])));
        },
        true,
      );
    });

    // How often the window paints when nothing happens: the floor of any
    // key-to-paint figure (a key waits for the next frame however little it
    // costs). Measured before and after the typing, in this run.
    const idleFrames = () =>
      app.execAsync(
        () =>
          new Promise((resolve) => {
            const times = [];
            const tick = (t) => {
              times.push(t);
              if (times.length < 121) requestAnimationFrame(tick);
              else resolve(times.slice(1).map((v, i) => v - times[i]));
            };
            requestAnimationFrame(tick);
          }),
      );
    const idleBefore = await idleFrames();
    await typeKeys(app, KEYS, 60);
    await new Promise((r) => setTimeout(r, 1500));
    const steady = (await app.exec(() => window.__lat.splice(0))).map(([, d]) => d);

    // Bursts of 5 keys with 750 ms pauses: each pause lets a save start,
    // and the next burst is typed while it runs.
    await typeKeys(app, 100, 40, 5, 750);
    await new Promise((r) => setTimeout(r, 1500));
    const { lat, saving } = await app.exec(() => ({ lat: window.__lat.splice(0), saving: window.__saving }));
    const duringSave = lat.filter(([t0]) => saving.some((s) => t0 >= s && t0 - s < 300)).map(([, d]) => d);
    const idle = [...idleBefore, ...(await idleFrames())];

    const save = await app.execAsync(async () => {
      const editor = document.querySelector(".ProseMirror").editor;
      const key = window.__TALLYLEAF__.key;
      const ser = [];
      const write = [];
      let bytes = 0;
      for (let i = 0; i < 10; i++) {
        let t = performance.now();
        const textOut = JSON.stringify({ kind: "tallyleaf/doc", v: 1, doc: editor.state.doc.toJSON() }, null, 2);
        ser.push(performance.now() - t);
        bytes = textOut.length;
        t = performance.now();
        const reply = JSON.parse(
          await window.webkit.messageHandlers.tallyleaf.postMessage({
            key,
            cmd: "write_text_file",
            args: { relPath: "Notes/Long copy.tldoc", contents: textOut },
          }),
        );
        if (reply.err) throw reply.err;
        write.push(performance.now() - t);
      }
      const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      return { ser: med(ser), write: med(write), bytes };
    });

    // What one typed character costs the page itself: the transaction, the
    // editor's own listeners and the layout of the changed page.
    const engine = await app.exec(() => {
      const editor = document.querySelector(".ProseMirror").editor;
      const d = [];
      for (let i = 0; i < 200; i++) {
        const t = performance.now();
        editor.view.dispatch(editor.state.tr.insertText("x"));
        void document.body.offsetHeight;
        d.push(performance.now() - t);
      }
      d.sort((a, b) => a - b);
      return [d[100], d[198]];
    });

    const f = (x) => x.toFixed(1);
    console.log(`load average while measuring: ${loadavg().map((x) => x.toFixed(1)).join(" ")} on ${cpus().length} cores`);
    // A key lands at a random point of a frame: with nothing to do it is
    // painted half a frame later on average, a whole frame at worst.
    console.log(`idle frame interval, 240 frames before and after typing: median ${f(pct(idle, 50))} ms, p99 ${f(pct(idle, 99))} ms`);
    console.log(`one character in the page (transaction, listeners, layout), 200 in a row: p50 ${f(engine[0])} ms, p99 ${f(engine[1])} ms`);
    console.log(`document: ${file.doc.content.length} blocks, about ${words} words`);
    console.log(`key to paint, ${steady.length} keys 60 ms apart: p50 ${f(pct(steady, 50))} ms, p99 ${f(pct(steady, 99))} ms, max ${f(Math.max(...steady))} ms`);
    // The goal counts frames: p99 key to paint within three idle frames.
    report("document editor, key to paint p99", { figure: pct(steady, 99), limit: pct(idle, 50), limitOf: "idle frame", goal: "ratio <= 3" });
    console.log(`  over the idle floor (p50 minus half the idle median): ${f(pct(steady, 50) - pct(idle, 50) / 2)} ms`);
    if (duringSave.length)
      console.log(`key to paint while an autosave runs, ${duringSave.length} keys: p50 ${f(pct(duringSave, 50))} ms, p99 ${f(pct(duringSave, 99))} ms, max ${f(Math.max(...duringSave))} ms`);
    else console.log("key to paint while an autosave runs: no key landed inside a save");
    console.log(`autosave of ${(save.bytes / 1024).toFixed(0)} KiB: serialisation ${f(save.ser)} ms, write through the bridge ${f(save.write)} ms (medians of 10)`);
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
