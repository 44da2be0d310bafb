#!/usr/bin/env bash
# Builds the interface into ui/dist (run by the CMake build).
set -euo pipefail
cd "$(dirname "$0")/../ui"
if [[ ! -d node_modules ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npm run --silent build
