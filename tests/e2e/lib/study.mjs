// The study sets document as the Study tab leaves it in the workspace.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";

export const readStudy = (app) => JSON.parse(readFileSync(join(app.workspace, ".tallyleaf", "study.json"), "utf8"));

// Waits until the stored document passes `check`; `what` names it in the failure.
export async function storedStudy(app, check, what) {
  const deadline = Date.now() + 20000;
  let last;
  for (;;) {
    try {
      last = readStudy(app);
      if (check(last)) return last;
    } catch (e) {
      last = e.message;
    }
    if (Date.now() > deadline) assert.fail(`study.json never became ${what}; last: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
