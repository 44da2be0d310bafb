#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core's GoogleTest
# suites (inside a private D-Bus session with its own secret store), the
# interface's unit tests, and the end-to-end tests of the real window.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
(cd ui && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
./scripts/build.sh -DTALLYLEAF_TEST_HOOKS=ON
exec ./scripts/run-tests.sh
