#!/usr/bin/env python3
"""Fails when a source file includes from a folder above its own layer, or
writes to the console other than through core/Console.

    check_structure.py SOURCE_DIR

The program's folders form layers, lowest first:

    platform -> core -> catalogue, viewer -> scan, thumbnail -> session -> ui -> app -> cli

A file may include its own folder and any lower layer; folders on one layer
(catalogue and viewer; scan and thumbnail) do not include each other. Tests, benchmarks and fuzz
targets sit above everything and are not checked.

Console lines are a tested interface: outside platform/ they leave only
through core/Console, so its listeners hear every one.
"""
import pathlib
import re
import sys

LAYERS = {
    "platform": 0,
    "core": 1,
    "catalogue": 2,
    "viewer": 2,
    "scan": 3,
    "thumbnail": 3,
    "session": 4,
    "ui": 5,
    "app": 6,
    "cli": 7,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.MULTILINE)
STREAM = re.compile(r"\bstd::(?:w?cout|w?cerr|w?clog)\b|\b(?:printf|puts|perror)\s*\(|\bstd(?:out|err)\b")
CONSOLE_WRITERS = {"core/Console.cpp"}


def violations(root):
    for folder, rank in LAYERS.items():
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            name = str(source.relative_to(root))
            text = source.read_text(encoding="utf-8")
            if folder != "platform" and name not in CONSOLE_WRITERS:
                for number, line in enumerate(text.splitlines(), 1):
                    code = line.split("//", 1)[0]
                    if STREAM.search(code):
                        yield f"{name}:{number} writes to the console past core/Console: {line.strip()}"
            for included in INCLUDE.findall(text):
                if included == folder:
                    continue
                other = LAYERS.get(included)
                if other is None or other >= rank:
                    yield f"{name} includes {included}/, which is no layer below {folder}/"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(violations(root))
    for line in found:
        print(line)
    if found:
        print("layers, lowest first: platform -> core -> catalogue, viewer -> scan, thumbnail -> session -> ui -> app -> cli")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
