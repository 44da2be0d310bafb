// End-to-end harness: the real `tallyleaf` in a real window under Xvfb,
// driven through WebKitWebDriver. Each test gets its own HOME and
// XDG_CONFIG_HOME (so its own config.json and workspace); each test file gets
// its own X display, D-Bus session and unlocked secret store (session.mjs).
//
//   import { e2e } from "./lib/app.mjs";
//
//   e2e("what it checks", { config: { setupComplete: true }, workspace: { "Biology/notes.md": "# hi" } },
//     async (app) => {
//       await app.waitFor("[data-tour=masthead]");
//       await app.click("[data-tour=tab-calendar]");
//       assert.equal(await app.text(".kicker .view"), "Calendar");
//       assert.deepEqual(await app.invoke("list_files"), [...]);
//     });
//
// e2e(name, options?, fn) is node:test's `test` with the app started before
// `fn` and closed after it; a failing test leaves a screenshot in
// tests/e2e/screenshots/<name>.png. Options:
//   config     object written as config.json before the start (merged over
//              nothing: give the keys the test needs)
//   workspace  true, or { "rel/path": "contents" }: creates a workspace folder
//              with these files and sets config.workspaceDir to it
//   home       { "rel/path": contents } files written into HOME before the
//              start; a value may be { contents, mode } (e.g. mode 0o755)
//   env        extra environment variables for the program
//   binary     a path relative to HOME (put there with `home`) to start
//              instead of the build's program
//   timeout    the test's time limit in ms (default 180000)
//
// The `app` object (all methods async unless noted):
//   home, configDir, workspace (paths; workspace null without one)
//   exec(fn, ...args)       runs fn(...args) in the page, returns its value
//   execAsync(fn, ...args)  the same for an async fn (awaits its promise)
//   invoke(cmd, args)       a bridge call from the page: the command's value,
//                           or throws its error text
//   waitFor(selector, {timeout, visible})   waits until it exists (and is
//                           visible when asked); returns the element id
//   waitUntil(fn, ...args)  polls fn(...args) in the page until truthy;
//                           waitUntil({timeout}, fn, ...args) sets the limit
//   exists(selector), count(selector)
//   click(selector)         a real WebDriver click on the element's centre
//   text(selector)          the element's rendered text
//   type(selector, text)    keys into an input
//   title(), windowRect(), setWindowRect({width, height})
//   screenshot(file)        PNG of the window
//   pid                     the program's process id (number, not async)
//   output()                what the program and the driver wrote to stderr
//                           so far (not async)
//   driver                  the raw WebDriver (driver.cmd(method, path, body))
//   launchAgain(args)       starts the binary a second time in the same
//                           environment; resolves { code, stdout, stderr }
//   close()                 ends the session and the program (e2e does this)
//
// Native windows (message boxes, file dialogs) are answered from the keyboard
// as a user would, with these functions:
//   nativeWindow(title, {except})  the X window id of the visible window with
//                           exactly this title, once it appears
//   pressIn(title, ...keys) focuses that window and presses xdotool keys
//                           ("Return" accepts a message box, "Escape" cancels)
//   chooseInFileDialog(title, path)  types an absolute path into the open
//                           dialog with this title and accepts it (the
//                           dialog starts at HOME; no trailing "/")
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, readdirSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { test } from "node:test";
import { desktopSession, xtool } from "./session.mjs";
import { WebDriver, ELEMENT_KEY } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const REPO = resolve(here, "../../..");
export const BINARY = process.env.TALLYLEAF_BINARY ?? join(REPO, "build/app/tallyleaf");
export const SCREENSHOTS = join(REPO, "tests/e2e/screenshots");
export const APP_ORIGIN = "tallyleaf://localhost";
// The program's version, as the build gives it.
export const VERSION = readFileSync(join(REPO, "CMakeLists.txt"), "utf8").match(/project\(tallyleaf VERSION ([\d.]+)/)[1];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Process ids whose process group is `pgid`.
function groupMembers(pgid) {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) === pgid && fields[0] !== "Z") out.push(Number(name));
    } catch {}
  }
  return out;
}

// Live processes started with this HOME outside the program's group: the
// shells of the terminal, which run in sessions of their own.
function startedWithHome(home) {
  const needle = Buffer.from(`\0HOME=${home}\0`);
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      if (stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z")) continue;
      if (Buffer.concat([Buffer.from([0]), readFileSync(`/proc/${name}/environ`)]).includes(needle)) out.push(Number(name));
    } catch {}
  }
  return out;
}

function childOf(ppid, exe) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) !== ppid) continue;
      const cmd = readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0")[0];
      if (resolve(cmd) === resolve(exe)) return Number(name);
    } catch {}
  }
  return null;
}

// Wraps a page function so that WebDriver's script arguments reach it.
function scriptOf(fn) {
  return typeof fn === "function" ? `return (${fn}).apply(null, arguments);` : fn;
}

export class App {
  constructor({ driver, driverProcess, root, home, configDir, workspace, env, binary }) {
    Object.assign(this, { driver, driverProcess, root, home, configDir, workspace, env, binary });
    this.pid = null;
    this.log = "";
    driverProcess.stderr.on("data", (d) => (this.log += d));
  }

  output() {
    return this.log;
  }

  async exec(fn, ...args) {
    return this.driver.cmd("POST", "/execute/sync", { script: scriptOf(fn), args });
  }

  async execAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${fn}).apply(null, args)).then(
        (v) => done({ ok: v === undefined ? null : v }),
        (e) => done({ err: typeof e === "string" ? e : String(e && e.message ? e.message : e) }));`;
    const r = await this.driver.cmd("POST", "/execute/async", { script, args });
    if (r && "err" in r) {
      const err = new Error(r.err);
      err.pageError = r.err;
      throw err;
    }
    return r?.ok;
  }

  // A command through the page's own bridge, exactly as the interface sends it.
  async invoke(cmd, args = {}) {
    return this.execAsync(
      async (cmd, args) => {
        const raw = await window.webkit.messageHandlers.tallyleaf.postMessage({ key: window.__TALLYLEAF__.key, cmd, args });
        const reply = JSON.parse(raw);
        if ("err" in reply) throw reply.err;
        return reply.ok;
      },
      cmd,
      args,
    );
  }

  async waitUntil(...a) {
    const opts = typeof a[0] === "object" && a[0] !== null && typeof a[0] !== "function" ? a.shift() : {};
    const [fn, ...args] = a;
    const timeout = opts.timeout ?? 20000;
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.exec(fn, ...args);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${fn}; last: ${last}`);
      await sleep(100);
    }
  }

  async find(selector) {
    const v = await this.driver.cmd("POST", "/element", { using: "css selector", value: selector });
    return v[ELEMENT_KEY];
  }

  async waitFor(selector, { timeout = 20000, visible = false } = {}) {
    await this.waitUntil(
      { timeout },
      (sel, visible) => {
        const el = document.querySelector(sel);
        if (!el) return false;
        if (!visible) return true;
        const r = el.getBoundingClientRect();
        return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== "hidden";
      },
      selector,
      visible,
    );
    return this.find(selector);
  }

  async exists(selector) {
    return this.exec((sel) => document.querySelector(sel) !== null, selector);
  }

  async count(selector) {
    return this.exec((sel) => document.querySelectorAll(sel).length, selector);
  }

  async click(selector) {
    const id = await this.waitFor(selector, { visible: true });
    await this.driver.cmd("POST", `/element/${id}/click`, {});
  }

  // A real click on the first enabled element under `selector` whose text is
  // `text` (trimmed) or matches it.
  async clickText(selector, text) {
    const pattern = text instanceof RegExp ? { source: text.source, flags: text.flags } : null;
    await this.waitUntil(
      (sel, text, pattern) => {
        const want = (t) => (pattern ? new RegExp(pattern.source, pattern.flags).test(t) : t.trim() === text);
        const el = [...document.querySelectorAll(sel)].find((e) => want(e.textContent) && !e.disabled);
        document.querySelectorAll("[data-e2e-target]").forEach((e) => e.removeAttribute("data-e2e-target"));
        el?.setAttribute("data-e2e-target", "");
        return !!el;
      },
      selector,
      text,
      pattern,
    );
    await this.click("[data-e2e-target]");
  }

  // React owns the inputs' values: a field is filled the way the page's own
  // input event would fill it, since WebDriver's keys differ per engine.
  async setValue(selector, value) {
    await this.exec(
      (sel, value) => {
        const el = document.querySelector(sel);
        const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
        el.dispatchEvent(new Event("input", { bubbles: true }));
      },
      selector,
      value,
    );
  }

  async text(selector) {
    await this.waitFor(selector);
    // innerText, not WebDriver's element text: the latter reads as empty
    // while a page is still fading in (opacity 0 counts as not displayed).
    return this.exec((sel) => document.querySelector(sel).innerText.replace(/[ \t\n]+/g, " ").trim(), selector);
  }

  async type(selector, text) {
    const id = await this.waitFor(selector, { visible: true });
    await this.driver.cmd("POST", `/element/${id}/value`, { text });
  }

  async title() {
    return this.driver.cmd("GET", "/title");
  }

  async windowRect() {
    return this.driver.cmd("GET", "/window/rect");
  }

  async setWindowRect(rect) {
    return this.driver.cmd("POST", "/window/rect", rect);
  }

  async screenshot(file) {
    const b64 = await this.driver.cmd("GET", "/screenshot");
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, Buffer.from(b64, "base64"));
  }

  // The binary started once more, as a user would from a launcher.
  launchAgain(args = []) {
    return new Promise((resolve) => {
      const child = spawn(this.binary, args, { env: this.env, stdio: ["ignore", "pipe", "pipe"] });
      let stdout = "",
        stderr = "";
      child.stdout.on("data", (d) => (stdout += d));
      child.stderr.on("data", (d) => (stderr += d));
      child.on("exit", (code, signal) => resolve({ code, signal, stdout, stderr }));
    });
  }

  async close() {
    try {
      await this.driver.deleteSession();
    } catch {}
    const pgid = this.driverProcess.pid;
    try {
      process.kill(-pgid, "SIGTERM");
    } catch {}
    // The next test's program must not find this one still on the bus.
    const deadline = Date.now() + 15000;
    while (groupMembers(pgid).length && Date.now() < deadline) await sleep(100);
    if (groupMembers(pgid).length) {
      try {
        process.kill(-pgid, "SIGKILL");
      } catch {}
      while (groupMembers(pgid).length) await sleep(100);
    }
    // The shells get a hang-up when the program goes and may still be
    // writing their history into HOME: wait for them before removing it.
    const strays = Date.now() + 10000;
    const home = this.env.HOME;
    while (startedWithHome(home).length && Date.now() < strays) await sleep(100);
    for (const pid of startedWithHome(home)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    try {
      rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (e) {
      // Name what is still being written, and by whom.
      const left = readdirSync(this.root, { recursive: true }).slice(0, 20).join(", ");
      const who = startedWithHome(home).map((pid) => `${pid} ${readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0/g, " ")}`);
      e.message += `; left: ${left}; processes with this HOME: ${who.join("; ") || "none"}`;
      throw e;
    }
  }
}

function writeTree(base, files) {
  for (const [rel, value] of Object.entries(files)) {
    const p = join(base, rel);
    mkdirSync(dirname(p), { recursive: true });
    const { contents, mode } = typeof value === "object" && !Buffer.isBuffer(value) ? value : { contents: value };
    writeFileSync(p, contents, mode === undefined ? undefined : { mode });
  }
}

// The environment of a program run on the session's display as a user whose
// home is `home`.
// A home folder that outlives one launch, so a test can start the program
// again as the same user.
export function ownHome(t) {
  const home = mkdtempSync(join(tmpdir(), "tallyleaf-e2e-home-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local/state"),
  };
  return { home, env, configFile: join(home, ".config/app.tallyleaf.desktop/config.json") };
}

// Runs fn against a started program; a failure leaves a screenshot.
export async function withApp(name, options, fn) {
  const app = await launchApp(options);
  try {
    return await fn(app);
  } catch (e) {
    const file = join(SCREENSHOTS, name + ".png");
    await app.screenshot(file).catch(() => {});
    e.message += `\n(screenshot: ${file})`;
    throw e;
  } finally {
    await app.close();
  }
}

export function userEnv(session, home) {
  return {
    ...process.env,
    ...session.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local/state"),
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
  };
}

export async function launchApp({ config, workspace, home: homeFiles, env = {}, binary: relBinary } = {}) {
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: build first (./scripts/build.sh)`);
  const session = await desktopSession();
  const root = mkdtempSync(join(tmpdir(), "tallyleaf-e2e-"));
  const home = join(root, "home");
  const configDir = join(home, ".config", "app.tallyleaf.desktop");
  mkdirSync(configDir, { recursive: true });

  let workspaceDir = null;
  const cfg = config ? { ...config } : null;
  if (workspace) {
    workspaceDir = join(home, "Tallyleaf");
    mkdirSync(workspaceDir, { recursive: true });
    if (typeof workspace === "object") writeTree(workspaceDir, workspace);
  }
  if (homeFiles) writeTree(home, homeFiles);
  const binary = relBinary ? join(home, relBinary) : BINARY;
  if (workspaceDir) {
    const c = cfg ?? {};
    c.workspaceDir = workspaceDir;
    writeFileSync(join(configDir, "config.json"), JSON.stringify(c, null, 2));
  } else if (cfg) {
    writeFileSync(join(configDir, "config.json"), JSON.stringify(cfg, null, 2));
  }

  const appEnv = { ...userEnv(session, home), ...env };
  delete appEnv.WEBKIT_INSPECTOR_SERVER;

  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: appEnv,
    stdio: ["ignore", "ignore", "pipe"],
    detached: true,
  });
  const driver = new WebDriver(port);
  const app = new App({ driver, driverProcess, root, home, configDir, workspace: workspaceDir, env: appEnv, binary });

  try {
    const deadline = Date.now() + 30000;
    for (;;) {
      try {
        await driver.request("GET", "/status", undefined, { timeoutMs: 2000 });
        break;
      } catch (e) {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start: ${e.message}\n${app.output()}`);
        await sleep(100);
      }
    }
    await driver.newSession({ "webkitgtk:browserOptions": { binary, args: [] } });
    app.pid = childOf(driverProcess.pid, binary);
    await driver.cmd("POST", "/timeouts", { script: 60000, pageLoad: 60000, implicit: 0 });
    await app.waitUntil(
      { timeout: 60000 },
      (origin) => location.href.startsWith(origin + "/") && document.readyState === "complete",
      APP_ORIGIN,
    );
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}

function fileNameFor(name) {
  return name.replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 120) || "test";
}

// node:test's `test` around a started app; see the top of this file.
export function e2e(name, options, fn) {
  if (typeof options === "function") [options, fn] = [{}, options];
  // `todo`: a known failure, still run and reported, not counted as failed.
  const { timeout = 180000, todo, ...launch } = options;
  return test(name, { timeout, todo }, async () => {
    const app = await launchApp(launch);
    try {
      await fn(app);
    } catch (e) {
      const file = join(SCREENSHOTS, fileNameFor(name) + ".png");
      try {
        await app.screenshot(file);
        e.message += `\n(screenshot: ${file})`;
      } catch {}
      throw e;
    } finally {
      await app.close();
    }
  });
}

export async function nativeWindow(title, { except = [], timeout = 30000 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const ids = (await xtool("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => ""))
      .split("\n")
      .filter((id) => id && !except.includes(id));
    if (ids.length) return ids[0];
    if (Date.now() > deadline) throw new Error(`no window titled ${title}`);
    await sleep(100);
  }
}

export async function pressIn(title, ...keys) {
  const win = await nativeWindow(title);
  await xtool("xdotool", ["windowfocus", "--sync", win]);
  await sleep(200);
  await xtool("xdotool", ["key", "--clearmodifiers", ...keys]);
  return win;
}

export async function chooseInFileDialog(title, path) {
  await pressIn(title, "ctrl+l");
  await sleep(300);
  await xtool("xdotool", ["type", "--delay", "20", path]);
  await sleep(300);
  await xtool("xdotool", ["key", "Return"]);
}

// Asks the X window to close, as its title bar's close button does (there is
// no window manager under Xvfb, so the request is sent directly).
export async function closeWindow(win) {
  const script = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
`;
  await xtool("/usr/bin/python3", ["-c", script, String(win)]);
}
