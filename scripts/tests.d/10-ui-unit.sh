#!/usr/bin/env bash
# The interface's unit tests (Vitest).
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[[ -d node_modules ]] || npm ci --ignore-scripts --no-audit --no-fund
npx vitest run
