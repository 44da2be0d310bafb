#!/usr/bin/env bash
# Renders the program's icon at the sizes the package installs
# (needs rsvg-convert, Debian package librsvg2-bin). The PNGs are kept in the tree.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$s" -h "$s" tallyleaf.svg -o "tallyleaf-$s.png"
done
