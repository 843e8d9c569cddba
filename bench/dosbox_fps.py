#!/usr/bin/env python3
"""Frames per second of the DOS build in DOSBox at a fixed cycle count.

Plays an encoder-made 320x200 FLI with ZANTOR.EXE FILE /N=passes /SPEED=0
/TIME in DOSBox (cycles=fixed CYCLES, VGA machine, XMS on) and reads the
playing time from the "Time:" line, which is in whole seconds of the
emulated machine's clock; passes should make the play last ten seconds or
more.  A pass shows the header's frame count.

    dosbox_fps.py --exe build/dos/ZANTOR.EXE --enc build/zanenc
                  [--cycles 20000] [--passes 5] [--file F.FLI] [--card svga_s3]

Exit code 0 with the figures printed; 77 when DOSBox is not installed.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--enc", required=True)
    ap.add_argument("--cycles", type=int, default=20000)
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--file", help="the FLI to play (default: a 60-frame 320x200 sunset)")
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--timeout", type=int, default=600)
    a = ap.parse_args()
    if not shutil.which("dosbox"):
        print("dosbox_fps.py: dosbox is not installed", file=sys.stderr)
        return SKIP

    work = tempfile.mkdtemp(prefix="zantor-dosbox-")
    try:
        shutil.copy(a.exe, os.path.join(work, "ZANTOR.EXE"))
        target = os.path.join(work, "BENCH.FLI")
        if a.file:
            shutil.copy(a.file, target)
        else:
            subprocess.run([a.enc, "--gen=sunset", "--size=320x200", "--frames=60", "--speed=0", target],
                           check=True, stdout=subprocess.DEVNULL)
        with open(target, "rb") as f:
            header = f.read(8)
        frames = int.from_bytes(header[6:8], "little") * a.passes

        conf = ("[dosbox]\nmachine=%s\nmemsize=16\n[cpu]\ncore=normal\ncputype=386\ncycles=fixed %d\n"
                "[mixer]\nnosound=true\n[dos]\nxms=true\n") % (a.machine, a.cycles)
        with open(os.path.join(work, "B.CONF"), "w") as f:
            f.write(conf)
        with open(os.path.join(work, "RUN.BAT"), "w", newline="") as f:
            f.write("@ECHO OFF\r\nZANTOR.EXE BENCH.FLI /N=%d /SPEED=0 /TIME > OUT.TXT\r\n" % a.passes)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
        argv = ["dosbox", "-conf", os.path.join(work, "B.CONF"), "-c", 'mount c "%s"' % work, "-c", "c:",
                "-c", "CALL RUN.BAT", "-c", "exit"]
        start = time.monotonic()
        with open(os.path.join(work, "DOSBOX.LOG"), "wb") as log:
            proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
            try:
                proc.wait(timeout=a.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                print("dosbox_fps.py: DOSBox did not finish in %d s" % a.timeout, file=sys.stderr)
                return 1
        wall = time.monotonic() - start
        out_path = os.path.join(work, "OUT.TXT")
        text = open(out_path, "rb").read().decode("latin-1") if os.path.exists(out_path) else ""
        m = re.search(r"Time:\s*(-?\d+)", text)
        if not m:
            print("dosbox_fps.py: no time line in the output:\n" + text, file=sys.stderr)
            return 1
        seconds = int(m.group(1))
        print("DOSBox %s, cycles=fixed %d: %d frames (%d passes) in %d s of the machine's clock "
              "(%.1f s on the host)" % (a.machine, a.cycles, frames, a.passes, seconds, wall))
        if seconds > 0:
            print("frames per second: %.1f (the time line counts whole seconds: between %.1f and %.1f)"
                  % (frames / seconds, frames / (seconds + 1), frames / seconds))
        else:
            print("frames per second: more than %d (the play took less than a second)" % frames)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
