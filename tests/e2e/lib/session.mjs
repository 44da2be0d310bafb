// The private desktop session of one test file: an X server (Xvfb), a D-Bus
// session bus and an unlocked secret store on it. Started on first use,
// stopped when the process exits. Nothing here touches the user's own
// display, bus or keyring.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

let started = null;
const children = [];

function readLine(stream, timeoutMs, what) {
  return new Promise((resolve, reject) => {
    let buf = "";
    const timer = setTimeout(() => reject(new Error(`${what} did not start within ${timeoutMs} ms`)), timeoutMs);
    stream.on("data", (chunk) => {
      buf += chunk.toString();
      const nl = buf.indexOf("\n");
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(buf.slice(0, nl).trim());
      }
    });
    stream.on("end", () => {
      clearTimeout(timer);
      reject(new Error(`${what} exited before it was ready`));
    });
  });
}

function stopAll() {
  for (const child of children.reverse()) {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {}
  }
  children.length = 0;
  if (started) rmSync(started.root, { recursive: true, force: true });
}
process.on("exit", stopAll);
for (const sig of ["SIGINT", "SIGTERM"]) process.on(sig, () => process.exit(130));

// { display, dbus, root, env }: env holds DISPLAY and DBUS_SESSION_BUS_ADDRESS.
export async function desktopSession() {
  if (started) return started;
  const root = mkdtempSync(join(tmpdir(), "tallyleaf-e2e-session-"));
  const home = join(root, "home");
  mkdirSync(home, { recursive: true });

  // -displayfd picks a free display number and writes it to fd 3.
  // A benchmark of a scaled window may ask for a bigger screen.
  const screen = process.env.TALLYLEAF_XVFB_SCREEN ?? "1920x1200x24";
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
    detached: true,
  });
  children.push(xvfb);
  const display = ":" + (await readLine(xvfb.stdio[3], 30000, "Xvfb"));

  // A session bus that starts no services of its own: what the tests need
  // (the secret store) is started here, and nothing activated on demand (the
  // accessibility bus, portals) outlives the session.
  const busConfig = join(root, "bus.conf");
  writeFileSync(
    busConfig,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${root}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const bus = spawn("dbus-daemon", [`--config-file=${busConfig}`, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
    detached: true,
    env: { ...process.env, HOME: home },
  });
  children.push(bus);
  const dbus = await readLine(bus.stdout, 30000, "dbus-daemon");

  const env = { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: dbus };
  // A non-empty password is needed for the login keyring to be created.
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    stdio: ["pipe", "ignore", "ignore"],
    detached: true,
    env: { ...process.env, ...env, HOME: home, XDG_DATA_HOME: join(home, ".local/share") },
  });
  children.push(keyring);
  keyring.stdin.end("tallyleaf-e2e");
  // Ready once it owns the Secret Service name on our bus.
  const deadline = Date.now() + 30000;
  for (;;) {
    const r = spawnSync(
      "dbus-send",
      ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
       "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
      { env: { ...process.env, ...env }, encoding: "utf8" },
    );
    if (/boolean true/.test(r.stdout ?? "")) break;
    if (Date.now() > deadline) throw new Error("the secret store did not start");
    await new Promise((r) => setTimeout(r, 100));
  }

  // Nothing of the session may keep the test process alive: its children are
  // stopped when the process exits, which needs the event loop to run dry.
  xvfb.stdio[3].destroy();
  bus.stdout.destroy();
  for (const child of children) child.unref();

  started = { display, dbus, root, env };
  return started;
}

// Runs an X11 tool (xdotool, xprop, xwininfo) on the test display; resolves
// its standard output, trimmed. Rejects when it exits non-zero.
export async function xtool(command, args) {
  const { env } = await desktopSession();
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
    let out = "",
      err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) =>
      code === 0 ? resolve(out.trim()) : reject(new Error(`${command} ${args.join(" ")}: exit ${code}: ${err}`)),
    );
  });
}
