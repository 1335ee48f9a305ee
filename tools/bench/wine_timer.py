#!/usr/bin/env python3
"""Runs Windows programs under Wine one after the other, round after round, and prints for each the
median wall time and the median CPU time (user + system) of its process. Interleaving the compared
programs keeps other work on the machine from favouring one of them; CPU time is less disturbed by that
work than wall time.

Usage: wine_timer.py ROUNDS LABEL=PROGRAM[ ARGUMENT...] ...
Prints one line per label: "LABEL wall MEDIAN cpu MEDIAN exit CODE" (seconds).
"""
import os
import resource
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    code = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, code


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    wine = os.environ.get("KVT_WINE", "wine64")
    programs = []
    for spec in sys.argv[2:]:
        label, _, command = spec.partition("=")
        programs.append((label, [wine] + shlex.split(command), [], [], [0]))
    for _ in range(rounds):
        for label, argv, walls, cpus, code in programs:
            wall, cpu, code[0] = run_once(argv)
            walls.append(wall)
            cpus.append(cpu)
    for label, argv, walls, cpus, code in programs:
        print(f"{label} wall {statistics.median(walls):.4f} cpu {statistics.median(cpus):.4f} exit {code[0]}")


if __name__ == "__main__":
    main()
