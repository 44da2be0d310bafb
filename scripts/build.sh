#!/usr/bin/env bash
# Configures and builds everything into build/ (two parallel jobs by default).
# TARGETS="a b" builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-2}"
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DTALLYLEAF_WERROR=ON)
# ccache, when present, lets several checkouts of the tree share compiled objects.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
  extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Configuring again with the same options changes nothing, and the build
# itself configures again when a CMakeLists.txt changed: skip it then.
args=(-S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@")
stamp=build/.configured-with
if [[ ! -f build/CMakeCache.txt || ! -f "$stamp" || "$(cat "$stamp")" != "${args[*]}" ]]; then
  cmake "${args[@]}" >/dev/null
  printf '%s' "${args[*]}" >"$stamp"
fi
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build build -j "$JOBS" "${targets[@]}"
