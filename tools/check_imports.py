#!/usr/bin/env python3
"""Fails when a shipped 32-bit binary imports a function that is not on the allow-lists of the Windows
versions it must load on. The loader refuses a binary with one missing import before any of its code
runs, so every such call has to be looked up at run time instead.

Usage: check_imports.py --objdump OBJDUMP --list LIST [--list LIST ...] [--delay-map MAP] BINARY
A list holds one "dll function" per line; "#" starts a comment.

Functions bound through the engine's delay-import libraries load on their first call, so the loader
does not refuse them, but a missing one fails that call: --delay-map names the link map of the binary,
from which the functions taken from those libraries are checked against the same lists.
"""
import argparse
import os
import re
import subprocess
import sys


def read_allowed(paths):
    allowed = set()
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                entry = line.split("#", 1)[0].split()
                if not entry:
                    continue
                if len(entry) != 2:
                    sys.exit(f"{path}: malformed line: {line.rstrip()}")
                allowed.add((entry[0].lower(), entry[1]))
    return allowed


def is_hex(text):
    return all(c in "0123456789abcdef" for c in text.lower())


def read_imports(objdump, binary):
    listing = subprocess.run([objdump, "-p", binary], check=True, capture_output=True, text=True).stdout
    imports, dll = [], None
    for line in listing.splitlines():
        stripped = line.strip()
        if stripped.startswith("DLL Name:"):
            dll = stripped.split(":", 1)[1].strip().lower()
            continue
        parts = stripped.split()
        if dll is None or not parts or not is_hex(parts[0]):
            continue
        # Member lines: "<vma> <hint> <name>", or "<vma> <ordinal>" for an import by ordinal only.
        if len(parts) == 3 and parts[1].isdigit() and len(parts[1]) <= 5:
            imports.append((dll, parts[2]))
        elif len(parts) == 2 and parts[1].isdigit() and len(parts[1]) <= 5:
            imports.append((dll, "#" + parts[1]))
    return imports


def read_delayed(map_path):
    """(dll, function) for every member of a delay-import library ("delayimp/lib<dll>.a") that the link
    took in, read from the map's list of archive members and the symbols that pulled them in."""
    delayed = []
    member = re.compile(r"^(\S*delayimp/lib([^/(]+)\.a)\(")
    symbol = re.compile(r"\((\S+)\)\s*$")
    with open(map_path, encoding="utf-8", errors="replace") as handle:
        lines = handle.read().split("\n")
    for index, line in enumerate(lines):
        found = member.match(line.strip())
        if not found or index + 1 >= len(lines):
            continue
        pulled = symbol.search(lines[index + 1])
        if not pulled:
            continue
        name = pulled.group(1)
        if name.startswith("__imp_"):
            name = name[len("__imp_"):]
        elif name.startswith("_imp__"):
            name = name[len("_imp__"):]  # the 32-bit form of the import pointer's name
        name = name.split("@", 1)[0]
        if name.startswith("_") and not name.startswith("__"):
            name = name[1:]  # the 32-bit decoration
        # The libraries' own pieces (descriptor, name, call helper) are no functions of the system.
        if (not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name) or "delayimp" in name
                or name.startswith(("_head_", "__DELAY", "_DELAY", "__tailMerge")) or name.endswith("_iname")):
            continue
        delayed.append((found.group(2).lower() + ".dll", name))
    return delayed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--list", action="append", required=True)
    parser.add_argument("--delay-map")
    parser.add_argument("binary")
    args = parser.parse_args()
    allowed = read_allowed(args.list)
    imports = read_imports(args.objdump, args.binary)
    if not imports:
        sys.exit(f"{args.binary}: no imports found (objdump output not understood)")
    if args.delay_map:
        if not os.path.exists(args.delay_map):
            sys.exit(f"{args.delay_map}: link map missing")
        imports += read_delayed(args.delay_map)
    missing = sorted({entry for entry in imports if entry not in allowed})
    if missing:
        print(f"{args.binary}: imports that the oldest supported Windows does not export:", file=sys.stderr)
        for dll, name in missing:
            print(f"  {dll} {name}", file=sys.stderr)
        print("Look these up at run time (GetProcAddress) with a fall-back, or add them to the allow-list "
              "of the right Windows version with where they come from.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
