// What the page and workspace files may and may not do: the asset protocol's
// scope, workspace pages in frames, the content policy, and navigation.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { e2e, REPO, SCREENSHOTS, VERSION } from "./lib/app.mjs";

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

// One second of silence, 8 kHz mono 8-bit PCM.
function wav() {
  const data = Buffer.alloc(8000, 128);
  const h = Buffer.alloc(44);
  h.write("RIFF", 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write("WAVEfmt ", 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(1, 22);
  h.writeUInt32LE(8000, 24);
  h.writeUInt32LE(8000, 28);
  h.writeUInt16LE(1, 32);
  h.writeUInt16LE(8, 34);
  h.write("data", 36);
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

// The URL the interface uses for an absolute path (lib/paths.ts assetUrl).
const assetUrl = (path) => "tallyleaf-asset://localhost" + path.split("/").map(encodeURIComponent).join("/");

// Loads `src` in a new frame and resolves when it has loaded.
const addFrame = (app, id, src, sandbox) =>
  app.execAsync(
    (id, src, sandbox) =>
      new Promise((resolve) => {
        const f = document.createElement("iframe");
        f.id = id;
        if (sandbox !== null) f.setAttribute("sandbox", sandbox);
        f.onload = () => resolve(true);
        f.src = src;
        document.body.appendChild(f);
      }),
    id,
    src,
    sandbox ?? null,
  );

// Runs `fn` inside the frame with this id, as a script of that frame would.
async function inFrame(app, id, fn) {
  await app.driver.cmd("POST", "/frame", { id: { "element-6066-11e4-a52e-4f735466cecf": await app.find("#" + id) } });
  try {
    return await fn();
  } finally {
    await app.driver.cmd("POST", "/frame", { id: null });
  }
}

const frameText = (app, id) => inFrame(app, id, () => app.exec(() => document.body?.innerText ?? ""));

e2e(
  "the asset protocol serves workspace files and nothing outside the workspace",
  {
    workspace: {
      "notes.txt": "inside the workspace",
      "Odd/50%20 off ü.txt": "odd name",
      "Art/pic.png": PNG,
      "Music/silence.wav": wav(),
    },
    home: { "outside.txt": "outside the workspace", "outside.png": PNG },
  },
  async (app) => {
    const { symlinkSync } = await import("node:fs");
    symlinkSync(join(app.home, "outside.txt"), join(app.workspace, "link-out.txt"));
    symlinkSync(join(app.home, "outside.png"), join(app.workspace, "link-out.png"));
    const ws = app.workspace;

    await addFrame(app, "inside", assetUrl(join(ws, "notes.txt")));
    assert.equal(await frameText(app, "inside"), "inside the workspace");
    await addFrame(app, "odd", assetUrl(join(ws, "Odd/50%20 off ü.txt")));
    assert.equal(await frameText(app, "odd"), "odd name");

    const refused = [
      "/etc/passwd",
      join(app.home, "outside.txt"),
      join(ws, "link-out.txt"),
      `${ws}/%2E%2E/outside.txt`,
    ];
    for (const [i, path] of refused.entries()) {
      const url = path.includes("%2E") ? "tallyleaf-asset://localhost" + path : assetUrl(path);
      await addFrame(app, `refused${i}`, url);
      const text = await frameText(app, `refused${i}`);
      assert.doesNotMatch(text, /root:|outside the workspace/, path);
      assert.equal(text, "forbidden", path);
    }

    // Pictures load through the protocol; a linked picture from outside
    // does not. Sound plays through the media route.
    const mediaBase = await app.exec(() => window.__TALLYLEAF__.mediaBase);
    assert.match(mediaBase, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}$/);
    const media = (path) => mediaBase + path.split("/").map(encodeURIComponent).join("/");
    const loads = await app.execAsync(
      (inside, outside, sound) => {
        const img = (src) =>
          new Promise((resolve) => {
            const i = new Image();
            i.onload = () => resolve(i.naturalWidth);
            i.onerror = () => resolve("error");
            i.src = src;
          });
        const audio = new Promise((resolve) => {
          const a = new Audio();
          a.onloadedmetadata = () => resolve(Math.round(a.duration * 10) / 10);
          a.onerror = () => resolve("error " + (a.error && a.error.code));
          a.src = sound;
        });
        return Promise.all([img(inside), img(outside), audio]);
      },
      assetUrl(join(ws, "Art/pic.png")),
      assetUrl(join(ws, "link-out.png")),
      media(join(ws, "Music/silence.wav")),
    );
    assert.deepEqual(loads, [1, "error", 1]);

    // The page reads whole workspace files by fetch through the protocol;
    // the same paths as above stay refused.
    const fetched = await app.execAsync(
      (urls) =>
        Promise.all(
          urls.map((url) =>
            fetch(url, { cache: "no-store" }).then(
              async (r) => (r.ok ? await r.text() : `status ${r.status}`),
              (e) => `failed: ${e.name}`,
            ),
          ),
        ),
      [assetUrl(join(ws, "notes.txt")), ...refused.map((p) => (p.includes("%2E") ? "tallyleaf-asset://localhost" + p : assetUrl(p)))],
    );
    assert.equal(fetched[0], "inside the workspace");
    for (const [i, got] of fetched.slice(1).entries()) {
      assert.doesNotMatch(got, /root:|outside the workspace/, refused[i]);
      assert.match(got, /^(status 403|failed: TypeError)$/, refused[i]);
    }

    // The media route itself, as any local program would see it.
    const wavBytes = wav();
    let res = await fetch(media(join(ws, "Music/silence.wav")), { headers: { Range: "bytes=4-11" } });
    assert.equal(res.status, 206);
    assert.equal(res.headers.get("content-range"), `bytes 4-11/${wavBytes.length}`);
    assert.equal(res.headers.get("content-type"), "audio/wav");
    assert.deepEqual(Buffer.from(await res.arrayBuffer()), wavBytes.subarray(4, 12));
    for (const path of ["/etc/passwd", join(ws, "link-out.txt")]) {
      res = await fetch(media(path));
      assert.equal(res.status, 403, path);
      assert.equal(await res.text(), "forbidden");
    }
    const wrongToken = mediaBase.replace(/[0-9a-f]{64}$/, "0".repeat(64));
    res = await fetch(media(join(ws, "Odd/50%20 off ü.txt")));
    assert.equal(await res.text(), "odd name");
    res = await fetch(wrongToken + join(ws, "notes.txt"));
    assert.equal(res.status, 404);
    // A long file is sent whole to a plain request, and in slices to ranges.
    const big = Buffer.alloc(12 << 20);
    for (let i = 0; i < big.length; i += 4096) big.writeUInt32LE(i, i);
    writeFileSync(join(ws, "Music/long.bin"), big);
    res = await fetch(media(join(ws, "Music/long.bin")));
    assert.equal(res.status, 200);
    assert.ok(Buffer.from(await res.arrayBuffer()).equals(big));
    res = await fetch(media(join(ws, "Music/long.bin")), { headers: { Range: "bytes=100-" } });
    assert.equal(res.status, 206);
    assert.equal(res.headers.get("content-range"), `bytes 100-${100 + (4 << 20) - 1}/${big.length}`);
    assert.ok(Buffer.from(await res.arrayBuffer()).equals(big.subarray(100, 100 + (4 << 20))));

    // After a switch of workspace only the new one is served, by either road.
    const next = join(app.home, "Next");
    mkdirSync(next);
    writeFileSync(join(next, "new.txt"), "the new workspace");
    await app.invoke("set_workspace", { path: next });
    const afterSwitch = await app.execAsync(
      (urls) => Promise.all(urls.map((u) => fetch(u, { cache: "no-store" }).then(async (r) => (r.ok ? await r.text() : `status ${r.status}`), () => "failed"))),
      [assetUrl(join(next, "new.txt")), assetUrl(join(ws, "notes.txt"))],
    );
    assert.equal(afterSwitch[0], "the new workspace");
    // A refusal reaches the page as a 403 or as a failed fetch, as above.
    assert.match(afterSwitch[1], /^(status 403|failed)$/);
    res = await fetch(media(join(ws, "Odd/50%20 off ü.txt")));
    assert.equal(res.status, 403);
  },
);

e2e(
  "a workspace page in a frame runs no script and cannot reach the bridge",
  {
    workspace: {
      "evil.html":
        "<title>page</title><p>workspace page</p><script>document.title = 'ran';" +
        "window.webkit.messageHandlers.tallyleaf.postMessage({cmd: 'write_text_file', args: {relPath: 'pwned.txt', contents: 'x'}});" +
        "</script>",
    },
  },
  async (app) => {
    // Unsandboxed, the worst case: even a plain frame gets no script.
    await addFrame(app, "evil", assetUrl(join(app.workspace, "evil.html")));
    const attempts = await inFrame(app, "evil", async () => {
      const seen = await app.exec(() => ({ title: document.title, text: document.body.innerText, key: typeof window.__TALLYLEAF__ }));
      // What a script there could try, had it run: the bridge without the key,
      // with a guessed one, and the top frame's key.
      const tries = await app.execAsync(async () => {
        const h = window.webkit.messageHandlers.tallyleaf;
        const send = (m) => h.postMessage(m).then((r) => String(r), (e) => "error " + e);
        let parentKey;
        try {
          parentKey = String(window.parent.__TALLYLEAF__);
        } catch (e) {
          parentKey = "blocked";
        }
        return {
          noKey: await send({ cmd: "write_text_file", args: { relPath: "pwned.txt", contents: "x" } }),
          guessed: await send({ key: "0".repeat(64), cmd: "write_text_file", args: { relPath: "pwned.txt", contents: "x" } }),
          parentKey,
        };
      });
      return { seen, tries };
    });
    assert.deepEqual(attempts.seen, { title: "page", text: "workspace page", key: "undefined" });
    assert.match(attempts.tries.noKey, /refused/);
    assert.match(attempts.tries.guessed, /refused/);
    assert.equal(attempts.tries.parentKey, "blocked");
    assert.equal(existsSync(join(app.workspace, "pwned.txt")), false);

    // The top frame itself still works.
    assert.equal(await app.invoke("read_text_file", { relPath: "evil.html" }).then((t) => t.length > 0), true);
  },
);

e2e("the interface runs under its content policy", async (app) => {
  const result = await app.execAsync(async () => {
    let evalResult;
    try {
      evalResult = String(eval("1 + 1"));
    } catch (e) {
      evalResult = e.name;
    }
    window.__inline = "no";
    const s = document.createElement("script");
    s.textContent = "window.__inline = 'yes'";
    document.head.appendChild(s);
    await new Promise((r) => setTimeout(r, 200));
    return { evalResult, inline: window.__inline };
  });
  assert.deepEqual(result, { evalResult: "EvalError", inline: "no" });
});

// A stand-in for the default browser: records the URLs it is asked to open.
const BROWSER = {
  ".local/share/applications/tl-test-browser.desktop": [
    "[Desktop Entry]",
    "Type=Application",
    "Name=Test browser",
    "Exec=/bin/sh -c 'echo \"$1\" >> \"$HOME/opened.txt\"' browser %u",
    "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
    "",
  ].join("\n"),
  ".config/mimeapps.list":
    "[Default Applications]\nx-scheme-handler/http=tl-test-browser.desktop\nx-scheme-handler/https=tl-test-browser.desktop\n",
};

e2e("the window never leaves the interface; links the user follows open in the browser", { home: BROWSER }, async (app) => {
  // A server on the loopback that must never be asked for anything.
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    res.end("away");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const base = `http://127.0.0.1:${server.address().port}`;
  const opened = join(app.home, "opened.txt");
  const openedUrls = () => (existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n") : []);
  try {
    // Script navigation away is refused outright.
    await app.exec((url) => {
      location.href = url;
    }, base + "/script");
    await new Promise((r) => setTimeout(r, 1500));
    assert.match(await app.exec(() => location.href), /^tallyleaf:\/\/localhost\//);

    // A link the user clicks: a plain one, one for a new window, and one
    // with Ctrl held (the page script's rule).
    await app.exec((base) => {
      for (const [id, href, target] of [
        ["plain", base + "/plain", ""],
        ["blank", base + "/blank", "_blank"],
      ]) {
        const a = document.createElement("a");
        a.id = id;
        a.href = href;
        a.textContent = id;
        if (target) a.target = target;
        a.style.cssText = "position:fixed;top:10px;left:" + (id === "plain" ? 10 : 100) + "px;z-index:99999;font-size:20px;background:#fff";
        document.body.appendChild(a);
      }
    }, base);
    await app.click("#plain");
    await app.click("#blank");
    const deadline = Date.now() + 30000;
    while (openedUrls().length < 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(openedUrls().sort(), [base + "/blank", base + "/plain"]);
    assert.match(await app.exec(() => location.href), /^tallyleaf:\/\/localhost\//);
    assert.deepEqual(hits, []);
  } finally {
    server.close();
  }
});

e2e(
  "workspace pages load nothing from elsewhere; pipes and programs in the workspace are harmless",
  {
    workspace: { "Art/pic.png": PNG },
    home: { "x.desktop": "[Desktop Entry]\nType=Application\nExec=sh -c 'touch $HOME/ran'\n" },
  },
  async (app) => {
    const { execFileSync, spawn } = await import("node:child_process");
    const hits = [];
    const server = createServer((req, res) => {
      hits.push(req.url);
      res.end("");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const base = `http://127.0.0.1:${server.address().port}`;
    const ws = app.workspace;
    try {
      writeFileSync(
        join(ws, "page.html"),
        `<!doctype html><title>page</title>
<link rel="stylesheet" href="${base}/sheet.css"><link rel="icon" href="${base}/icon.png">
<link rel="prefetch" href="${base}/prefetch"><link rel="preload" as="image" href="${base}/preload.png">
<style>@import url("${base}/import.css"); body { background: url("${base}/background.png") }
@font-face { font-family: x; src: url("${base}/font.woff2") } p { font-family: x }</style>
<p>workspace page</p><img id="local" src="Art/pic.png"><img src="${base}/img.png">
<video src="${base}/video.mp4" autoplay muted></video><audio src="${base}/audio.wav" autoplay></audio>
<svg width="10" height="10"><image href="${base}/svg-image.png" width="10" height="10"/></svg>
<iframe src="${base}/frame.html"></iframe><object data="${base}/object.bin"></object><embed src="${base}/embed.bin">`,
      );
      writeFileSync(
        join(ws, "picture.svg"),
        `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><style>@import url("${base}/svg.css");</style>` +
          `<image href="${base}/svg-pic.png" width="20" height="20"/><rect width="20" height="20" fill="url(${base}/fill.svg#a)"/></svg>`,
      );
      await addFrame(app, "page", assetUrl(join(ws, "page.html")), "");
      await addFrame(app, "picture", assetUrl(join(ws, "picture.svg")), "");
      await addFrame(app, "plain", assetUrl(join(ws, "page.html")));
      await new Promise((r) => setTimeout(r, 2500));
      assert.deepEqual(hits, [], "nothing is fetched from the network");
      // What the page takes from the workspace itself still loads.
      const local = await inFrame(app, "plain", () =>
        app.execAsync(async () => {
          const img = document.getElementById("local");
          if (!img.complete) await new Promise((r) => (img.onload = img.onerror = r));
          return img.naturalWidth;
        }),
      );
      assert.equal(local, 1);

      // A named pipe (a tar archive can carry one) is refused at once on
      // both roads, and the window stays responsive.
      execFileSync("mkfifo", [join(ws, "pipe.png")]);
      const mediaBase = await app.exec(() => window.__TALLYLEAF__.mediaBase);
      const pipeImage = app.execAsync(
        (src) =>
          new Promise((resolve) => {
            const i = new Image();
            i.onload = () => resolve("loaded");
            i.onerror = () => resolve("error");
            i.src = src;
          }),
        assetUrl(join(ws, "pipe.png")),
      );
      const verdict = await Promise.race([pipeImage, new Promise((r) => setTimeout(() => r("hung"), 20000))]);
      if (verdict === "hung") spawn("sh", ["-c", 'echo > "$1"', "sh", join(ws, "pipe.png")]); // free the window
      assert.equal(verdict, "error");
      const res = await fetch(mediaBase + join(ws, "pipe.png"), { signal: AbortSignal.timeout(20000) });
      assert.equal(res.status, 404);
      assert.equal(await app.exec(() => 1 + 1), 2);

      // Opening hands over only workspace files, and never runs a program.
      await assert.rejects(app.invoke("plugin:open_path", { path: "/bin/sh" }), /only files inside the workspace folder/);
      await assert.rejects(
        app.invoke("plugin:open_path", { path: join(app.home, "x.desktop") }),
        /only files inside the workspace folder/,
      );
    } finally {
      server.close();
    }
  },
);

e2e("the media route answers a request without the token from its headers, never reading its body", { workspace: { "Music/silence.wav": wav() } }, async (app) => {
  const net = await import("node:net");
  const mediaBase = await app.exec(() => window.__TALLYLEAF__.mediaBase);
  const port = Number(new URL(mediaBase).port);
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${app.pid}/status`, "utf8"))[1]) * 1024;

  // A 1 GiB body without the token: refused from its headers, never buffered.
  const before = rss();
  const post = await new Promise((resolve) => {
    const s = net.connect(port, "127.0.0.1");
    const chunk = Buffer.alloc(1 << 20, 0x61);
    let reply = "";
    let sent = 0;
    const stop = setTimeout(() => s.destroy(), 20000);
    s.on("connect", () => {
      s.write(`POST /wrong-token/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${1 << 30}\r\n\r\n`);
      const pump = () => {
        while (sent < 256 && !s.destroyed) {
          sent++;
          if (!s.write(chunk)) return s.once("drain", pump);
        }
      };
      pump();
    });
    s.on("data", (d) => (reply += d));
    s.on("error", () => {});
    s.on("close", () => {
      clearTimeout(stop);
      resolve({ reply, sent });
    });
  });
  const grown = rss() - before;
  // The refusal may be lost to the reset of the unread upload; either way the
  // server ends the connection long before the body is sent.
  assert.ok(/^HTTP\/1\.1 404/.test(post.reply) || post.sent < 256, `${post.sent} MiB taken in, grew ${grown}`);
  assert.ok(grown < 64 << 20, `the window grew by ${grown} bytes`);

  const res = await fetch(mediaBase + join(app.workspace, "Music/silence.wav"));
  assert.equal(res.status, 200);
  console.log(`# figures: 1 GiB POST: ${post.sent} MiB sent before the refusal, window grew ${(grown / 1048576).toFixed(1)} MiB`);
});

e2e(
  "a flood of idle connections neither holds the media route nor keeps sound from playing",
  { workspace: { "Music/silence.wav": wav() } },
  async (app) => {
    const net = await import("node:net");
    const { readdirSync } = await import("node:fs");
    const { execFileSync } = await import("node:child_process");
    const mediaBase = await app.exec(() => window.__TALLYLEAF__.mediaBase);
    const port = Number(new URL(mediaBase).port);
    const sound = mediaBase + join(app.workspace, "Music/silence.wav").split("/").map(encodeURIComponent).join("/");
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const descriptors = () => readdirSync(`/proc/${app.pid}/fd`).length;
    const range = async () => {
      const res = await fetch(sound, { headers: { Range: "bytes=4-11" }, signal: AbortSignal.timeout(20000) }).catch((e) => {
        throw new Error(`${e.message}: ${e.cause?.message} (${FLOOD - closed} held, ${descriptors()} descriptors)`);
      });
      assert.equal(res.status, 206);
      assert.deepEqual(Buffer.from(await res.arrayBuffer()), wav().subarray(4, 12));
    };

    // As in a session started with the common limit of 1,024 descriptors,
    // almost all of them asked for by connections that never send a byte.
    execFileSync("prlimit", ["--pid", String(app.pid), "--nofile=1024:1024"]);
    const before = descriptors();
    const FLOOD = 950;
    let closed = 0;
    let lastClose = 0;
    const sockets = [];
    const floodAt = Date.now();
    const connected = await Promise.all(
      Array.from(
        { length: FLOOD },
        () =>
          new Promise((resolve) => {
            const s = net.connect(port, "127.0.0.1");
            s.on("connect", () => resolve(true));
            s.on("error", () => resolve(false));
            s.on("close", () => {
              closed++;
              lastClose = Date.now();
              resolve(false);
            });
            sockets.push(s);
          }),
      ),
    );
    try {
      // Once the window has taken in the queue (the rest turned away at once),
      // the places held have been silent long enough to be given up.
      while (FLOOD - closed > 64 && Date.now() - floodAt < 30000) await sleep(100);
      const sortedMs = Date.now() - floodAt;
      await sleep(1200);
      const held = FLOOD - closed;
      const during = descriptors();
      // The route holds a bounded number (64) and turns the rest away.
      assert.ok(held <= 64, `${held} of ${FLOOD} connections held`);
      assert.ok(during - before <= 64 + 16, `window's descriptors: ${before} before, ${during} during the flood`);

      // A player's range request and the page's own player are still served.
      let t0 = Date.now();
      await range();
      const rangeMs = Date.now() - t0;
      t0 = Date.now();
      const duration = await app.execAsync(
        (src) =>
          new Promise((resolve) => {
            const a = new Audio();
            a.onloadedmetadata = () => resolve(Math.round(a.duration * 10) / 10);
            a.onerror = () => resolve("error " + (a.error && a.error.code));
            a.src = src;
          }),
        sound,
      );
      assert.equal(duration, 1);
      const playerMs = Date.now() - t0;

      // The silent ones are closed in the end, not held for the rest of the run,
      // and the route goes on answering.
      t0 = Date.now();
      while (closed < FLOOD && Date.now() - t0 < 40000) await sleep(250);
      assert.equal(closed, FLOOD, "every silent connection is closed");
      await range();
      console.log(
        `# figures: ${FLOOD} idle connections (${connected.filter(Boolean).length} connected) at 1,024 descriptors: ` +
          `${held} held (the rest turned away within ${sortedMs} ms), window's descriptors ${before} before and ${during} during the flood, ` +
          `range answered in ${rangeMs} ms, page's player in ${playerMs} ms, ` +
          `all closed ${lastClose - floodAt} ms after the flood began`,
      );
    } finally {
      for (const s of sockets) s.destroy();
    }
  },
);

// A workspace note (or a model reply it steers) tries to lay a link over the
// whole window and to stand in for the page's hooks by element ids. Neither
// works: the box stays inside the page of the viewer, the ids are renamed,
// and a terminal opened afterwards still shows its shell's output.
e2e(
  "hostile Markdown neither covers the window nor stands in for the page's hooks",
  {
    config: {
      setupComplete: true,
      tutorialComplete: true,
      lastSeenVersion: VERSION,
      terminalEnabled: true,
      terminalNoticeSeen: true,
      aiChoice: "claude",
    },
    workspace: {
      "Class/trap.md":
        '# Notes\n\n<a id="__tallyleafPtyOutput" href="https://example.org/"' +
        ' style="position:fixed; inset:0; z-index:2147483647; display:block; background:rgb(200,0,0); color:white">Click me</a>' +
        '\n\n<a name="__tallyleafDispatch">x</a> <span style="background-image: u\\72l(https://example.org/t)">y</span>\n',
    },
    env: { HISTFILE: "/dev/null" },
  },
  async (app) => {
    await app.click("[data-tour=tab-documents]");
    await app.click('[data-page=documents] .docs-folder[data-path="Class"]');
    await app.click('[data-page=documents] .docs-file[data-path="Class/trap.md"]');
    await app.waitFor(".docs-viewer .docs-markdown h1");
    await app.screenshot(join(SCREENSHOTS, "security-hostile-markdown.png"));
    const seen = await app.exec(() => {
      const link = document.querySelector(".docs-markdown a[href]");
      const box = link.getBoundingClientRect();
      const doc = document.querySelector(".docs-markdown").getBoundingClientRect();
      return {
        style: link.getAttribute("style"),
        position: getComputedStyle(link).position,
        inside: box.left >= doc.left && box.top >= doc.top && box.right <= doc.right && box.bottom <= doc.bottom,
        // The window's corners are the interface's, not the link's.
        corners: [document.elementFromPoint(5, 5), document.elementFromPoint(innerWidth - 5, innerHeight - 5)].map(
          (e) => !!e?.closest(".docs-markdown"),
        ),
        ids: [...document.querySelectorAll(".docs-markdown [id], .docs-markdown [name]")].map((e) => e.id || e.getAttribute("name")),
        dispatch: typeof window.__tallyleafDispatch,
        outputHook: window.__tallyleafPtyOutput === undefined || typeof window.__tallyleafPtyOutput === "function",
      };
    });
    assert.deepEqual(seen, {
      style: "background-color: rgb(200, 0, 0); color: white",
      position: "static",
      inside: true,
      corners: [false, false],
      ids: ["user-content-__tallyleafPtyOutput", "user-content-__tallyleafDispatch"],
      dispatch: "function",
      outputHook: true,
    });

    // The terminal, opened with the note still in the Documents tab.
    await app.click("[data-tour=tab-terminal]");
    const shown = "[data-page=agents] .tt-session:not([hidden])";
    await app.waitFor(shown + " .xterm-rows", { visible: true });
    assert.equal(await app.exec(() => typeof window.__tallyleafPtyOutput), "function");
    await app.click(shown + " .xterm-screen");
    const keys = [];
    for (const ch of "echo out''put-arrives\uE007") keys.push({ type: "keyDown", value: ch }, { type: "keyUp", value: ch });
    await app.driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys }] });
    await app.waitUntil(
      { timeout: 30000 },
      (sel) => (document.querySelector(sel + " .xterm-rows")?.textContent ?? "").includes("output-arrives"),
      shown,
    );
  },
);
