// The window itself: its title, size and minimum, and the single instance.
import assert from "node:assert/strict";
import { e2e } from "./lib/app.mjs";
import { spawn } from "node:child_process";
import { desktopSession, xtool } from "./lib/session.mjs";

// Another program's window on the same display, to take the focus.
async function otherWindow() {
  const { env } = await desktopSession();
  const child = spawn("xmessage", ["-name", "tallyleaf-other", "-geometry", "+1500+1000", "other window"], {
    env: { ...process.env, ...env },
    stdio: "ignore",
  });
  let id = "";
  for (let i = 0; i < 200 && !id; i++) {
    id = await xtool("xdotool", ["search", "--onlyvisible", "--classname", "tallyleaf-other"]).catch(() => "");
    if (!id) await new Promise((r) => setTimeout(r, 100));
  }
  return { id: id.split("\n")[0], close: () => child.kill() };
}

const mainWindows = async () =>
  (await xtool("xdotool", ["search", "--onlyvisible", "--name", "^Tallyleaf$"]).catch(() => ""))
    .split("\n")
    .filter(Boolean);

e2e("the window opens at 1400 x 900 and cannot be made smaller than 900 x 600", async (app) => {
  assert.equal(await app.title(), "Tallyleaf");
  assert.deepEqual(await app.exec(() => [innerWidth, innerHeight]), [1400, 900]);
  const [win] = await mainWindows();
  assert.match(await xtool("xprop", ["-id", win, "WM_WINDOW_ROLE"]), /"main"/);

  // Larger and smaller both work, down to the minimum and no further.
  await app.setWindowRect({ width: 1000, height: 700 });
  await app.waitUntil(() => innerWidth === 1000 && innerHeight === 700);
  await app.setWindowRect({ width: 500, height: 300 });
  await app.waitUntil(() => innerWidth !== 1000);
  assert.deepEqual(await app.exec(() => [innerWidth, innerHeight]), [900, 600]);
});

e2e("a second launch focuses the first window and exits", async (app) => {
  const [win] = await mainWindows();
  // The window has the keyboard focus, then loses it to the desktop.
  await xtool("xdotool", ["windowfocus", "--sync", win]);
  await app.waitUntil(() => document.hasFocus());
  const other = await otherWindow();
  await xtool("xdotool", ["windowfocus", "--sync", other.id]);
  await app.waitUntil(() => !document.hasFocus());

  const second = await app.launchAgain();
  assert.equal(second.code, 0, second.stderr);
  await app.waitUntil(() => document.hasFocus());
  assert.equal(await xtool("xdotool", ["getwindowfocus"]), win);
  assert.deepEqual(await mainWindows(), [win]);
  // The first program is still the one serving the page.
  assert.equal(await app.exec(() => document.title), "Tallyleaf");
  other.close();
});
