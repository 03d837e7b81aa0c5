#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from its SVG (needs rsvg-convert, Debian
# package librsvg2-bin). The PNGs are kept in the tree, so a build needs neither.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" velquin-program-manager.svg \
    -o "velquin-program-manager-$size.png"
done
