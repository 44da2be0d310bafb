#!/usr/bin/env bash
# End-to-end tests: the real program in a real window under Xvfb, driven
# through WebKitWebDriver. Each test file starts its own display, D-Bus
# session and secret store (tests/e2e/lib/session.mjs); files run one at a
# time, since each window needs the machine's attention.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ ! -x build/app/tallyleaf ]]; then
  echo "build/app/tallyleaf is missing: build with TALLYLEAF_BUILD_APP=ON first" >&2
  exit 1
fi
rm -rf tests/e2e/screenshots
exec node --test --test-concurrency=1 tests/e2e/*.test.mjs
