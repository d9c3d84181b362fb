#!/usr/bin/python3
"""The thumbnails that the desktop's own consumers get from the installed entry.

    consumers.py models MODELS           writes an STL, an OBJ, a 3MF and a PLY
    consumers.py tumbler MODELS...       asks tumblerd (on the session bus) for each
    consumers.py gnome MODELS...         asks GNOME's thumbnail factory for each

For tumbler and GNOME it prints one line a model, "OK <uri> <cache file>" once the
consumer says it is done and the PNG in the cache carries the model's URI, or
"FAILED <uri> <why>", and exits 1 when any failed. The thumbnailer entry, the
MIME database and the cache are found through XDG_DATA_DIRS and XDG_CACHE_HOME.
"""
import hashlib
import os
import struct
import sys
import time
import zipfile

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MIME_TYPES = {".stl": "model/stl", ".obj": "model/obj", ".3mf": "model/3mf", ".ply": "model/x-ply"}
SIZE = 20.0

# A box: 8 corners, 12 triangles, outward windings.
CORNERS = [(x, y, z) for x in (0, SIZE) for y in (0, SIZE) for z in (0, SIZE)]
FACES = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1),
         (2, 3, 7), (2, 7, 6), (0, 2, 6), (0, 6, 4), (1, 5, 7), (1, 7, 3)]


def write_models(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "box.stl"), "wb") as out:
        out.write(b"box".ljust(80, b" ") + struct.pack("<I", len(FACES)))
        for face in FACES:
            out.write(struct.pack("<3f", 0, 0, 0))
            for corner in face:
                out.write(struct.pack("<3f", *CORNERS[corner]))
            out.write(b"\0\0")
    with open(os.path.join(folder, "box.obj"), "w") as out:
        out.writelines("v %g %g %g\n" % c for c in CORNERS)
        out.writelines("f %d %d %d\n" % tuple(i + 1 for i in f) for f in FACES)
    with open(os.path.join(folder, "box.ply"), "w") as out:
        out.write("ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                  "property float z\nelement face 12\nproperty list uchar int vertex_indices\nend_header\n")
        out.writelines("%g %g %g\n" % c for c in CORNERS)
        out.writelines("3 %d %d %d\n" % f for f in FACES)
    vertices = "".join('<vertex x="%g" y="%g" z="%g"/>' % c for c in CORNERS)
    triangles = "".join('<triangle v1="%d" v2="%d" v3="%d"/>' % f for f in FACES)
    model = ('<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xml:lang="en-US" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>'
             '<object id="1" type="model"><mesh><vertices>%s</vertices><triangles>%s</triangles>'
             '</mesh></object></resources><build><item objectid="1"/></build></model>' % (vertices, triangles))
    with zipfile.ZipFile(os.path.join(folder, "box.3mf"), "w") as package:
        package.writestr("[Content_Types].xml",
                         '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/'
                         'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                         'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType='
                         '"application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>')
        package.writestr("_rels/.rels",
                         '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.'
                         'org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" Type="'
                         'http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
        package.writestr("3D/3dmodel.model", model)


def png_texts(path):
    """The tEXt chunks of a PNG, or None when it is no PNG."""
    with open(path, "rb") as png:
        data = png.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return None
    texts, at = {}, 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"tEXt" and b"\0" in body:
            key, value = body.split(b"\0", 1)
            texts[key.decode("latin-1")] = value.decode("latin-1")
        at += 12 + length
    return texts


def cache_file(uri, flavour):
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return os.path.join(cache, "thumbnails", flavour, hashlib.md5(uri.encode()).hexdigest() + ".png")


def check_cached(uri, flavour):
    path = cache_file(uri, flavour)
    if not os.path.isfile(path):
        return "no " + path
    texts = png_texts(path)
    if texts is None:
        return path + " is no PNG"
    if texts.get("Thumb::URI") != uri:
        return path + " names " + repr(texts.get("Thumb::URI"))
    return None


def ask_tumbler(uris):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    name = "org.freedesktop.thumbnails.Thumbnailer1"
    path = "/org/freedesktop/thumbnails/Thumbnailer1"
    # The service was started just before: wait until it owns its name.
    for _ in range(100):
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 1000, None)[0]
        if owned:
            break
        time.sleep(0.1)
    proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, name, path, name)
    loop = GLib.MainLoop()
    ready, errors, waiting = set(), {}, []

    def on_signal(_proxy, _sender, signal, parameters):
        if parameters[0] not in waiting:
            return
        if signal == "Ready":
            ready.update(parameters[1])
        elif signal == "Error":
            for uri in parameters[1]:
                errors[uri] = parameters[3]
        elif signal == "Finished":
            loop.quit()

    proxy.connect("g-signal", on_signal)
    failed = False
    # One request at a time: the service's scheduler may drop the older of
    # requests that overlap, as a file manager's scrolling wants.
    for uri in uris:
        mime = MIME_TYPES[os.path.splitext(uri)[1].lower()]
        waiting[:] = [proxy.call_sync("Queue", GLib.Variant("(asasssu)", ([uri], [mime], "normal", "default", 0)),
                                      Gio.DBusCallFlags.NONE, 30000, None)[0]]
        timeout = GLib.timeout_add_seconds(60, loop.quit)
        loop.run()
        GLib.source_remove(timeout)
        why = errors.get(uri) or (None if uri in ready else "no Ready") or check_cached(uri, "normal")
        print(("FAILED %s %s" % (uri, why)) if why else "OK %s %s" % (uri, cache_file(uri, "normal")))
        failed = failed or bool(why)
    return 1 if failed else 0


def ask_gnome(uris):
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop

    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    failed = False
    for uri in uris:
        mime = MIME_TYPES[os.path.splitext(uri)[1].lower()]
        mtime = int(os.stat(GLib.filename_from_uri(uri)[0]).st_mtime)
        why = None
        if not factory.can_thumbnail(uri, mime, mtime):
            why = "the factory has no thumbnailer for " + mime
        else:
            try:
                pixbuf = factory.generate_thumbnail(uri, mime)
                factory.save_thumbnail(pixbuf, uri, mtime)
                why = check_cached(uri, "large")
            except GLib.Error as error:
                why = error.message
        print(("FAILED %s %s" % (uri, why)) if why else "OK %s %s" % (uri, cache_file(uri, "large")))
        failed = failed or bool(why)
    return 1 if failed else 0


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "models":
        write_models(arguments[0])
        return 0
    uris = [Gio.File.new_for_path(os.path.abspath(path)).get_uri() for path in arguments]
    return ask_tumbler(uris) if command == "tumbler" else ask_gnome(uris)


if __name__ == "__main__":
    sys.exit(main())
