#!/usr/bin/env bash
# Runs the per-chunk overhead benchmark of streamed chat in a throwaway HOME
# with a private D-Bus session and secret store. Needs a build made with
# -DTALLYLEAF_TEST_HOOKS=ON (./scripts/build.sh -DTALLYLEAF_TEST_HOOKS=ON).
# Arguments: see bench/ai/chunk_overhead.cpp ([flood rounds] [deltas per run] ...)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
bin="$root/build/bench/ai_chunk_bench"
[[ -x "$bin" ]] || { echo "build first with -DTALLYLEAF_TEST_HOOKS=ON ($bin is missing)" >&2; exit 2; }
scratch=$(mktemp -d /tmp/tallyleaf-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
dbus-run-session -- "$root/scripts/with-keyring.sh" "$bin" "$@"
