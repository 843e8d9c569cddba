#!/usr/bin/env python3
"""Frames per second of the DOS build in DOSBox at a fixed cycle count,
and of another build of it side by side.

Plays a file with ZANTOR.EXE FILE /N=passes /SPEED=0 /TIME in DOSBox
(cycles=fixed CYCLES, 386 core, XMS on), run by RTCTIME.EXE: the real-time
clock's periodic interrupt (1024 a second of the emulated machine's time,
which at a fixed cycle count does not depend on how busy the host is)
gives the time of the whole run -- start-up, the copy of the file to
extended memory and the mode set included, a few tenths of a second
against plays of ten seconds and more.  The BIOS tick count over the same
run and the player's own "Time:" line (whole seconds) are shown beside it:
a build that loads the timer's count at every pass loses ticks there.  A
pass shows the header's frame count.

With --baseline OTHER.EXE the same play runs with that build too, at the
same time in a DOSBox of its own, and the ratio of the two rates is shown.

    dosbox_fps.py --exe build/dos/ZANTOR.EXE --rtctime build/dos/progs/RTCTIME.EXE
                  --file F.FLC [--baseline OLD.EXE] [--cycles 20000] [--passes 5]
                  [--machine svga_s3]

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
import threading
import time

SKIP = 77
TICKS_PER_SECOND = 1193182 / 65536
RTC_PER_SECOND = 1024


def run_dosbox(work, machine, cycles, batch, timeout):
    """Runs the lines of batch as RUN.BAT in DOSBox (386 normal core,
    cycles=fixed CYCLES, XMS on, no sound, no window) with work as drive C:
    None when DOSBox ended, or an error text."""
    conf = ("[dosbox]\nmachine=%s\nmemsize=16\n[cpu]\ncore=normal\ncputype=386\ncycles=fixed %d\n"
            "[mixer]\nnosound=true\n[dos]\nxms=true\n") % (machine, cycles)
    with open(os.path.join(work, "B.CONF"), "w") as f:
        f.write(conf)
    with open(os.path.join(work, "RUN.BAT"), "w", newline="") as f:
        f.write("@ECHO OFF\r\n" + "".join(line + "\r\n" for line in batch))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    argv = ["dosbox", "-conf", os.path.join(work, "B.CONF"), "-c", 'mount c "%s"' % work, "-c", "c:",
            "-c", "CALL RUN.BAT", "-c", "exit"]
    with open(os.path.join(work, "DOSBOX.LOG"), "wb") as log:
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return "DOSBox did not finish in %d s" % timeout
    return None


def play(exe, rtctime, path, passes, machine, cycles, timeout):
    """One DOSBox run: (frames, seconds by the real-time clock, seconds by the
    BIOS ticks, the time line's seconds, host seconds) or an error text."""
    work = tempfile.mkdtemp(prefix="zantor-dosbox-")
    try:
        shutil.copy(exe, os.path.join(work, "ZANTOR.EXE"))
        shutil.copy(rtctime, os.path.join(work, "RTCTIME.EXE"))
        ext = os.path.splitext(path)[1].upper() or ".FLI"
        name = "BENCH" + ext
        shutil.copy(path, os.path.join(work, name))
        with open(path, "rb") as f:
            header = f.read(8)
        frames = int.from_bytes(header[6:8], "little") * passes
        start = time.monotonic()
        failed = run_dosbox(work, machine, cycles,
                            ["RTCTIME.EXE ZANTOR.EXE %s /N=%d /SPEED=0 /TIME > OUT.TXT" % (name, passes)], timeout)
        if failed:
            return failed
        wall = time.monotonic() - start

        def read(n):
            p = os.path.join(work, n)
            return open(p, "rb").read().decode("latin-1") if os.path.exists(p) else ""

        out = read("OUT.TXT")
        measured = re.search(r"rtc=(\d+) ticks=(\d+)", out)
        line = re.search(r"Time:\s*(-?\d+)", out)
        if not (measured and line):
            return "no time in the output of %s: %r" % (os.path.basename(exe), out)
        return (frames, int(measured.group(1)) / RTC_PER_SECOND, int(measured.group(2)) / TICKS_PER_SECOND,
                int(line.group(1)), wall)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--rtctime", required=True, help="RTCTIME.EXE of the DOS build")
    ap.add_argument("--file", required=True)
    ap.add_argument("--baseline", help="another ZANTOR.EXE to play the same file beside it")
    ap.add_argument("--cycles", type=int, default=20000)
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--timeout", type=int, default=600)
    a = ap.parse_args()
    if not shutil.which("dosbox"):
        print("dosbox_fps.py: dosbox is not installed", file=sys.stderr)
        return SKIP

    builds = [("this build", a.exe)] + ([("baseline", a.baseline)] if a.baseline else [])
    results = {}

    def run(label, exe):
        results[label] = play(exe, a.rtctime, a.file, a.passes, a.machine, a.cycles, a.timeout)

    threads = [threading.Thread(target=run, args=b) for b in builds]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    rates = {}
    status = 0
    for label, exe in builds:
        r = results[label]
        if isinstance(r, str):
            print("dosbox_fps.py: %s: %s" % (label, r), file=sys.stderr)
            status = 1
            continue
        frames, seconds, by_ticks, line, wall = r
        rates[label] = frames / seconds if seconds > 0 else 0
        print("%-10s %-22s %6d frames in %6.2f s (ticks %.2f s, Time: %d; %.1f s on the host): %7.1f frames/s"
              % (label, os.path.basename(a.file), frames, seconds, by_ticks, line, wall, rates[label]))
    if len(rates) == 2 and rates["baseline"] > 0:
        print("%-10s %-22s %.2f times the baseline's frames per second (DOSBox %s, cycles=fixed %d)"
              % ("ratio", os.path.basename(a.file), rates["this build"] / rates["baseline"], a.machine, a.cycles))
    return status


if __name__ == "__main__":
    sys.exit(main())
