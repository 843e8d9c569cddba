#!/usr/bin/env python3
"""Side by side on the same files: our frames per second, ffmpeg's, Pillow's
and the plain reference decoder's, and our start-up time.

Steady state, by the CPU time (user + system) of the process, with the
start-up taken out:
  ours:      zantor --card=vesa --display=none --clock=virtual FILE /N=k /SPEED=0,
             the frames of k - 1 passes over the CPU time of /N=k less that of /N=1
  ffmpeg:    ffmpeg -threads 1 [-stream_loop k-1] -i FILE -f null -, likewise
             (ffmpeg decodes the ring frame as one frame more a pass)
  Pillow:    Image.open(FILE), then seek(i) and load() for every frame, pass
             after pass, in a process of its own; the CPU time of passes 2 .. k
  reference: bench_reference (the flat decoder of reference.h), file in memory
Each figure is the best of RUNS runs (on a shared machine the slow runs are
other programs' doing).  FLH files: ffmpeg and Pillow do not read them.

Start-up: the wall time and the CPU time of a whole play of a two-frame
320x200 FLI (/N=1, --display=none), the median of 20 runs; beside it the
wall time of starting /bin/true, what starting any program costs here.

usage: side_by_side.py --zantor Z --reference R [--passes K] [--runs N] [--startup F] FILE...
       side_by_side.py --pillow FILE PASSES     (the Pillow side, in its own process)
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def header_frames(path):
    with open(path, "rb") as f:
        return int.from_bytes(f.read(8)[6:8], "little")


def spawn(argv, cwd=None):
    """Runs argv with its output thrown away: (wall seconds, CPU seconds of the child)."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("failed (%d): %s" % (proc.returncode, " ".join(argv)))
    return wall, usage.ru_utime + usage.ru_stime


def best_cpu(argv, runs, cwd=None):
    return min(spawn(argv, cwd)[1] for _ in range(runs))


def steady(make_argv, passes, frames_per_pass, runs, cwd=None):
    """Frames per second of passes 2 .. k by CPU time, from a 1-pass and a k-pass run."""
    one = best_cpu(make_argv(1), runs, cwd)
    many = best_cpu(make_argv(passes), runs, cwd)
    return (passes - 1) * frames_per_pass / (many - one) if many > one else 0.0


def pillow_side(path, passes):
    """In its own process: prints the frames and CPU seconds of passes 2 .. k."""
    from PIL import Image
    im = Image.open(path)
    n = im.n_frames
    for i in range(n):
        im.seek(i)
        im.load()
    start = time.process_time()
    for _ in range(passes - 1):
        for i in range(n):
            im.seek(i)
            im.load()
    print((passes - 1) * n, time.process_time() - start)


def pillow(path, passes, runs):
    """Steady frames per second of Pillow, or None without Pillow."""
    best = None
    for _ in range(runs):
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "--pillow", path, str(passes)],
                           capture_output=True, text=True)
        if r.returncode != 0:
            return None
        frames, seconds = r.stdout.split()
        rate = int(frames) / float(seconds) if float(seconds) > 0 else 0.0
        best = rate if best is None else max(best, rate)
    return best


def reference(tool, path, runs):
    best = 0.0
    for _ in range(runs):
        out = subprocess.run([tool, "--seconds", "0.3", path], capture_output=True, text=True, check=True).stdout
        best = max(best, float(out.split()[4]))
    return best


def have_pillow():
    return subprocess.run([sys.executable, "-c", "import PIL.FliImagePlugin"], capture_output=True).returncode == 0


def startup(zantor, path):
    folder, name = os.path.split(path)
    argv = [zantor, "--display=none", "--clock=virtual", name, "/N=1"]
    spawn(argv, folder)
    runs = [spawn(argv, folder) for _ in range(20)]
    floor = [spawn(["/bin/true"])[0] for _ in range(20)]
    wall = statistics.median(r[0] for r in runs) * 1e3
    cpu = statistics.median(r[1] for r in runs) * 1e3
    print("start-up (median of 20, a two-frame 320x200 FLI, --display=none): wall %.2f ms, CPU %.2f ms; "
          "/bin/true %.2f ms" % (wall, cpu, statistics.median(floor) * 1e3))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--pillow":
        pillow_side(sys.argv[2], int(sys.argv[3]))
        return 0
    ap = argparse.ArgumentParser()
    ap.add_argument("--zantor", required=True)
    ap.add_argument("--reference", required=True)
    ap.add_argument("--passes", type=int, default=500, help="passes of a 320x200 file; fewer for larger ones")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("RUNS", "5")))
    ap.add_argument("--startup", help="the file for the start-up time")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    a.zantor = os.path.abspath(a.zantor)
    a.reference = os.path.abspath(a.reference)

    if a.startup:
        startup(a.zantor, a.startup)
    ffmpeg = shutil.which("ffmpeg")
    with_pillow = have_pillow()
    print("ffmpeg: %s; Pillow: %s; best of %d runs; steady frames per second by CPU time"
          % (subprocess.run(["ffmpeg", "-version"], capture_output=True, text=True).stdout.split("\n")[0][:30]
             if ffmpeg else "not installed",
             "from %s" % sys.executable if with_pillow else "not installed (apt-get install python3-pil)", a.runs))
    print("%-22s %6s | %8s %8s %8s %9s | %7s %7s %7s" %
          ("file", "passes", "ours", "ffmpeg", "Pillow", "reference", "/ffmpeg", "/Pillow", "/ref"))
    for path in a.files:
        name = os.path.basename(path)
        folder = os.path.dirname(os.path.abspath(path))
        n = header_frames(path)
        with open(path, "rb") as f:
            f.seek(8)
            w = int.from_bytes(f.read(2), "little")
            h = int.from_bytes(f.read(2), "little")
        # Fewer passes of larger frames, though not so few that the runs
        # become short beside their start-up.
        passes = max(20, int(a.passes * (64000 / (w * h)) ** 0.5))
        ours = steady(lambda k: [a.zantor, "--card=vesa", "--display=none", "--clock=virtual", name,
                                 "/N=%d" % k, "/SPEED=0"], passes, n, a.runs, folder)
        flh = name.lower().endswith(".flh")
        theirs = None
        if ffmpeg and not flh:
            theirs = steady(lambda k: ["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-stream_loop",
                                       str(k - 1), "-i", path, "-f", "null", "-"], passes, n + 1, a.runs)
        pil = pillow(path, passes, a.runs) if with_pillow and not flh else None
        ref = reference(a.reference, path, a.runs)

        def fig(v):
            return "%8.0f" % v if v else "%8s" % "-"

        def ratio(v):
            return "%7.2f" % (ours / v) if v else "%7s" % "-"

        print("%-22s %6d | %s %s %s %9.0f | %s %s %6.0f%%" %
              (name, passes, fig(ours), fig(theirs), fig(pil), ref, ratio(theirs), ratio(pil),
               100 * ours / ref if ref else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
