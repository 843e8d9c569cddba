#!/usr/bin/env python3
"""What one of each operation the DOS player does every frame costs in
DOSBox, at two cycle counts side by side.

Runs IOCOST.EXE (bench/dos/iocost.cpp) in DOSBox (svga_s3, 386 core,
cycles=fixed N, XMS on) once at each cycle count, all at once, and prints
for each operation the machine's time of one (nanoseconds) and the cycles
that is at that count.  An operation that costs the same cycles at every
count is instructions; one that costs the same nanoseconds is time the
machine charges by itself whatever the cycle count (DOSBox holds every
port access for a fixed part of a millisecond of the machine's time).

    dos_iocost.py --iocost build/dos/progs/IOCOST.EXE [--cycles 20000 60000]

Exit code 0 with the table printed; 77 when DOSBox is not installed.
"""

import argparse
import os
import shutil
import sys
import tempfile
import threading

from dosbox_fps import run_dosbox

SKIP = 77
NS_PER_INTERRUPT = 1e9 / 1024


def run(exe, machine, cycles, timeout):
    """{name: (operations, interrupts)} or an error text."""
    work = tempfile.mkdtemp(prefix="zantor-iocost-")
    try:
        shutil.copy(exe, os.path.join(work, "IOCOST.EXE"))
        failed = run_dosbox(work, machine, cycles, ["IOCOST.EXE > OUT.TXT"], timeout)
        if failed:
            return failed
        path = os.path.join(work, "OUT.TXT")
        out = open(path, "rb").read().decode("latin-1") if os.path.exists(path) else ""
        rows = {}
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1].isdigit() and parts[2].isdigit():
                rows[parts[0]] = (int(parts[1]), int(parts[2]))
        return rows or "no figures in IOCOST's output: %r" % out
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--iocost", required=True, help="IOCOST.EXE of the DOS build")
    ap.add_argument("--cycles", type=int, nargs="+", default=[20000, 60000])
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--timeout", type=int, default=300)
    a = ap.parse_args()
    if not shutil.which("dosbox"):
        print("dos_iocost.py: dosbox is not installed", file=sys.stderr)
        return SKIP
    results = {}

    def one(c):
        results[c] = run(a.iocost, a.machine, c, a.timeout)

    threads = [threading.Thread(target=one, args=(c,)) for c in a.cycles]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for c in a.cycles:
        if isinstance(results[c], str):
            print("dos_iocost.py: cycles %d: %s" % (c, results[c]), file=sys.stderr)
            return 1
    names = list(results[a.cycles[0]])
    head = "%-16s" % "operation" + "".join("%12s %10s" % ("ns @%d" % c, "cycles") for c in a.cycles)
    print(head)
    for name in names:
        cells = []
        for c in a.cycles:
            ops, ticks = results[c].get(name, (0, 0))
            ns = ticks * NS_PER_INTERRUPT / ops if ops else 0
            cells.append("%12.1f %10.1f" % (ns, ns * c / 1e6))
        print("%-16s" % name + "".join(cells))
    print("(DOSBox %s, cycles=fixed; dec_jnz is the loop's own two instructions an iteration, which the "
          "figures below it include, with the calls' register loads)" % a.machine)
    return 0


if __name__ == "__main__":
    sys.exit(main())
