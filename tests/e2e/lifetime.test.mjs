// Closing the window ends the program and everything it started, even while
// a chat waits on a silent provider and a terminal runs a program that
// ignores the hang-up; a launch right after opens a fresh window.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after } from "node:test";
import { BINARY, closeWindow, e2e, REPO, VERSION } from "./lib/app.mjs";
import { xtool } from "./lib/session.mjs";

const DONE = {
  setupComplete: true,
  tutorialComplete: true,
  lastSeenVersion: VERSION,
  terminalEnabled: true,
  terminalNoticeSeen: true,
  aiChoice: "free",
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The provider stand-in, for the life of this file.
async function startStandin() {
  const child = spawn("python3", [join(REPO, "tests/support/provider_standin.py")], { stdio: ["ignore", "pipe", "inherit"] });
  const base = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", () => reject(new Error("the provider stand-in did not start")));
  });
  const control = async (path, body) => {
    const r = await fetch(base + "/_control/" + path, body ? { method: "POST", body: JSON.stringify(body) } : {});
    return r.json();
  };
  return { base, control, stop: () => child.kill() };
}
const standin = await startStandin();
// Its open pipe would keep this file running after the last test.
after(() => standin.stop());

const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
};
async function until(what, fn, timeout = 20000) {
  const deadline = Date.now() + timeout;
  while (!(await fn())) {
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await sleep(50);
  }
}
const nameTaken = async () =>
  (
    await xtool("dbus-send", [
      "--session",
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner",
      "string:app.tallyleaf.desktop",
    ])
  ).includes("boolean true");
const mainWindows = async () =>
  (await xtool("xdotool", ["search", "--onlyvisible", "--name", "^Tallyleaf$"]).catch(() => "")).split("\n").filter(Boolean);

e2e(
  "closing the window ends the program, its chat and its terminals within 2 s; a new launch opens a fresh window",
  { config: DONE, workspace: true, env: { TALLYLEAF_TEST_PROVIDER_BASE: standin.base, HISTFILE: "/dev/null" } },
  async (app) => {
    await app.waitFor("[data-tour=nav] button", { visible: true });
    // A chat whose provider starts its reply and then says nothing more.
    await app.invoke("ai_set_key", { providerId: "mistral", key: "mistral-test-key-000001" });
    await standin.control("script", {
      provider: "mistral",
      route: "chat",
      replies: [{ kind: "stream", deltas: ["never"], delay_ms: 600000 }],
    });
    await app.exec(() => {
      const t = window.__TALLYLEAF__;
      window.pendingChat = window.webkit.messageHandlers.tallyleaf.postMessage({
        key: t.key,
        cmd: "ai_chat",
        args: { providerIds: ["mistral"], requestId: "stalled", messages: [{ role: "user", content: "hi" }], context: "" },
      });
    });
    await until("the chat request", async () => (await standin.control("log")).some((r) => r.route === "chat"));

    // Two terminals: a program that ignores the end of its input, and one
    // that ignores the hang-up as well.
    const pids = [];
    for (const [n, program] of [
      [1, "exec sleep 600"],
      [2, `exec sh -c 'trap "" HUP; while :; do sleep 1; done'`],
    ]) {
      const id = await app.invoke("pty_spawn");
      await app.invoke("pty_write", { id, data: `echo $$ > shell${n}.pid; ${program}\r` });
      const file = join(app.workspace, `shell${n}.pid`);
      await until(`shell ${n}`, () => existsSync(file) && readFileSync(file, "utf8").endsWith("\n"));
      pids.push(Number(readFileSync(file, "utf8")));
    }
    assert.ok(alive(app.pid));
    assert.ok(pids.every(alive));

    const [win] = await mainWindows();
    // Timed from when the request has left (starting the tool that sends it
    // takes a moment of its own).
    await closeWindow(win);
    const closedAt = Date.now();
    // The name goes with the window, so a launch while the program still
    // winds down opens a window of its own instead of asking this one.
    await until("the single-instance name to be given up", async () => !(await nameTaken()), 10000);
    const second = spawn(BINARY, [], { env: app.env, stdio: "ignore" });
    try {
      await until("the program to end", () => !alive(app.pid), 10000);
      const programMs = Date.now() - closedAt;
      await until("the terminals' programs to end", () => !pids.some(alive), 10000);
      const allMs = Date.now() - closedAt;
      console.log(`window closed: program gone after ${programMs} ms, terminals after ${allMs} ms`);
      assert.ok(allMs < 2000, `took ${allMs} ms`);

      await until("a fresh window", async () => (await mainWindows()).length === 1, 30000);
      assert.ok(alive(second.pid));
      // With nothing running it ends just as quickly.
      const [fresh] = await mainWindows();
      await closeWindow(fresh);
      const again = Date.now();
      await until("the second program to end", () => second.exitCode !== null || !alive(second.pid), 10000);
      console.log(`idle window closed: program gone after ${Date.now() - again} ms`);
    } finally {
      if (alive(second.pid)) second.kill("SIGKILL");
    }
  },
);
