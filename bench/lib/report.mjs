// One line per measured path that bench/run-all.sh gathers into its table:
//   @bench {"path", "figure", "unit", "limit"?, "limitOf"?, "goal"?}
// `limit` is the baseline measured in the same run (the ratio is
// figure / limit); `goal` reads "ratio <= 1.2", "figure < 150" and the like.
export function report(path, { figure, unit = "ms", limit, limitOf, goal }) {
  const round = (x) => (typeof x === "number" && Number.isFinite(x) ? Math.round(x * 1000) / 1000 : null);
  console.log("@bench " + JSON.stringify({ path, figure: round(figure), unit, limit: round(limit), limitOf, goal }));
}
