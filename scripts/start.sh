#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
(cd ui && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
./scripts/build.sh -DTALLYLEAF_TEST_HOOKS=OFF
if [[ -x build/app/tallyleaf ]]; then
  exec build/app/tallyleaf "$@"
else
  exec build/app/tallyleaf-core "$@"
fi
