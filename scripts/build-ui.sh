#!/usr/bin/env bash
# Builds the interface into ui/dist (run by the CMake build). Installs the
# npm packages first when they are missing or older than the lock file.
set -euo pipefail
cd "$(dirname "$0")/../ui"
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi
npm run --silent build
