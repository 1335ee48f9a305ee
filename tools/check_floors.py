#!/usr/bin/env python3
"""Fails when a unit of an engine floor includes a header of a floor that is not below it.

The engine is built as one library per floor, each linking only the floors below it; an include that
runs upward would tie a lower floor to a higher one again. Usage: check_floors.py ENGINE_DIR
"""
import os
import re
import sys

# Lowest first: a floor may include itself and any floor before it.
FLOORS = ["base", "ui", "script", "dialogs", "services", "statements", "startup", "stub"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def floor_of(path, engine_dir):
    rel = os.path.relpath(os.path.realpath(path), engine_dir)
    top = rel.split(os.sep)[0]
    return top if top in FLOORS else None


def resolve(include, source_dir, engine_dir):
    """The file an include names, looked up beside the including file first, then from the engine root."""
    for base in (source_dir, engine_dir):
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return candidate
    # A header that does not exist yet still names its floor by its first folder.
    first = include.split("/")[0]
    if first in FLOORS:
        return os.path.join(engine_dir, include)
    return None


def violations(engine_dir):
    engine_dir = os.path.realpath(engine_dir)
    for floor in FLOORS:
        root = os.path.join(engine_dir, floor)
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = resolve(match.group(1), folder, engine_dir)
                    if target is None:
                        continue
                    other = floor_of(target, engine_dir)
                    if other is not None and FLOORS.index(other) > FLOORS.index(floor):
                        line = text.count("\n", 0, match.start()) + 1
                        yield (f"{os.path.relpath(path, os.path.dirname(engine_dir))}:{line}: "
                               f"floor '{floor}' includes \"{match.group(1)}\" of the higher floor '{other}'")


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = list(violations(sys.argv[1]))
    for message in found:
        print(message, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
