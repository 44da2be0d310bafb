#!/usr/bin/env bash
# Configures and builds everything into build/ (two parallel jobs by default).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-2}"
extra=()
[[ "${CI:-}" == "true" ]] && extra+=(-DTALLYLEAF_WERROR=ON)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@" >/dev/null
cmake --build build -j "$JOBS"
