#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts it. The first run
# takes minutes; later runs skip what is up to date and start in seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
# The interface's packages only when missing or older than the lock file
# (npm ci would wipe and reinstall them every time).
if [[ ! -f ui/node_modules/.package-lock.json || ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
  (cd ui && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
# The program alone: the tests and benchmarks are built by scripts/test.sh.
TARGETS="tallyleaf-core"
if [[ "$(sed -n 's/^TALLYLEAF_BUILD_APP:BOOL=//p' build/CMakeCache.txt 2>/dev/null)" != OFF ]]; then
  TARGETS="tallyleaf $TARGETS"
fi
TARGETS="$TARGETS" ./scripts/build.sh -DTALLYLEAF_TEST_HOOKS=OFF
if [[ -x build/app/tallyleaf ]]; then
  exec build/app/tallyleaf "$@"
else
  exec build/app/tallyleaf-core "$@"
fi
