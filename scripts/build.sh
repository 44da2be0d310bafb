#!/usr/bin/env bash
# Configures and builds everything into build/ (two parallel jobs by default).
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
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@" >/dev/null
cmake --build build -j "$JOBS"
