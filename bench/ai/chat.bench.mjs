// The free AI chat in the real window, against the provider stand-in:
//  1. building the context for a class folder of 40 files (text, Word,
//     workbooks and a 30-page PDF), first and second time, counting the
//     file reads that reach the core;
//  2. streaming a 2,000-chunk reply with code blocks and lists, recording
//     every frame's length meanwhile.
// Needs the desktop program built and the e2e harness's tools.
//
//   node bench/ai/chat.bench.mjs [screenshot.png]
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, REPO } from "../../tests/e2e/lib/app.mjs";
import { standIn } from "../../tests/e2e/lib/standin.mjs";
import { report } from "../lib/report.mjs";

const shot = process.argv[2];
const PANEL = "[data-page=agents] .ai-panel";
const fixture = (name) => readFileSync(join(REPO, "ui/assistant/fixtures", name));

// A PDF of `pages` pages with a few lines of text each.
function pdf(pages) {
  const objs = ["<< /Type /Catalog /Pages 2 0 R >>", ""];
  const kids = [];
  const font = 3 + pages * 2;
  for (let i = 0; i < pages; i++) {
    kids.push(`${3 + i * 2} 0 R`);
    let stream = "BT /F1 12 Tf 72 720 Td";
    for (let l = 0; l < 20; l++) stream += ` (Page ${i + 1} line ${l + 1}: photosynthesis and cellular respiration) Tj 0 -16 Td`;
    stream += " ET";
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${4 + i * 2} 0 R >>`);
    objs.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  objs[1] = `<< /Type /Pages /Kids [${kids.join(" ")}] /Count ${pages} >>`;
  objs.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  let s = "%PDF-1.4\n";
  const offsets = [];
  objs.forEach((o, i) => {
    offsets.push(s.length);
    s += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = s.length;
  s += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) s += `${String(off).padStart(10, "0")} 00000 n \n`;
  s += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(s, "latin1");
}

function classFolder() {
  const files = {};
  for (let i = 0; i < 30; i++) files[`Bio 110/notes/week-${i + 1}.md`] = `# Week ${i + 1}\n\n` + "Cells divide by mitosis. ".repeat(200);
  for (let i = 0; i < 4; i++) files[`Bio 110/readings/reading-${i + 1}.docx`] = fixture("guide.docx");
  for (let i = 0; i < 4; i++) files[`Bio 110/grades-${i + 1}.xlsx`] = fixture("grades.xlsx");
  files["Bio 110/Syllabus.pdf"] = pdf(30);
  files["Bio 110/cover.png"] = "not text";
  return files;
}

// 2,000 pieces of a reply with headings, lists and code blocks.
function replyChunks() {
  const chunks = [];
  for (let section = 0; chunks.length < 2000; section++) {
    const block = [
      `\n\n## Part ${section + 1}\n\n`,
      "Here is ",
      "what you ",
      "need to ",
      "know:\n\n",
      ...Array.from({ length: 6 }, (_, i) => `- point ${i + 1} about **cells**\n`),
      "\n```python\n",
      ...Array.from({ length: 8 }, (_, i) => `x${i} = ${i} * 2  # step\n`),
      "```\n",
    ];
    chunks.push(...block);
  }
  return chunks.slice(0, 2000);
}

async function main() {
  const t = { after: (fn) => process.on("exit", fn) };
  const provider = await standIn(t);
  const app = await launchApp({
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: "0.4.1", terminalEnabled: true, terminalNoticeSeen: true, aiChoice: "free" },
    workspace: classFolder(),
    env: { TALLYLEAF_TEST_PROVIDER_BASE: provider.base },
  });
  try {
    await app.click("[data-tour=tab-terminal]");
    const press = (label) =>
      app.waitUntil(
        (p, label) => {
          const b = [...document.querySelectorAll(p + " button")].find((x) => !x.disabled && x.textContent.trim().startsWith(label));
          b?.click();
          return !!b;
        },
        PANEL,
        label,
      );
    await press("+ Gemini");
    await app.type(`${PANEL} input[type=password]`, "AIza-bench-key-000001");
    await press("Save key");
    await app.waitUntil((p) => [...document.querySelectorAll(p + " .ai-card__title")].some((c) => c.textContent === "Bio 110"), PANEL);
    await app.exec((p) => [...document.querySelectorAll(p + " .ai-card")].find((c) => c.textContent.startsWith("Bio 110")).click(), PANEL);

    // Count the file reads that reach the core.
    await app.exec(() => {
      const handler = window.webkit.messageHandlers.tallyleaf;
      const post = handler.postMessage.bind(handler);
      window.__chatBench = { reads: 0 };
      handler.postMessage = (m) => {
        if (m && (m.cmd === "read_text_file" || m.cmd === "read_file_base64")) window.__chatBench.reads++;
        return post(m);
      };
    });

    const send = async (text) => {
      await app.exec(
        (p, text) => {
          const input = document.querySelector(p + " .ai-composer__input");
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
          window.__chatBench.sent = performance.now();
          window.__chatBench.reads = 0;
          document.querySelector(p + " .ai-composer__send").click();
        },
        PANEL,
        text,
      );
    };
    const untilAsked = () =>
      app.waitUntil(
        { timeout: 120000 },
        (p) => {
          const s = document.querySelector(p + " .ai-chat__status")?.textContent ?? "";
          const b = window.__chatBench;
          if (s.startsWith("Asking") && b.askedAt === undefined) b.askedAt = performance.now();
          return !!document.querySelector(p + " .ai-composer__send") && b.askedAt !== undefined;
        },
        PANEL,
      );

    for (const round of ["first", "second"]) {
      await app.exec(() => delete window.__chatBench.askedAt);
      await send(`Summarise the class (${round} time)`);
      await untilAsked();
      const r = await app.exec(() => ({ ms: window.__chatBench.askedAt - window.__chatBench.sent, reads: window.__chatBench.reads }));
      console.log(`context, ${round} time: ${r.ms.toFixed(0)} ms until the request, ${r.reads} file reads`);
      report(`chat context for 40 files, ${round} time`, { figure: r.ms });
    }
    const body = JSON.parse((await provider.control("log")).filter((x) => x.route === "chat").at(-1).body);
    console.log(`context sent: ${body.messages[0].content.length} characters`);

    // For reference: frames of the same window doing nothing for two seconds.
    const idleFrames = await app.execAsync(
      () =>
        new Promise((resolve) => {
          const frames = [];
          let last = performance.now();
          const end = last + 2000;
          const tick = (now) => {
            frames.push(now - last);
            last = now;
            if (now < end) requestAnimationFrame(tick);
            else resolve(frames);
          };
          requestAnimationFrame(tick);
        }),
    );
    console.log(`idle window: ${idleFrames.length} frames in 2 s, max ${Math.max(...idleFrames).toFixed(1)} ms`);
    const idleMedian = [...idleFrames].sort((a, b) => a - b)[Math.floor(idleFrames.length / 2)];

    // Streaming: the length of every frame while 2,000 chunks arrive.
    await provider.control("script", { provider: "gemini", route: "chat", replies: [{ kind: "stream", deltas: replyChunks(), delay_ms: 2 }] });
    await app.exec(() => {
      const b = window.__chatBench;
      b.frames = [];
      let last = performance.now();
      const tick = (now) => {
        b.frames.push(now - last);
        last = now;
        if (!b.stopFrames) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await app.exec(() => (window.__chatBench.askedAt = 0));
    await send("Stream a long answer");
    await app.waitUntil({ timeout: 120000 }, (p) => {
      const s = document.querySelector(p + " .ai-composer__send");
      const last = [...document.querySelectorAll(p + " .ai-bubble")].at(-1);
      return !!s && (last?.textContent ?? "").includes("Part 96");
    }, PANEL);
    await new Promise((r) => setTimeout(r, 500));
    const frames = await app.exec(() => {
      window.__chatBench.stopFrames = true;
      return window.__chatBench.frames;
    });
    const sorted = [...frames].sort((a, b) => a - b);
    const over = frames.filter((f) => f > 50).length;
    console.log(
      `streaming 2000 chunks: ${frames.length} frames, median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, ` +
        `p99 ${sorted[Math.floor(sorted.length * 0.99)].toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms, ${over} over 50 ms`,
    );
    report("chat streaming, frame p99", { figure: sorted[Math.floor(sorted.length * 0.99)], limit: idleMedian, limitOf: "idle frame" });
    report("chat streaming, frames over 50 ms", { figure: over, unit: "frames" });
    if (shot) await app.screenshot(shot);
  } finally {
    await app.close();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
