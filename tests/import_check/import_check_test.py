#!/usr/bin/env python3
"""A 32-bit program that calls a Vista-only function directly must fail the import check of the shipped
binaries; the same program with only old calls must pass it."""
import argparse
import os
import subprocess
import sys

OLD_ONLY = r"""
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return (int)GetTickCount(); }
"""

VISTA_CALL = r"""
#include <windows.h>
/* Declared here: the shipped build's headers hide what is newer than the oldest supported system. */
__declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return (int)(GetTickCount() + GetTickCount64()); }
"""


def build(work, name, source):
    path = os.path.join(work, name + ".c")
    with open(path, "w") as handle:
        handle.write(source)
    exe = os.path.join(work, name + ".exe")
    subprocess.run(["i686-w64-mingw32-gcc-win32", "-D_WIN32_WINNT=0x0400", "-DWINVER=0x0400", "-mwindows",
                    "-static", path, "-o", exe], check=True)
    return exe


def check(source_dir, exe):
    lists = []
    for name in ("win95-nt4.txt", "own.txt"):
        lists += ["--list", os.path.join(source_dir, "tools", "imports", name)]
    return subprocess.run([sys.executable, os.path.join(source_dir, "tools", "check_imports.py"),
                           "--objdump", "i686-w64-mingw32-objdump", *lists, exe],
                          capture_output=True, text=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)
    failures = []

    passed = check(args.source_dir, build(args.work_dir, "old_only", OLD_ONLY))
    if passed.returncode != 0:
        failures.append("a program with only old calls failed the check:\n" + passed.stderr)

    refused = check(args.source_dir, build(args.work_dir, "vista_call", VISTA_CALL))
    if refused.returncode == 0:
        failures.append("a program calling GetTickCount64 passed the check")
    elif "kernel32.dll GetTickCount64" not in refused.stderr:
        failures.append("the check did not name GetTickCount64:\n" + refused.stderr)

    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
