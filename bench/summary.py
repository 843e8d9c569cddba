#!/usr/bin/env python3
"""The targets of bench/run, read back from what its steps printed.

    summary.py RESULTS                  one run: a table of the targets
    summary.py --three R1 R2 R3 [...]   several runs: a table per target with
                                        the runs side by side (markdown)
    summary.py --three R1 R2 R3 --into README.md
                                        the same in place of README's section
                                        "Three runs side by side"

RESULTS is the output of bench/run (results.txt): sections that begin
with "== N. title (HH:MM UTC, load A B C)".  Every figure comes from the
steps' own lines; a target whose step did not run, or printed nothing this
script knows, shows "-" and "no figure".

Verdicts: "met", "NOT MET", or "not judged" with the reason (a quick run's
counts where the goal is for the full ones, a scaling measured on fewer
free cores than jobs).  Where the machine was loaded (a 1-minute load of 1
or more before the run) the batch is judged by its CPU time a file, the
measure that does not depend on the other programs; the wall-clock ratio is
shown beside it.  Targets whose step is not in RESULTS (a run of some steps,
STEPS=) are left out.
"""
import os
import re
import sys

HEADER = re.compile(r"^== (\d+)\. (.*?)(?: \((\d\d:\d\d) UTC, load ([\d.]+) [\d.]+ [\d.]+\))?$")


def sections(text):
    """{step number: (load at its start or None, [lines], title)}, and the run's first line."""
    out = {}
    first = ""
    current = None
    for line in text.splitlines():
        if not first and line.startswith("== "):
            first = line[3:]
        m = HEADER.match(line)
        if m:
            current = []
            out[int(m.group(1))] = (float(m.group(4)) if m.group(4) else None, current, m.group(2))
        elif line.startswith("== "):
            current = None
        elif current is not None:
            current.append(line)
    return out, first


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def num(text):
    """A figure of a table cell ("1,234", "2.5 s", "64%", "27 MB"), or None."""
    m = re.match(r"^[+-]?[\d,]*\.?\d+", text.strip())
    return float(m.group(0).replace(",", "")) if m else None


def fmt(v, digits=2):
    return "-" if v is None else "%.*f" % (digits, v)


class Item:
    """One line of the summary: a target's item, its figure, goal and verdict."""

    def __init__(self, target, name, goal, step):
        self.target, self.name, self.goal, self.step = target, name, goal, step
        self.figure = "-"
        self.verdict = "no figure"
        self.rows = []  # (label, value): the figures behind it, for the side-by-side tables
        self.load = None

    def judge(self, ok, why=""):
        self.verdict = ("met" if ok else "NOT MET") + (" (%s)" % why if why else "")


def every(item, values, goal, unit="", digits=2, also=()):
    """Per-file figures [(name, value)] of an item: its figure, the least and
    the most, and its verdict, every value at least goal (and none of the
    other faults in also)."""
    known = [(name, v) for name, v in values if v is not None]
    if not known:
        return
    low = min(known, key=lambda nv: nv[1])
    item.figure = "least %s%s (%s), most %s%s" % (fmt(low[1], digits), unit, low[0],
                                               fmt(max(v for _, v in known), digits), unit)
    below = [name for name, v in values if v is not None and v < goal]
    missing = [name for name, v in values if v is None]
    why = (["below: " + ", ".join(below)] if below else []) + (["no figure: " + ", ".join(missing)] if missing else []) + \
        list(also)
    item.judge(not why, "; ".join(why))


def steady(sec, items):
    """Target 6 from step 3 (side_by_side.py)."""
    peer = Item(6, "steady decode, ours / best of ffmpeg and Pillow", "at least 3 on every file", 3)
    ref = Item(6, "steady decode, share of the flat reference", "at least 90 % on every file", 3)
    items += [peer, ref]
    load, lines = sec[:2]
    peers, shares = [], []
    for line in lines:
        m = re.match(r"^(\S+)\s+\d+ \|\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+) \|\s+(\S+)\s+(\S+)\s+(\S+)%$", line)
        if not m:
            continue
        name = m.group(1)
        ratios = [num(m.group(i)) for i in (6, 7) if num(m.group(i)) is not None]
        if ratios:
            peers.append((name, min(ratios)))
            peer.rows.append((name, fmt(min(ratios))))
        shares.append((name, num(m.group(8))))
        ref.rows.append((name, "%s %%" % fmt(num(m.group(8)), 0)))
    peer.load = ref.load = load
    every(peer, peers, 3)
    every(ref, shares, 90, " %", 0)


def dos(sec, items):
    """Target 7 from step 5 (dosbox_fps.py at two cycle counts, the code size)."""
    by = {}
    for cycles in (20000, 60000):
        fli = Item(7, "DOS FLI / d71c920 at %s cycles" % format(cycles, ","), "at least 2", 5)
        flc = Item(7, "DOS FLCs / d71c920 at %s cycles" % format(cycles, ","), "at least 3 each", 5)
        items += [fli, flc]
        by[cycles] = (fli, flc)
    code = Item(7, "ZANTOR.EXE's code", "under 60,000 bytes", 5)
    items.append(code)
    load, lines, title = sec
    found = {20000: ({}, {}), 60000: ({}, {})}
    expected = (["sunset-320x200.fli"], ["sunset-320x200.flc", "sunset-640x480.flc"])
    m = re.search(r"against commit (\S+)", title)
    baseline = m.group(1) if m else None
    for line in lines:
        m = re.match(r"^ratio\s+(\S+)\s+([\d.]+) times the baseline's frames per second \(DOSBox \S+, cycles=fixed (\d+)\)",
                     line)
        if m and int(m.group(3)) in found:
            name, r, cycles = m.group(1), float(m.group(2)), int(m.group(3))
            found[cycles][0 if name.lower().endswith(".fli") else 1][name] = r
        m = re.match(r"^ZANTOR\.EXE: ([\d,]+) bytes, code ([\d,]+) bytes", line)
        if m:
            size, code_bytes = num(m.group(1)), num(m.group(2))
            code.figure = "%s bytes (the file %s)" % (format(int(code_bytes), ","), format(int(size), ","))
            code.rows.append(("code bytes", format(int(code_bytes), ",")))
            code.judge(code_bytes < 60000)
    for cycles, (fli, flc) in by.items():
        for item, got, names, goal in ((fli, found[cycles][0], expected[0], 2), (flc, found[cycles][1], expected[1], 3)):
            item.load = load
            if baseline:
                item.name = item.name.replace("d71c920", baseline)
            if not got:
                continue
            values = [(n, got.get(n)) for n in names]
            item.rows += [(n, fmt(v)) for n, v in values]
            every(item, values, goal)
            item.figure = ", ".join("%s %s" % (n, fmt(v)) for n, v in values)
    code.load = load


def gif(sec, items):
    """Target 2 from step 6 (gif_sizes.sh)."""
    ff = Item(2, "GIF export, ffmpeg's two passes' CPU / ours", "at least 3 at the same or smaller size", 6)
    gs = Item(2, "GIF export, gifsicle -O3 on our GIF's CPU / ours", "at least 1", 6)
    items += [ff, gs]
    load, lines = sec[:2]
    ffs, gss, bigger, sizes = [], [], [], []
    for line in lines:
        c = cells(line)
        if len(c) != 12 or num(c[1]) is None:
            continue
        name = c[0]
        ours, theirs = num(c[2]), num(c[5])
        if num(c[9]) is not None:
            ffs.append((name, num(c[9])))
            ff.rows.append((name, "%s (size %s)" % (c[9], fmt(ours / theirs) if theirs else "-")))
            if theirs:
                sizes.append(ours / theirs)
                if ours > theirs:
                    bigger.append(name)
        if num(c[11]) is not None:
            gss.append((name, num(c[11])))
            gs.rows.append((name, c[11]))
    ff.load = gs.load = load
    every(ff, ffs, 3, also=["larger than ffmpeg's: " + ", ".join(bigger)] if bigger else [])
    every(gs, gss, 1)
    if sizes:
        ff.figure += "; our size / ffmpeg's %s to %s" % (fmt(min(sizes)), fmt(max(sizes)))


def zanenc(sec, items):
    """Target 5 from step 7 (zanenc_memory.sh)."""
    wanted = (("folder of PNG, FLC, one palette", "zanenc, PNG files, one palette"),
              ("H.264 video, FLC, one palette", "zanenc, the video input"))
    mine = [Item(5, name, "at most 8 s of CPU and 64 MB, CPU / wall at most 1.1 (no thread spinning)", 7)
            for _, name in wanted]
    items += mine
    load, lines = sec[:2]
    frames = None
    for line in lines:
        m = re.match(r"^(\d+) frames of 640x480", line)
        if m:
            frames = int(m.group(1))
    for (label, _), item in zip(wanted, mine):
        item.load = load
        for line in lines:
            c = cells(line)
            if len(c) == 5 and c[0].startswith(label):
                mb, wall, cpu = num(c[1]), num(c[2]), num(c[3])
                spin = cpu / wall if wall else None
                item.figure = "%s s CPU, %s MB, CPU / wall %s (%s frames)" % (fmt(cpu, 1), fmt(mb, 0), fmt(spin),
                                                                             frames or "?")
                item.rows += [("CPU s", fmt(cpu, 1)), ("peak MB", fmt(mb, 0)), ("CPU / wall", fmt(spin))]
                if frames != 300:
                    item.verdict = "not judged (%s frames; the goal is for 300)" % (frames or "?")
                else:
                    why = [w for w, bad in (("CPU", cpu > 8), ("memory", mb > 64),
                                            ("CPU over wall", spin is not None and spin > 1.1)) if bad]
                    item.judge(not why, "over: " + ", ".join(why) if why else "")


def batch(sec, items):
    """Target 1 from step 8 (batch_speed.sh)."""
    fmts = {f: Item(1, "batch to %s, ours / xargs -P ffmpeg" % f.upper(), "at least 2 times the files a second", 8)
            for f in ("gif", "mp4")}
    scale = Item(1, "batch scaling, --jobs=8 / --jobs=1 (files a second)", "at least 6 on 8 free cores", 8)
    items += list(fmts.values()) + [scale]
    load, lines = sec[:2]
    cores = count = None
    for line in lines:
        m = re.match(r"^(\d+) files \(.*\), (\d+) cores", line)
        if m:
            count, cores = int(m.group(1)), int(m.group(2))
    current = None
    rows = {}
    for line in lines:
        c = cells(line)
        if len(c) == 7 and c[0].startswith("zantor --export-dir, "):
            current = c[0].split(", ")[1]
            rows[current] = {"ours": c}
        elif len(c) == 7 and current and c[0].startswith("xargs "):
            rows[current]["theirs"] = c
        elif len(c) == 7 and current and c[0].startswith("ratio"):
            rows[current]["ratio"] = c
    for f, item in fmts.items():
        item.load = load
        r = rows.get(f)
        if not r or "ratio" not in r or "theirs" not in r:
            continue
        wall, cpu = num(r["ratio"][1]), num(r["ratio"][2])
        loads = [num(r["ours"][3]), num(r["theirs"][3])]
        loaded = any(v is None or v >= 1 for v in loads)
        size = num(r["ours"][4]) / num(r["theirs"][4]) if num(r["theirs"][4]) else None
        item.figure = "%s by the wall clock, %s by CPU a file (load %s, %s); size %s of theirs, PSNR %s / %s dB" % (
            fmt(wall), fmt(cpu), r["ours"][3], r["theirs"][3], fmt(size), r["ours"][6], r["theirs"][6])
        item.rows += [("files/s, ours / theirs", fmt(wall)), ("CPU a file, theirs / ours", fmt(cpu)),
                      ("load before ours, theirs", "%s, %s" % (r["ours"][3], r["theirs"][3])),
                      ("size, ours / theirs", fmt(size)), ("PSNR ours, theirs", "%s, %s" % (r["ours"][6], r["theirs"][6]))]
        judged = cpu if loaded else wall
        if judged is None:
            continue
        how = "by CPU: loaded" if loaded else "by the wall clock"
        if count != 200:
            item.verdict = "not judged (%s files; the goal is for 200)" % count
        else:
            item.judge(judged >= 2, how)
    scale.load = load
    for line in lines:
        m = re.match(r"^scaling: --jobs=(\d+) ([\d.]+) times the files a second of --jobs=1 \(load ([\d.]+) then ([\d.]+)\)",
                     line)
        if m:
            jobs, r, l1, l8 = int(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4))
            free = (cores or 0) - max(l1, l8)
            scale.figure = "%s (load %s then %s: about %d free cores)" % (fmt(r), l1, l8, max(free, 0))
            scale.rows += [("--jobs=8 / --jobs=1", fmt(r)), ("load before 1, 8 jobs", "%s, %s" % (l1, l8))]
            if r >= 6:
                scale.judge(True)
            elif free < 8:
                scale.verdict = "not judged (about %d free cores)" % max(free, 0)
            else:
                scale.judge(False)


def probes(sec, items):
    """Target 3 from step 9 (probe_speed.py)."""
    thumb = Item(3, "thumbnails, ffmpegthumbnailer's CPU / ours", "at least 3 on every file", 9)
    info = Item(3, "--info, ffprobe -count_frames's CPU / ours", "at least 3 on every file", 9)
    items += [thumb, info]
    load, lines = sec[:2]
    t, i = [], []
    for line in lines:
        c = cells(line)
        if len(c) == 7 and num(c[1]) is not None:
            t.append((c[0], num(c[3])))
            i.append((c[0], num(c[6])))
            thumb.rows.append((c[0], c[3]))
            info.rows.append((c[0], c[6]))
    thumb.load = info.load = load
    every(thumb, t, 3)
    every(info, i, 3)


def page(sec, items):
    """Target 4 from step 10 (wasm_speed.sh and the page's weight)."""
    share = Item(4, "the page's core under Node.js, share of native", "at least 75 % on every file", 10)
    weight = Item(4, "the page's zantor.wasm + zantor.js", "under 450,000 bytes", 10)
    items += [share, weight]
    load, lines = sec[:2]
    values = []
    for line in lines:
        m = re.match(r"^(\S+)\s+(\d+)\s+(\d+)\s+(\d+)%$", line)
        if m:
            values.append((m.group(1), float(m.group(4))))
            share.rows.append((m.group(1), "%s %%" % m.group(4)))
        m = re.match(r"^zantor\.wasm \+ zantor\.js: ([\d,]+) \+ ([\d,]+) = ([\d,]+) bytes", line)
        if m:
            total = num(m.group(3))
            weight.figure = "%s bytes" % m.group(3)
            weight.rows.append(("bytes", m.group(3)))
            weight.judge(total < 450000)
        m = re.match(r"^\((skipped: .*)\)$", line)
        if m:
            share.verdict = weight.verdict = "not judged (%s)" % m.group(1)
    share.load = weight.load = load
    every(share, values, 75, " %", 0)


def summarise(text):
    sec, first = sections(text)
    quick = "quick run" in first
    items = []
    for step, fn in ((8, batch), (6, gif), (9, probes), (10, page), (7, zanenc), (3, steady), (5, dos)):
        fn(sec.get(step, (None, [], "")), items)
    # Only the targets of the steps that ran (STEPS= runs some of them).
    return [it for it in items if it.step in sec], first, quick


def table(items):
    out = ["| target | item | figure | goal | verdict |", "|---|---|---|---|---|"]
    for it in items:
        out.append("| %d | %s | %s | %s | %s |" % (it.target, it.name, it.figure, it.goal, it.verdict))
    return "\n".join(out)


TARGETS = {1: "Batch", 2: "GIF export", 3: "Thumbnails and probes", 4: "The page's core", 5: "zanenc",
           6: "Steady decode", 7: "DOS"}


def short(verdict):
    """A verdict without the list of what missed (the rows below it show that)."""
    return re.sub(r" \((below|larger|over|no figure)[^)]*\)", "", verdict)


SECTION = "## Three runs side by side"


def three(paths):
    runs, ends = [], []
    for p in paths:
        with open(p, encoding="utf-8", errors="replace") as f:
            text = f.read()
        runs.append(summarise(text))
        times = re.findall(r"^== .*\((\d\d:\d\d) UTC", text, re.M)
        ends.append(times[-1] if times else "?")
    n = len(runs)
    out = [SECTION, ""]
    heads = {re.sub(r", run \d+ of \d+", "", first) for _, first, _ in runs}
    if len(heads) == 1:
        # bench/run three: one start, each step three times in a row.
        out.append("%d runs, each step %d times in a row: %s; to %s UTC." % (n, n, heads.pop(), max(ends)))
    else:
        out += ["- run %d: %s; to %s UTC" % (k, first, end) for k, ((_, first, _), end) in enumerate(zip(runs, ends), 1)]
    out.append("")
    out.append("Each column is one run of `bench/run`; the load is the 1-minute load average when the step began. "
               "Each target's items in bold with their verdicts, the figures behind them below each.")
    names = [(it.target, it.name, it.goal, it.step) for it in runs[0][0]]
    head = "| | " + " | ".join("run %d" % (k + 1) for k in range(n)) + " |"
    rule = "|---|" + "---:|" * n
    for target in sorted({t for t, _, _, _ in names}):
        mine = [(i, nm) for i, nm in enumerate(names) if nm[0] == target]
        steps = sorted({nm[3] for _, nm in mine})
        out += ["", "### %d. %s (step %s)" % (target, TARGETS[target], ", ".join(map(str, steps))), ""]
        out += ["- %s: %s" % (nm[1], nm[2]) for _, nm in mine]
        out += ["", head, rule]
        for step in steps:
            first = next(i for i, nm in mine if nm[3] == step)
            out.append("| load at step %d | " % step +
                       " | ".join(fmt(r[0][first].load, 1) for r in runs) + " |")
        for i, nm in mine:
            out.append("| **%s** | %s |" % (nm[1], " | ".join(short(r[0][i].verdict) for r in runs)))
            labels = []
            for r in runs:
                for label, _ in r[0][i].rows:
                    if label not in labels:
                        labels.append(label)
            for label in labels:
                vals = [dict(r[0][i].rows).get(label, "-") for r in runs]
                out.append("| %s | %s |" % (label, " | ".join(vals)))
    return "\n".join(out) + "\n"


def into(readme, section):
    """README with its section of the same heading (up to the next heading of
    its level) replaced by section."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(SECTION)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    with open(readme, "w", encoding="utf-8") as f:
        f.write("\n".join(lines[:start] + section.rstrip("\n").split("\n") + [""] + lines[end:]))


def main():
    args = sys.argv[1:]
    if args and args[0] == "--three":
        readme = None
        if len(args) > 2 and args[-2] == "--into":
            readme, args = args[-1], args[:-2]
        if len(args) < 2:
            print("usage: summary.py --three RESULTS... [--into README]", file=sys.stderr)
            return 2
        text = three(args[1:])
        if readme:
            into(readme, text)
        else:
            sys.stdout.write(text)
        return 0
    if len(args) != 1:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    with open(args[0], encoding="utf-8", errors="replace") as f:
        items, _, quick = summarise(f.read())
    if quick:
        print("(a quick run: fewer passes, files and frames than the full run; its figures are rough)")
    print(table(items))
    return 0


if __name__ == "__main__":
    sys.exit(main())
