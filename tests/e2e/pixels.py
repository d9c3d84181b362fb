#!/usr/bin/env python3
"""Measures a box of a screenshot (PNG), for the end-to-end journey.

    pixels.py not-colour FILE X Y W H R,G,B   pixels whose colour differs from R,G,B
                                              by more than 3 in some channel
    pixels.py lines FILE X Y W H LINE_H       "LEADING TOTAL": bands of LINE_H rows
                                              holding anything but the box's
                                              background (its commonest colour),
                                              counted from the top until the first
                                              blank one, and in all
    pixels.py ink FILE X Y W H                pixels that differ from the box's
                                              background (its commonest colour)
    pixels.py yellowish FILE X Y W H          pixels of a yellow hue at any brightness
                                              (the fixture's texture has yellow
                                              squares; the untextured model colour
                                              is orange)
    pixels.py ink-width FILE X Y W H          columns from the first to the last one
                                              holding a dark pixel (0 when none)
    pixels.py model-colour FILE X Y W H       pixels of the untextured model's lit
                                              orange (red above green above blue)
    pixels.py silhouette FILE X Y W H R,G,B...
                                              "ROWS TOP_WIDTH BASE_WIDTH": rows holding
                                              pixels in none of the colours (within 3),
                                              and how many such pixels the row a tenth
                                              and the row three quarters down hold
    pixels.py digest FILE X Y W H             a digest of the box's pixels
"""
import hashlib
import subprocess
import sys
from collections import Counter


def box(path, x, y, w, h):
    raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    if len(raw) != w * h * 3:
        sys.exit(f"pixels.py: box {w}x{h}+{x}+{y} is not inside {path}")
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def differs(p, q, tolerance):
    return max(abs(a - b) for a, b in zip(p, q)) > tolerance


def main():
    command, path = sys.argv[1], sys.argv[2]
    x, y, w, h = (int(v) for v in sys.argv[3:7])
    rows = box(path, x, y, w, h)
    if command == "not-colour":
        colour = tuple(int(v) for v in sys.argv[7].split(","))
        # llvmpipe rounds 0.5 to 127 or 128: a small tolerance absorbs that
        print(sum(differs(p, colour, 3) for row in rows for p in row))
    elif command == "lines":
        line_h = int(sys.argv[7])
        background = Counter(p for row in rows for p in row).most_common(1)[0][0]
        bands = [any(differs(p, background, 40) for row in rows[i:i + line_h] for p in row)
                 for i in range(0, h - line_h + 1, line_h)]
        leading = next((i for i, inked in enumerate(bands) if not inked), len(bands))
        print(leading, sum(bands))
    elif command == "ink":
        background = Counter(p for row in rows for p in row).most_common(1)[0][0]
        print(sum(differs(p, background, 40) for row in rows for p in row))
    elif command == "yellowish":
        print(sum(r > 120 and g > 0.8 * r and b < 0.5 * g for row in rows for r, g, b in row))
    elif command == "ink-width":
        columns = [c for c in range(w) if any(sum(rows[r][c]) < 300 for r in range(h))]
        print(columns[-1] - columns[0] + 1 if columns else 0)
    elif command == "model-colour":
        print(sum(r > g + 30 and g > b + 10 and r > 120 for row in rows for r, g, b in row))
    elif command == "silhouette":
        backgrounds = [tuple(int(v) for v in c.split(",")) for c in sys.argv[7:]]
        widths = [sum(all(differs(p, b, 3) for b in backgrounds) for p in row) for row in rows]
        drawn = [i for i, n in enumerate(widths) if n]
        if not drawn:
            print(0, 0, 0)
        else:
            top, height = drawn[0], drawn[-1] - drawn[0] + 1
            print(height, widths[top + height // 10], widths[top + height * 3 // 4])
    elif command == "digest":
        print(hashlib.md5(bytes(v for row in rows for p in row for v in p)).hexdigest())
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
