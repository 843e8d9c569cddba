#!/usr/bin/env python3
"""Where the DOS build spends its time in DOSBox: a sampling profile.

Runs PROFILE.EXE ZANTOR.EXE FILE /N=passes /SPEED=0 in DOSBox (svga_s3,
386 core, cycles=fixed CYCLES, XMS on).  PROFILE samples the interrupted
code 8192 times a second of the machine's time (the real-time clock's
periodic interrupt); the samples in ZANTOR.EXE's code are put to the
functions of its ELF (ZANTOR.elf beside the EXE, read with llvm-nm), the
others to the BIOS and DOSBox's own services by segment.

    dos_profile.py --exe build/dos/ZANTOR.EXE --profile build/dos/progs/PROFILE.EXE
                   --file F.FLI [--passes 20] [--cycles 20000] [--top 25]
                   [--lines FUNCTION]

--lines FUNCTION also shows that function's samples by 4-byte bucket (the
offset, for a look at objdump -d -mi8086).  Exit code 0 with the profile
printed; 77 when DOSBox is not installed.
"""

import argparse
import bisect
import os
import shutil
import subprocess
import sys
import tempfile

from dosbox_fps import run_dosbox

SKIP = 77


def symbols(elf):
    """Sorted (address, name) of the functions in the code segment."""
    nm = shutil.which("llvm-nm-14") or shutil.which("llvm-nm")
    out = subprocess.run([nm, "-n", "-C", "--defined-only", elf], stdout=subprocess.PIPE, check=True).stdout
    syms = []
    for line in out.decode("latin-1").splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            syms.append((int(parts[0], 16), parts[2]))
    return syms


def run(a, work):
    shutil.copy(a.exe, os.path.join(work, "ZANTOR.EXE"))
    shutil.copy(a.profile, os.path.join(work, "PROFILE.EXE"))
    ext = os.path.splitext(a.file)[1].upper() or ".FLI"
    name = "BENCH" + ext
    shutil.copy(a.file, os.path.join(work, name))
    failed = run_dosbox(work, a.machine, a.cycles,
                        ["PROFILE.EXE ZANTOR.EXE %s /N=%d /SPEED=0 > OUT.TXT" % (name, a.passes)], a.timeout)
    if failed:
        return None, failed
    path = os.path.join(work, "PROFILE.BIN")
    if not os.path.exists(path):
        return None, "no PROFILE.BIN: %r" % open(os.path.join(work, "OUT.TXT"), "rb").read()
    return open(path, "rb").read(), None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--profile", required=True, help="PROFILE.EXE of the DOS build")
    ap.add_argument("--file", required=True)
    ap.add_argument("--elf", help="the EXE's ELF (default: .elf beside it)")
    ap.add_argument("--passes", type=int, default=20)
    ap.add_argument("--cycles", type=int, default=20000)
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--timeout", type=int, default=600)
    ap.add_argument("--top", type=int, default=25)
    ap.add_argument("--lines", action="append", default=[])
    a = ap.parse_args()
    if not shutil.which("dosbox"):
        print("dos_profile.py: dosbox is not installed", file=sys.stderr)
        return SKIP
    elf = a.elf or os.path.splitext(a.exe)[0] + ".elf"
    work = tempfile.mkdtemp(prefix="zantor-profile-")
    try:
        data, error = run(a, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if error:
        print("dos_profile.py: " + error, file=sys.stderr)
        return 1
    if data[0:4] != b"ZPRF" or len(data) != 6 + 1024 + 65536:
        print("dos_profile.py: PROFILE.BIN is malformed", file=sys.stderr)
        return 1
    by_segment = [int.from_bytes(data[6 + 4 * i:10 + 4 * i], "little") for i in range(256)]
    buckets = [int.from_bytes(data[1030 + 4 * i:1034 + 4 * i], "little") for i in range(16384)]
    total = sum(by_segment)
    mine = sum(buckets)
    syms = symbols(elf)
    addresses = [s[0] for s in syms]
    per_function, per_bucket = {}, {}
    for i, n in enumerate(buckets):
        if not n:
            continue
        k = bisect.bisect_right(addresses, 4 * i) - 1
        name = syms[k][1] if k >= 0 else "?"
        per_function[name] = per_function.get(name, 0) + n
        per_bucket.setdefault(name, []).append((4 * i, n))
    print("%d samples (%.2f s of the machine's time at 8192 a second), %d in ZANTOR.EXE (%.1f %%)"
          % (total, total / 8192, mine, 100 * mine / max(total, 1)))
    outside = [(n, "segment %02Xxxh" % hi) for hi, n in enumerate(by_segment) if n]
    own = sum(n for hi, n in enumerate(by_segment) if hi < 0xA0) - mine
    print("\noutside the player's code:")
    for n, what in sorted(outside, reverse=True):
        if n and not what.startswith("segment 0") and int(what[8:10], 16) >= 0xA0:
            print("  %6.1f %%  %s" % (100 * n / total, what))
    if own:
        print("  %6.1f %%  other code below A000h (DOS, PROFILE)" % (100 * own / total))
    print("\nin the player's code:")
    for name, n in sorted(per_function.items(), key=lambda x: -x[1])[:a.top]:
        print("  %6.1f %%  %s" % (100 * n / total, name))
    for want in a.lines:
        for name, rows in per_bucket.items():
            if want in name:
                print("\n%s by offset:" % name)
                for off, n in rows:
                    print("  %04x %6.2f %%" % (off, 100 * n / total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
