#!/usr/bin/env bash
# Runs every benchmark of the repository in turn and prints one table: each
# path's figure, the limit measured in the same run, their ratio, the goal
# and whether it is met, with the machine's load average and the painter.
#
#   bench/run-all.sh [--quick] [--rounds N] [--only REGEX] [--out DIR]
#                    [--build DIR [--build DIR ...]]
#
#   --quick    only the start-up, bridge, memory, terminal and editor paths,
#              with smaller inputs and fewer repetitions (about 5 minutes)
#   --rounds   runs everything N times; the table shows medians
#   --only     runs only the benchmarks whose name matches (grep -E)
#   --build    the build folder to measure (default: build/ of this tree);
#              given more than once, each benchmark runs on each build in
#              turn (the order alternating round by round), so a change in
#              the machine's load falls on all of them alike. The scripts
#              and the baselines (bare window, probe) are this tree's.
#   --out      where the logs go (default: a new folder under /tmp)
#
# Needs a build made with -DTALLYLEAF_TEST_HOOKS=ON, Xvfb and WebKitWebDriver
# (as the end-to-end tests do). Not part of the test run.
set -uo pipefail
cd "$(dirname "$0")/.."
REPO=$(pwd)

QUICK=0
ROUNDS=1
ONLY=""
OUT=""
BUILDS=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) QUICK=1 ;;
    --rounds) ROUNDS="$2"; shift ;;
    --only) ONLY="$2"; shift ;;
    --out) OUT="$2"; shift ;;
    --build) BUILDS+=("$(cd "$2" && pwd)") || exit 2; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[[ ${#BUILDS[@]} -gt 0 ]] || BUILDS=("$REPO/build")
for b in "${BUILDS[@]}"; do
  [[ -x "$b/app/tallyleaf" && -x "$b/app/tallyleaf-core" ]] || { echo "no build in $b" >&2; exit 2; }
done
[[ -x "$REPO/build/bench/bench_paint_probe" ]] || { echo "build this tree first (./scripts/build.sh -DTALLYLEAF_TEST_HOOKS=ON)" >&2; exit 2; }
[[ -n "$OUT" ]] || OUT=$(mktemp -d /tmp/tallyleaf-bench-all.XXXXXX)
mkdir -p "$OUT"

# name | seconds allowed | command (run with B = the measured build folder).
# Frame timings need WebKit's DMA-BUF renderer off under Xvfb (it holds back
# animation frames there); start-up and the terminal keep WebKit's default.
if [[ $QUICK -eq 1 ]]; then
  [[ -n "$ONLY" ]] || ONLY='^(window|terminal-render|terminal-throughput|editors-doc|list-files|calendar-feed)$'
  WINDOW_ROUNDS=3 TERM_MB=10 TERM_ROUNDS=3 THROUGHPUT_MB=30 LIST_ENTRIES=30000 SEARCH="--files 200 --megabytes 40 --queries 100"
  ARCADE_S=5 TYPING_KEYS=100 GRID_ENTRIES=20000 WORKBOOK_ROWS=20000 PDF_MB=20 BIGFILE_MB=20 CHUNK_ROUNDS=2
else
  WINDOW_ROUNDS=5 TERM_MB=20 TERM_ROUNDS=5 THROUGHPUT_MB=100 LIST_ENTRIES=100000 SEARCH="--files 500 --megabytes 100 --queries 300"
  ARCADE_S=10 TYPING_KEYS=300 GRID_ENTRIES=20000 WORKBOOK_ROWS=60000 PDF_MB=50 BIGFILE_MB=40 CHUNK_ROUNDS=3
fi
NOFRAMEHOLD="WEBKIT_DISABLE_DMABUF_RENDERER=1"
BENCHES=(
  "window|600|node bench/app/window.bench.mjs $WINDOW_ROUNDS"
  "terminal-render|300|node bench/terminal/render.bench.mjs $TERM_MB '' $TERM_ROUNDS"
  "terminal-throughput|300|build/bench/terminal_throughput_bench $THROUGHPUT_MB"
  "chat|300|env $NOFRAMEHOLD node bench/ai/chat.bench.mjs"
  "chat-chunks-window|300|node bench/ai/chunk_window.bench.mjs $CHUNK_ROUNDS"
  "chat-chunks-core|300|bench/ai/run-chunk-bench.sh"
  "study|300|python3 bench/ai/study_overhead.py"
  "documents-grid|300|env $NOFRAMEHOLD node bench/documents/grid.bench.mjs $GRID_ENTRIES"
  "documents-workbook|300|env $NOFRAMEHOLD node bench/documents/workbook.bench.mjs $WORKBOOK_ROWS"
  "documents-pdf|300|node bench/documents/pdf.bench.mjs $PDF_MB"
  "documents-bigfile|300|node bench/documents/bigfile.bench.mjs $BIGFILE_MB"
  "editors-doc|300|env $NOFRAMEHOLD node bench/editors/doc_typing.bench.mjs $TYPING_KEYS"
  "editors-slides-graph|300|env $NOFRAMEHOLD node bench/editors/slides_graph.bench.mjs"
  "arcade|400|env $NOFRAMEHOLD node bench/arcade.bench.mjs $ARCADE_S"
  "list-files|300|python3 bench/list_files.py \$B/app/tallyleaf-core --entries $LIST_ENTRIES"
  "calendar-feed|300|build/bench/calendar_feed_bench"
  "search-index|600|python3 bench/search/index.bench.py $SEARCH --core \$B/app/tallyleaf-core"
)

painter() {
  local p
  if [[ -n "${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-}" ]]; then
    [[ "$WEBKIT_SKIA_ENABLE_CPU_RENDERING" == 1 ]] && p="Skia's CPU painter (set)" || p="WebKit's default painter (set)"
  elif compgen -G "/dev/dri/renderD*" >/dev/null; then
    p="WebKit's default painter (GPU render node present)"
  else
    p="Skia's CPU painter (no GPU render node)"
  fi
  local r="renderer WebKit's default (DMA-BUF) for start-up and terminal, DMA-BUF off for frame timings"
  [[ "${WEBKIT_DISABLE_DMABUF_RENDERER:-}" == 1 ]] && r="renderer: DMA-BUF off for all"
  echo "painter: tallyleaf $p; $r"
}
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }

for i in "${!BUILDS[@]}"; do
  mkdir -p "$OUT/$i"
  echo "${BUILDS[$i]}" >"$OUT/$i/label"
done

started=$(date +%s)
for ((round = 1; round <= ROUNDS; round++)); do
  declare -A before=()
  for i in "${!BUILDS[@]}"; do
    mkdir -p "$OUT/$i/$round"
    before[$i]=$(loadavg)
  done
  for entry in "${BENCHES[@]}"; do
    IFS='|' read -r name limit cmd <<<"$entry"
    [[ -z "$ONLY" ]] || grep -qE "$ONLY" <<<"$name" || continue
    order=("${!BUILDS[@]}")
    # Alternate which build goes first, round by round.
    if (( round % 2 == 0 )); then
      reversed=()
      for ((k = ${#order[@]} - 1; k >= 0; k--)); do reversed+=("${order[$k]}"); done
      order=("${reversed[@]}")
    fi
    for i in "${order[@]}"; do
      B="${BUILDS[$i]}"
      log="$OUT/$i/$round/$name.log"
      printf '[%s] round %d, %s on %s ... ' "$(date +%H:%M:%S)" "$round" "$name" "$B" >&2
      t0=$(date +%s)
      (
        export B TALLYLEAF_BINARY="$B/app/tallyleaf" TALLYLEAF_CORE_HOST="$B/app/tallyleaf-core"
        eval "timeout --kill-after=10 $limit $cmd"
      ) </dev/null >"$log" 2>&1
      status=$?
      echo "@status $status" >>"$log"
      echo "$((status == 0 ? 0 : 1)) $(( $(date +%s) - t0 )) s$( ((status)) && echo " (exit $status: see $log)")" | sed 's/^0 /done in /; s/^1 /FAILED after /' >&2
    done
  done
  for i in "${!BUILDS[@]}"; do
    echo "load average ${before[$i]} before round $round, $(loadavg) after, on $(nproc) cores; $(painter)" >"$OUT/$i/$round/load"
  done
done

echo >&2
echo "logs: $OUT ($(( $(date +%s) - started )) s in all)"
node bench/lib/table.mjs "$OUT"
