#!/usr/bin/env python3
"""Fails when a shipped 32-bit binary imports a function that is not on the allow-lists of the Windows
versions it must load on. The loader refuses a binary with one missing import before any of its code
runs, so every such call has to be looked up at run time instead.

Usage: check_imports.py --objdump OBJDUMP --list LIST [--list LIST ...] BINARY
A list holds one "dll function" per line; "#" starts a comment.
"""
import argparse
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--list", action="append", required=True)
    parser.add_argument("binary")
    args = parser.parse_args()
    allowed = read_allowed(args.list)
    imports = read_imports(args.objdump, args.binary)
    if not imports:
        sys.exit(f"{args.binary}: no imports found (objdump output not understood)")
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
