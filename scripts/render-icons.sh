#!/usr/bin/env bash
# Renders the program's icon (desktop/org.dravenmoss.Dravenmoss.svg) to the
# PNG sizes the desktop's menus and panels ask for, into desktop/icons/.
# The PNGs are committed, so building needs no SVG renderer; run this after
# changing the SVG. Needs: Debian package librsvg2-bin.
set -euo pipefail
cd "$(dirname "$0")/../desktop"
mkdir -p icons
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.dravenmoss.Dravenmoss.svg -o "icons/${size}x${size}.png"
done
