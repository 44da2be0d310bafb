// Reads the logs bench/run-all.sh wrote (one folder per build, one file per
// benchmark and round) and prints one table per build: each path's figure,
// the limit measured in the same run, their ratio, the goal and whether the
// median of the rounds meets it.
//
//   node bench/lib/table.mjs <results folder>
import { readdirSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
const median = (xs) => {
  const s = xs.filter((x) => typeof x === "number" && Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return null;
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

function meets(goal, figure, ratio) {
  const m = /^(ratio|figure)\s*(<=|<|>=|>)\s*(-?[\d.]+)/.exec(goal ?? "");
  if (!m) return null;
  const x = m[1] === "ratio" ? ratio : figure;
  if (x === null || x === undefined) return null;
  const v = Number(m[3]);
  return { "<=": x <= v, "<": x < v, ">=": x >= v, ">": x > v }[m[2]];
}

const num = (x, unit = "") => {
  if (x === null || x === undefined) return "—";
  const digits = Math.abs(x) >= 100 ? 0 : Math.abs(x) >= 10 ? 1 : Math.abs(x) >= 1 ? 2 : 3;
  return x.toFixed(digits) + (unit ? " " + unit : "");
};

function pad(rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((r) => String(r[i]).length)));
  return rows.map((r) => r.map((c, i) => String(c).padEnd(widths[i])).join("  ").trimEnd()).join("\n");
}

const builds = readdirSync(dir, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name).sort();
for (const build of builds) {
  const base = join(dir, build);
  const label = existsSync(join(base, "label")) ? readFileSync(join(base, "label"), "utf8").trim() : build;
  const results = new Map(); // path -> [{figure, limit, ratio, unit, limitOf, goal}]
  const failed = [];
  const loads = [];
  const rounds = readdirSync(base, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name).sort();
  for (const round of rounds) {
    for (const file of readdirSync(join(base, round)).sort()) {
      const text = readFileSync(join(base, round, file), "utf8");
      if (file === "load") {
        loads.push(text.trim());
        continue;
      }
      if (!file.endsWith(".log")) continue;
      const status = /^@status (\d+)/m.exec(text);
      if (status && status[1] !== "0") failed.push(`${file.replace(/\.log$/, "")} (round ${round}): exit ${status[1]}`);
      for (const m of text.matchAll(/^@bench (\{.*\})$/gm)) {
        let r;
        try {
          r = JSON.parse(m[1]);
        } catch {
          continue;
        }
        const ratio = r.limit ? r.figure / r.limit : null;
        if (!results.has(r.path)) results.set(r.path, []);
        results.get(r.path).push({ ...r, ratio });
      }
    }
  }
  const rows = [["path", "figure", "limit (same run)", "ratio", "goal", "met"]];
  let met = 0;
  let goals = 0;
  for (const [path, rs] of results) {
    const last = rs.at(-1);
    const figure = median(rs.map((r) => r.figure));
    const limit = median(rs.map((r) => r.limit));
    const ratio = rs.some((r) => r.ratio !== null) ? median(rs.map((r) => r.ratio)) : null;
    const ok = meets(last.goal, figure, ratio);
    if (ok !== null) {
      goals++;
      if (ok) met++;
    }
    rows.push([
      path + (rs.length > 1 ? ` (median of ${rs.length})` : ""),
      num(figure, last.unit),
      limit === null ? "—" : `${num(limit, last.unit)} ${last.limitOf ?? ""}`.trim(),
      num(ratio),
      last.goal ?? "—",
      ok === null ? "—" : ok ? "yes" : "NO",
    ]);
  }
  console.log(`\n== ${label}: ${rounds.length} round(s)`);
  for (const l of loads) console.log(`   ${l}`);
  console.log(pad(rows));
  console.log(`goals met: ${met} of ${goals}`);
  for (const f of failed) console.log(`failed: ${f}`);
}
