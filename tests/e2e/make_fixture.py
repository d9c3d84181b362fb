#!/usr/bin/env python3
"""Writes the model tree that the end-to-end journey imports.

    make_fixture.py FOLDER

Every model is about 20 units across, so it fills a good part of the render
pane from the viewer's starting camera.  Besides the models the tree holds
files the import must count but not catalogue, an empty folder, and folders
with non-ASCII names.
"""
import os
import struct
import sys
import zlib

SIZE = 20.0


def box_triangles(s=SIZE):
    h = s / 2
    v = [(x, y, z) for x in (-h, h) for y in (-h, h) for z in (-h, h)]
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    tris = []
    for a, b, c, d in quads:
        tris += [(v[a], v[b], v[c]), (v[a], v[c], v[d])]
    return tris


def pyramid_triangles(s=SIZE):
    # Standing on its base with its apex up (+Z), as print models are made.
    h = s / 2
    base = [(-h, -h, -h), (h, -h, -h), (h, h, -h), (-h, h, -h)]
    apex = (0.0, 0.0, 3 * h)
    tris = [(base[0], base[1], base[2]), (base[0], base[2], base[3])]
    for i in range(4):
        tris.append((base[i], apex, base[(i + 1) % 4]))
    return tris


def normal(t):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = t
    ux, uy, uz = bx - ax, by - ay, bz - az
    vx, vy, vz = cx - ax, cy - ay, cz - az
    n = (uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx)
    length = sum(c * c for c in n) ** 0.5 or 1.0
    return tuple(c / length for c in n)


def binary_stl(tris):
    out = bytearray(b"dravenmoss e2e fixture".ljust(80, b" "))
    out += struct.pack("<I", len(tris))
    for t in tris:
        out += struct.pack("<3f", *normal(t))
        for p in t:
            out += struct.pack("<3f", *p)
        out += b"\0\0"
    return bytes(out)


def ascii_stl(name, tris):
    lines = [f"solid {name}"]
    for t in tris:
        lines.append("  facet normal %g %g %g" % normal(t))
        lines.append("    outer loop")
        lines += ["      vertex %g %g %g" % p for p in t]
        lines.append("    endloop")
        lines.append("  endfacet")
    lines.append(f"endsolid {name}")
    return ("\n".join(lines) + "\n").encode()


def png(width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    raw = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def textured_cube_obj(mtl):
    h = SIZE / 2
    lines = [f"mtllib {mtl}", "o robot"]
    corners = [(x, y, z) for x in (-h, h) for y in (-h, h) for z in (-h, h)]
    lines += ["v %g %g %g" % c for c in corners]
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    lines.append("usemtl checker")
    for a, b, c, d in [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]:
        lines.append(f"f {a}/1 {b}/2 {c}/3 {d}/4")
    return ("\n".join(lines) + "\n").encode()


def write(root, relative, data):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    root = sys.argv[1]
    checker = png(64, 64, lambda x, y: (230, 40, 40) if (x // 8 + y // 8) % 2 else (250, 220, 40))
    write(root, "readme.txt", b"Not a model.\n")
    write(root, "photo.png", png(2, 2, lambda x, y: (0, 0, 0)))
    write(root, "Printer/bracket.stl", binary_stl(box_triangles()))
    write(root, "Printer/gear_ascii.stl", ascii_stl("gear", pyramid_triangles()))
    write(root, "Printer/Cube.STL", binary_stl(box_triangles(SIZE * 0.8)))
    write(root, "Printer/notes.pdf", b"%PDF-1.4\n%not really\n")
    write(root, "Modèles/日本/robot.obj", textured_cube_obj("robot.mtl"))
    write(root, "Modèles/日本/robot.mtl",
          b"newmtl checker\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nmap_Kd robot_tex.png\n")
    write(root, "Modèles/日本/robot_tex.png", checker)
    write(root, "Modèles/deep/nest/level3/pyramid.stl", binary_stl(pyramid_triangles()))
    os.makedirs(os.path.join(root, "empty"), exist_ok=True)


if __name__ == "__main__":
    main()
