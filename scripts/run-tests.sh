#!/usr/bin/env bash
# Runs the tests of an existing build. Each suite gets a throwaway HOME so no
# test touches the user's own configuration, workspace or keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scratch=$(mktemp -d /tmp/tallyleaf-tests.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
status=0

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

echo "== core tests"
dbus-run-session -- "$root/scripts/with-keyring.sh" \
  ctest --test-dir "$root/build" --output-on-failure -j 2 || status=1

for suite in "$root"/scripts/tests.d/*.sh; do
  [[ -e "$suite" ]] || continue
  echo "== $(basename "$suite" .sh)"
  bash "$suite" || status=1
done
exit $status
