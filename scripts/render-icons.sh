#!/usr/bin/env bash
# Renders the program's icon (desktop/org.dravenmoss.Dravenmoss.svg) to the
# PNG sizes the desktop's menus and panels ask for, into desktop/icons/,
# and packs them into the Windows icon, desktop/windows/dravenmoss.ico.
# The PNGs are committed, so building needs no SVG renderer; run this after
# changing the SVG. Needs: Debian package librsvg2-bin.
set -euo pipefail
cd "$(dirname "$0")/../desktop"
mkdir -p icons
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.dravenmoss.Dravenmoss.svg -o "icons/${size}x${size}.png"
done

# The Windows icon: the same PNGs packed into one .ico (entries that hold PNG
# data, which Windows reads since Vista), committed as the PNGs are.
python3 - <<'PY'
import struct
sizes = [16, 24, 32, 48, 64, 256]
images = [open(f"icons/{s}x{s}.png", "rb").read() for s in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, data in zip(sizes, images):
    side = 0 if size == 256 else size  # 0 stands for 256
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("windows/dravenmoss.ico", "wb") as ico:
    ico.write(header + entries + b"".join(images))
PY
