#!/usr/bin/env bash
# Checks what can be checked of the Flatpak manifest without its runtime:
# flatpak-builder reads it and every module and source in it. The npm
# sources a maintainer generates are stood in for by one trivial source.
set -euo pipefail
manifest="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$manifest" "$tmp/"
echo '[{"type": "shell", "commands": ["true"]}]' > "$tmp/generated-sources.json"
out=$(cd "$tmp" && flatpak-builder --show-manifest "$(basename "$manifest")" 2>&1)
if grep -qiE "warning|error|failed" <<<"$out"; then
  echo "$out" >&2
  exit 1
fi
# The narrow permissions stay narrow: no whole home or host file system.
if grep -qE -- "--filesystem=(home|host)" "$manifest"; then
  echo "the manifest grants the whole home or host file system" >&2
  exit 1
fi
echo "manifest read: $(grep -c '"type"' <<<"$out") sources"
