// The provider stand-in of the AI tests (tests/support/provider_standin.py)
// on the loopback, for the life of a test.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { REPO } from "./app.mjs";

export async function standIn(t) {
  const child = spawn("python3", [join(REPO, "tests/support/provider_standin.py")], { stdio: ["ignore", "pipe", "inherit"] });
  t.after(() => child.kill());
  const base = await new Promise((resolve, reject) => {
    let buf = "";
    child.stdout.on("data", (d) => {
      buf += d;
      if (buf.includes("\n")) resolve(buf.split("\n")[0].trim());
    });
    child.on("exit", () => reject(new Error("the provider stand-in exited")));
  });
  const control = async (path, body) => {
    const res = await fetch(base + "/_control/" + path, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
    return res.json();
  };
  return { base, control };
}
