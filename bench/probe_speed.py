#!/usr/bin/env python3
"""Thumbnails and probes beside the tools a desktop would use instead.

For each file: `zantor --thumbnail=256 FILE OUT.png` beside
`ffmpegthumbnailer -i FILE -o OUT.png -s 256`, and `zantor --info FILE`
beside `ffprobe -v error -count_frames -show_streams FILE` (both count the
frames).  Each command runs RUNS times one after the other; the figure is
the least CPU time (user + system of the process) of the runs, in
milliseconds, and the ratio is theirs over ours.  A tool that is not
installed, or that fails on a file, is shown as "-".

usage: probe_speed.py --zantor Z [--runs N] FILE...
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def cpu_ms(argv):
    """The CPU time of one run of argv in ms, or None where it failed."""
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        return None
    return (usage.ru_utime + usage.ru_stime) * 1000.0


def best(argv, runs):
    times = [cpu_ms(argv) for _ in range(runs)]
    return None if None in times else min(times)


def show(value):
    return "-" if value is None else f"{value:.1f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zantor", required=True)
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    have_thumb = shutil.which("ffmpegthumbnailer")
    have_probe = shutil.which("ffprobe")
    if not have_thumb:
        print("(ffmpegthumbnailer is not installed: apt-get install ffmpegthumbnailer)")
    with open("/proc/loadavg") as f:
        print("load", " ".join(f.read().split()[:3]), f"; CPU ms, least of {args.runs} runs")
    print("| file | thumbnail: ours | ffmpegthumbnailer | ratio | info: ours | ffprobe -count_frames | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as work:
        ours_png = os.path.join(work, "ours.png")
        theirs_png = os.path.join(work, "theirs.png")
        for path in args.files:
            thumb = best([args.zantor, "--thumbnail=256", path, ours_png], args.runs)
            other_thumb = best(["ffmpegthumbnailer", "-i", path, "-o", theirs_png, "-s", "256"],
                               args.runs) if have_thumb else None
            info = best([args.zantor, "--info", path], args.runs)
            other_info = best(["ffprobe", "-v", "error", "-count_frames", "-show_streams", path],
                              args.runs) if have_probe else None
            ratio_thumb = other_thumb / thumb if thumb and other_thumb else None
            ratio_info = other_info / info if info and other_info else None
            print(f"| {os.path.basename(path)} | {show(thumb)} | {show(other_thumb)} | "
                  f"{'-' if ratio_thumb is None else f'{ratio_thumb:.2f}'} | {show(info)} | {show(other_info)} | "
                  f"{'-' if ratio_info is None else f'{ratio_info:.2f}'} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
