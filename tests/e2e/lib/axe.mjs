// Accessibility audits with axe-core in the real window. The engine's source
// is handed to the page as a WebDriver script (the page's own policy allows
// no injected script tags), once per page load.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { REPO } from "./app.mjs";

const SOURCE = readFileSync(join(REPO, "ui/node_modules/axe-core/axe.min.js"), "utf8");

// The critical and serious findings on the whole page as
// [{ id, impact, nodes: [selector…] }]; `contrast` forces the contrast mode
// for this one audit.
export async function seriousFindings(app, { contrast = false } = {}) {
  await app.driver.cmd("POST", "/timeouts", { script: 120000 });
  const script = `
    if (!window.axe) { ${SOURCE} }
    const done = arguments[arguments.length - 1];
    const root = document.documentElement;
    const before = root.dataset.contrast;
    // Colours are measured at rest: no transition or animation half way.
    const sheet = document.styleSheets[0];
    sheet.insertRule("*, *::before, *::after { transition: none !important; animation: none !important; }", 0);
    if (arguments[0]) root.dataset.contrast = "more";
    setTimeout(() => {
      window.axe.run(document, { resultTypes: ["violations"] }).then(
        (r) => {
          if (before === undefined) delete root.dataset.contrast; else root.dataset.contrast = before;
          sheet.deleteRule(0);
          done({ ok: r.violations
            .filter((v) => v.impact === "critical" || v.impact === "serious")
            .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 6).map((n) => n.target.join(" ") + (v.id === "color-contrast" && n.any[0] ? " — " + n.any[0].message : "")) })) });
        },
        (e) => done({ err: String(e && e.message ? e.message : e) }));
    }, 100);`;
  const r = await app.driver.cmd("POST", "/execute/async", { script, args: [contrast] });
  if (r && "err" in r) throw new Error("axe failed: " + r.err);
  return r.ok;
}

// Audits the screen as it stands in both palettes: the default palette may
// fall short only on colour contrast (its colours are fixed); the contrast
// mode may not fall short at all.
export async function auditScreen(app, assert, where) {
  const normal = (await seriousFindings(app)).filter((v) => v.id !== "color-contrast");
  assert.deepEqual(normal, [], `${where}: ${JSON.stringify(normal, null, 1)}`);
  const strong = await seriousFindings(app, { contrast: true });
  assert.deepEqual(strong, [], `${where} in the contrast mode: ${JSON.stringify(strong, null, 1)}`);
}
