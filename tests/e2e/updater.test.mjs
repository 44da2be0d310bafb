// The updater in the real window: a per-user install (the build's program
// copied where packaging/user-install.sh puts it) finds a newer version on a
// local HTTPS update service, shows the banner, refuses four bad updates with
// the banner's failure state and its files untouched, then installs a good
// one and restarts into it.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, symlinkSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after } from "node:test";
import { BINARY, REPO, SCREENSHOTS, e2e, nativeWindow } from "./lib/app.mjs";
import { xtool } from "./lib/session.mjs";
import { seriousFindings } from "./lib/axe.mjs";

const RUNNING = "0.4.1";
const ARCH = execFileSync("uname", ["-m"]).toString().trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// minisign keys and prehashed ("ED") signatures, made here with node's crypto.
function signingKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const id = randomBytes(8);
  const pk = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const file = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), id, pk]).toString("base64")}\n`;
  return {
    setting: Buffer.from(file).toString("base64"),
    // The trusted comment names what was signed, as scripts/package.sh writes it.
    sign(data, version, file = `tallyleaf-${version}.tar.gz`) {
      const sig = sign(null, createHash("blake2b512").update(data).digest(), privateKey);
      const trusted = `timestamp:0\tversion:${version}\tarch:${ARCH}\tfile:${file}`;
      const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), privateKey);
      const text =
        "untrusted comment: signature from minisign secret key\n" +
        `${Buffer.concat([Buffer.from("ED"), id, sig]).toString("base64")}\n` +
        `trusted comment: ${trusted}\n${global.toString("base64")}\n`;
      return Buffer.from(text).toString("base64");
    },
  };
}

// A per-user tarball as scripts/package.sh lays it out. Its program notes
// that it was started, with which version and arguments, and ends.
function packageOf(dir, version) {
  const top = `tallyleaf-${version}-linux-${ARCH}`;
  const stage = join(dir, "stage-" + version);
  mkdirSync(join(stage, top, "app/bin"), { recursive: true });
  mkdirSync(join(stage, top, "app/share"), { recursive: true });
  writeFileSync(
    join(stage, top, "app/bin/tallyleaf"),
    `#!/bin/sh\nprintf '%s\\n' "${version}" "$@" > "$(dirname "$0")/../started"\n`,
    { mode: 0o755 },
  );
  mkdirSync(join(stage, top, "app/share/tallyleaf"), { recursive: true });
  writeFileSync(join(stage, top, "app/share/tallyleaf/version"), version + "\n");
  writeFileSync(join(stage, top, "install.sh"), "#!/bin/sh\n", { mode: 0o755 });
  const out = join(dir, `${top}.tar.gz`);
  execFileSync("tar", ["-C", stage, "--owner=0", "--group=0", "-czf", out, top]);
  return readFileSync(out);
}

// The service runs for the whole file; the program finds it through the
// test build's settings.
const trusted = signingKey();
const work = mkdtempSync(join(tmpdir(), "tallyleaf-update-e2e-"));
const srv = join(work, "srv");
mkdirSync(join(srv, "pkg"), { recursive: true });
const server = spawn("python3", [join(REPO, "tests/support/update_server.py"), srv, work], {
  stdio: ["ignore", "pipe", "inherit"],
});
after(() => {
  server.kill();
  rmSync(work, { recursive: true, force: true });
});
const host = await new Promise((resolve, reject) => {
  let buf = "";
  server.stdout.on("data", (d) => {
    buf += d;
    if (buf.includes("\n")) resolve(buf.split("\n")[0].trim());
  });
  server.on("exit", () => reject(new Error("the update server exited")));
});
const ca = join(work, "cert.pem");

// What the service offers: a manifest for the running version and its package.
function publish({ version, bytes, signature, truncateTo }) {
  const name = `tallyleaf-${version}.tar.gz`;
  rmSync(join(srv, "pkg", name + ".truncate"), { force: true });
  writeFileSync(join(srv, "pkg", name), bytes);
  if (truncateTo !== undefined) writeFileSync(join(srv, "pkg", name + ".truncate"), String(truncateTo));
  const dir = join(srv, "updates/linux", ARCH);
  mkdirSync(dir, { recursive: true });
  writeFileSync(
    join(dir, RUNNING),
    JSON.stringify({ version, notes: `Tallyleaf ${version}`, url: `https://${host}/pkg/${name}`, signature: signature ?? trusted.sign(bytes, version) }),
  );
}

const PROGRAM = ".local/share/tallyleaf/bin/tallyleaf";
const program = readFileSync(BINARY);
// On offer before the program starts: it looks once, right after its first paint.
const good = packageOf(work, "0.5.0");
publish({ version: "0.5.0", bytes: good });

e2e(
  "a per-user install offers, refuses bad updates untouched, then installs a signed one and restarts into it",
  {
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: RUNNING, terminalEnabled: false, aiChoice: "claude" },
    workspace: true,
    home: { [PROGRAM]: { contents: program, mode: 0o755 } },
    binary: PROGRAM,
    env: { TALLYLEAF_TEST_UPDATE_HOST: host, TALLYLEAF_TEST_UPDATE_PUBKEY: trusted.setting, TALLYLEAF_TEST_UPDATE_CA: ca },
    timeout: 240000,
  },
  async (app) => {
    const data = join(app.home, ".local/share");
    const install = join(data, "tallyleaf");

    await app.waitFor(".update-banner", { visible: true, timeout: 60000 });
    assert.equal(await app.text(".update-banner [role=status]"), "Tallyleaf 0.5.0 is available");
    assert.equal(await app.text(".update-banner .btn--primary"), "Update & restart");
    await app.screenshot(join(SCREENSHOTS, "update-banner-offer.png"));

    // Failures reach the console; keep them to know which refusal was shown.
    await app.exec(() => {
      window.__updateErrors = [];
      const log = console.error.bind(console);
      console.error = (...a) => {
        window.__updateErrors.push(a.map(String).join(" "));
        log(...a);
      };
    });
    const untouched = () => {
      assert.ok(readFileSync(join(install, "bin/tallyleaf")).equals(program), "the installed program changed");
      assert.deepEqual(readdirSync(install), ["bin"]);
      assert.deepEqual(readdirSync(data).filter((n) => n.startsWith(".tallyleaf")), []);
    };

    const other = signingKey();
    const old = packageOf(work, "0.4.0");
    const refusals = [
      ["a bad signature", { version: "0.5.0", bytes: good, signature: trusted.sign(Buffer.concat([good, Buffer.from("x")]), "0.5.0") }, /does not match the downloaded file/],
      ["a truncated download", { version: "0.5.0", bytes: good, truncateTo: Math.floor(good.length / 2) }, /download is incomplete/],
      ["an older version", { version: "0.4.0", bytes: packageOf(work, "0.4.0") }, /0\.4\.0 is not newer than the running 0\.4\.1/],
      ["a wrong key id", { version: "0.5.0", bytes: good, signature: other.sign(good, "0.5.0") }, /not the trusted key/],
      // A validly signed older package offered as a newer one.
      ["an older package offered as newer", { version: "9.9.9", bytes: old, signature: trusted.sign(old, "0.4.0") }, /signature is for version "0\.4\.0", not "9\.9\.9"/],
    ];
    for (const [i, [what, offer, reason]] of refusals.entries()) {
      publish(offer);
      await app.click(".update-banner .btn--primary");
      await app.waitUntil({ timeout: 60000 }, (n) => window.__updateErrors.length > n, i);
      const [error] = await app.exec((n) => window.__updateErrors.slice(n), i);
      assert.match(error, /^update download\/install failed:/, what);
      assert.match(error, reason, what);
      await app.waitUntil(() => document.querySelector(".update-banner .btn--primary")?.textContent === "Try again");
      assert.equal(await app.text(".update-banner [role=status]"), "Tallyleaf 0.5.0 is available — download failed");
      assert.equal(await app.exec(() => document.querySelector(".update-banner .btn--link").textContent), "Download from the site instead");
      untouched();
    }
    await app.screenshot(join(SCREENSHOTS, "update-banner-failed.png"));
    // The failure state, with the most controls, passes the accessibility
    // audit (findings elsewhere on the page belong to other tests).
    const inBanner = await app.exec(
      (findings) =>
        findings
          .map((f) => ({ ...f, nodes: f.nodes.filter((n) => document.querySelector(n.split(" — ")[0])?.closest(".update-banner")) }))
          .filter((f) => f.nodes.length),
      await seriousFindings(app),
    );
    assert.deepEqual(inBanner, []);

    // The good one: installed, and the program started again from it.
    publish({ version: "0.5.0", bytes: good });
    await app.click(".update-banner .btn--primary");
    const started = join(install, "started");
    for (let t = Date.now(); !existsSync(started) && Date.now() - t < 60000; ) await sleep(100);
    assert.ok(existsSync(started), "the new program was not started");
    assert.equal(readFileSync(started, "utf8").split("\n")[0], "0.5.0");
    assert.equal(readFileSync(join(install, "share/tallyleaf/version"), "utf8"), "0.5.0\n");
    assert.deepEqual(readdirSync(data).filter((n) => n.startsWith(".tallyleaf")), []);
  },
);

// Where the file system cannot trade two folders' names in one step, the
// update renames the old folder aside and the new one in. The program is
// stopped between the two, as a kill would; the menu entry and the command,
// as the per-user install made them before it wrote a launcher, must still
// start a program: the old one, put back by the launcher.
e2e(
  "an update cut off between its two renames leaves the old program for the menu entry to start",
  {
    config: { setupComplete: true, tutorialComplete: true, lastSeenVersion: RUNNING, terminalEnabled: false, aiChoice: "claude" },
    workspace: true,
    home: { [PROGRAM]: { contents: program, mode: 0o755 } },
    binary: PROGRAM,
    env: {
      TALLYLEAF_TEST_UPDATE_HOST: host,
      TALLYLEAF_TEST_UPDATE_PUBKEY: trusted.setting,
      TALLYLEAF_TEST_UPDATE_CA: ca,
      TALLYLEAF_TEST_UPDATE_SWAP: "stop-between-renames",
    },
    timeout: 180000,
  },
  async (app) => {
    const data = join(app.home, ".local/share");
    const install = join(data, "tallyleaf");
    const command = join(app.home, ".local/bin/tallyleaf");
    const entry = join(data, "applications/app.tallyleaf.desktop.desktop");
    mkdirSync(join(app.home, ".local/bin"), { recursive: true });
    symlinkSync(join(install, "bin/tallyleaf"), command);
    mkdirSync(join(data, "applications"), { recursive: true });
    writeFileSync(entry, `[Desktop Entry]\nType=Application\nName=Tallyleaf\nExec="${install}/bin/tallyleaf" %F\n`);
    publish({ version: "0.5.0", bytes: good });

    await app.waitFor(".update-banner", { visible: true, timeout: 60000 });
    await app.click(".update-banner .btn--primary");
    const alive = (pid) => {
      try {
        return !readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
      } catch {
        return false;
      }
    };
    for (let t = Date.now(); alive(app.pid) && Date.now() - t < 60000; ) await sleep(100);
    assert.ok(!alive(app.pid), "the program did not stop between the renames");
    // Stopped in the gap: nothing at the install's path, the old folder aside.
    assert.ok(!existsSync(install));
    assert.equal(readdirSync(data).filter((n) => n.startsWith(".tallyleaf-old.")).length, 1);
    assert.match(readFileSync(command, "utf8"), /^#!\/bin\/sh\n# Tallyleaf launcher/);
    const exec = readFileSync(entry, "utf8").match(/^Exec="([^"]+)" %F$/m);
    assert.equal(exec?.[1], command, "the menu entry does not start the launcher");

    // Started from the menu entry: the old program runs from its own place.
    const started = spawn(exec[1], [], { env: app.env, stdio: "ignore" });
    const runs = () => {
      try {
        return readlinkSync(`/proc/${started.pid}/exe`) === join(install, "bin/tallyleaf");
      } catch {
        return false;
      }
    };
    for (let t = Date.now(); !runs() && Date.now() - t < 30000; ) await sleep(100);
    try {
      assert.ok(runs(), "the menu entry started no program");
      assert.ok(readFileSync(join(install, "bin/tallyleaf")).equals(program), "not the old program");
      assert.deepEqual(readdirSync(data).filter((n) => n.startsWith(".tallyleaf-old.")), []);
      // Its window comes up and paints its page (a blank window compresses
      // to a few hundred bytes).
      const win = await nativeWindow("Tallyleaf", { timeout: 60000 });
      const shot = join(SCREENSHOTS, "update-cut-off-old-program.png");
      for (let t = Date.now(); Date.now() - t < 60000; await sleep(500)) {
        await xtool("import", ["-window", win, shot]);
        if (statSync(shot).size > 20000) break;
      }
      assert.ok(statSync(shot).size > 20000, "the old program's window stayed blank");
    } finally {
      started.kill("SIGTERM");
      await new Promise((r) => (started.exitCode !== null || started.signalCode !== null ? r() : started.on("exit", r)));
    }
  },
);
