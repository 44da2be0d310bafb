// The planner's data documents as the program leaves them in the workspace.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";

export const docPath = (app, name) => join(app.workspace, ".tallyleaf", `${name}.json`);
export const readDoc = (app, name) => JSON.parse(readFileSync(docPath(app, name), "utf8"));

// Polls a stored document until `check` accepts it; returns it. `what` names
// the awaited state in the failure.
export async function storedDoc(app, name, check, what) {
  const deadline = Date.now() + 20000;
  let last;
  for (;;) {
    try {
      last = readDoc(app, name);
      if (check(last)) return last;
    } catch (e) {
      last = e.message;
    }
    if (Date.now() > deadline) assert.fail(`${name}.json never became ${what}; last: ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
