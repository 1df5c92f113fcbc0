#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG (needs rsvg-convert, package librsvg2-bin).
# Run after changing org.veloran.Veloran.svg and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" org.veloran.Veloran.svg -o "org.veloran.Veloran-$size.png"
done
