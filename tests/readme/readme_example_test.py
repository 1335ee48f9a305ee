#!/usr/bin/env python3
"""Runs the README's "Writing a setup" example exactly as a reader types it: its files are written into a
fresh tree (which sees the project's tools, binaries and Wine prefix), its build block makes the setup,
and its three run blocks install the product, maintain it from the setup's own folder and remove it.
After each block the machine must show what the README promises."""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTION = "## Writing a setup"


def example_blocks(readme):
    """The fenced blocks of the section, in order: (info string, text)."""
    text = open(readme, encoding="utf-8").read()
    start = text.index(SECTION + "\n")
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
    return [(info.strip(), body) for info, body in re.findall(r"^```([^\n]*)\n(.*?)^```$", section, re.S | re.M)]


def run_block(tree, body, environment):
    result = subprocess.run(["bash", "-c", body], cwd=tree, env=environment, capture_output=True, text=True,
                            stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout + result.stderr


def exit_code_zero(output):
    """The run block prints "exit code N" for the setup's run."""
    return re.search(r"^exit code 0$", output, re.M) is not None


def installed_files(prefix):
    """The product's files under the prefix's program folders, relative to the product folder."""
    found = set()
    for folder in glob.glob(os.path.join(prefix, "drive_c", "Program Files*", "Kovalta Notes")):
        for root, _, files in os.walk(folder):
            for name in files:
                found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    blocks = example_blocks(os.path.join(args.source_dir, "README.md"))
    files = [(info, body) for info, body in blocks if info not in ("sh", "")]
    commands = [body for info, body in blocks if info == "sh"]
    if len(files) < 2 or len(commands) != 4:
        print(f"the example should have its files and four command blocks: {[info for info, _ in blocks]}")
        return 1

    build_root = os.environ.get("KVT_BUILD_ROOT", os.path.join(args.source_dir, "build"))
    prefix = os.path.join(build_root, "wineprefix")
    os.makedirs(args.work_dir, exist_ok=True)
    tree = tempfile.mkdtemp(prefix="readme-", dir=args.work_dir)
    # A fresh tree: the reader's clone after `make build`, with nothing of the example in it yet.
    os.symlink(os.path.join(args.source_dir, "tools"), os.path.join(tree, "tools"))
    os.symlink(args.out_dir, os.path.join(tree, "out"))
    os.symlink(build_root, os.path.join(tree, "build"))
    for info, body in files:
        path = os.path.join(tree, info)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(body)
    environment = dict(os.environ)
    failures = []

    def check(what, condition, output):
        if not condition:
            failures.append(f"{what}\n{output}")

    build, install, maintain, remove = commands
    try:
        status, output = run_block(tree, "set -e\n" + build, environment)
        check("the build block fails", status == 0, output)
        if status != 0:
            raise StopIteration
        for name in ("NotesSetup.exe", "NotesSetup.msi", "NotesSetup.res", "kvt.lib",
                     "data/{8A3F5C21-6D4B-4E7A-9B12-3C5D7E9F1A2B}"):
            check(f"the setup folder lacks {name}", os.path.exists(os.path.join(tree, "notes/setup", name)), "")

        status, output = run_block(tree, install, environment)
        check("the installation does not end with exit code 0", exit_code_zero(output), output)
        check("the installation does not install the program and the samples",
              installed_files(prefix) == {"notes.txt", "Samples/sample.txt"}, sorted(installed_files(prefix)))

        status, output = run_block(tree, maintain, environment)
        # Without its sources the silent maintenance could not go on: Apply Changes ends as cancelled (5).
        check("the maintenance from the setup's folder does not end with exit code 0", exit_code_zero(output),
              output)
        check("the maintenance loses files", installed_files(prefix) == {"notes.txt", "Samples/sample.txt"},
              sorted(installed_files(prefix)))

        status, output = run_block(tree, remove, environment)
        check("the removal does not end with exit code 0", exit_code_zero(output), output)
        check("the removal leaves files", installed_files(prefix) == set(), sorted(installed_files(prefix)))
    except StopIteration:
        pass
    finally:
        if installed_files(prefix):
            subprocess.run(["bash", "-c", '"$KVT_WINE" msiexec /x "{8A3F5C21-6D4B-4E7A-9B12-3C5D7E9F1A2B}" /qn'],
                           env=environment, capture_output=True)
        if not failures:
            shutil.rmtree(tree, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
