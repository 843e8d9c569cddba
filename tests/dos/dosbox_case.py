#!/usr/bin/env python3
"""Runs one DOS test case in DOSBox and checks what it left behind.

A case is a list of DOS command lines run from one batch file in a folder
of its own, mounted as drive C:.  Each command's standard output goes to
OUTn.TXT and its exit code (read through ERRORLEVEL) to RCn.TXT.  The
machine type and the XMS driver come from a generated DOSBox config.

    dosbox_case.py --case NAME --machine TYPE --work DIR --exe ZANTOR.EXE
                   --progs DIR [--host ZANTOR] [--enc ZANENC]

Exit code 0: passed; 1: failed; 77: skipped (no dosbox).
"""

import argparse
import difflib
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
DOSBOX_TIMEOUT = 60


def sample_file(size, magic):
    """A file the animation source accepts: a 128-byte header with the
    magic at offset 4, then bytes that differ from piece to piece."""
    data = bytearray(size)
    data[0:4] = size.to_bytes(4, "little")
    data[4:6] = magic.to_bytes(2, "little")
    data[8:10] = (320).to_bytes(2, "little")
    data[10:12] = (200).to_bytes(2, "little")
    seed = 12345
    for i in range(128, size):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        data[i] = (seed >> 16) & 0xFF
    return bytes(data)


def tiny_fli(second_magic=None):
    """A one-frame FLI: the frame clears the screen (a BLACK chunk).  With
    second_magic, a second frame follows with that magic in place of F1FAh
    (a damaged file once the first frame is shown)."""
    chunk = (6).to_bytes(4, "little") + (13).to_bytes(2, "little")
    frame_size = 16 + len(chunk)
    frame = (frame_size.to_bytes(4, "little") + (0xF1FA).to_bytes(2, "little")
             + (1).to_bytes(2, "little") + bytes(8) + chunk)
    frames = 1
    if second_magic is not None:
        frame += (16).to_bytes(4, "little") + second_magic.to_bytes(2, "little") + bytes(10)
        frames = 2
    ring = (16).to_bytes(4, "little") + (0xF1FA).to_bytes(2, "little") + bytes(10)
    size = 128 + len(frame) + len(ring)
    header = bytearray(128)
    header[0:4] = size.to_bytes(4, "little")
    header[4:6] = (0xAF11).to_bytes(2, "little")
    header[6:8] = (frames).to_bytes(2, "little")   # frames
    header[8:10] = (320).to_bytes(2, "little")
    header[10:12] = (200).to_bytes(2, "little")
    header[12:14] = (8).to_bytes(2, "little")      # depth
    header[16:18] = (1).to_bytes(2, "little")      # speed
    return bytes(header) + frame + ring


def write_png(path, w, h, rgb):
    """An 8-bit RGB PNG, unfiltered."""
    raw = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body
                + (zlib.crc32(kind + body) & 0xFFFFFFFF).to_bytes(4, "big"))

    header = w.to_bytes(4, "big") + h.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
                + chunk(b"IEND", b""))


def noise_frames(folder, count=2, w=320, h=200):
    """Frames of random pixels in 256 colours: they do not compress, so each
    frame body is larger than one DOS read piece (49,152 bytes)."""
    seed = 99
    palette = [bytes(((i * 4) & 255, (i * 7) & 255, 255 - i)) for i in range(256)]
    for n in range(count):
        rgb = bytearray()
        for _ in range(w * h):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            rgb += palette[(seed >> 16) & 0xFF]
        write_png(os.path.join(folder, "frame%05d.png" % (n + 1)), w, h, bytes(rgb))


def sum31(data):
    h = 0
    for b in data:
        h = (h * 31 + b) & 0xFFFFFFFF
    return h


SAMPLE = sample_file(100001, 0xAF12)
SAMPLE_LINE = "xms=%%d bytes=%d sum=%x tell=%d" % (len(SAMPLE), sum31(SAMPLE), len(SAMPLE))

# The chip names DUMP knows, by DOSBox machine type.
DUMP_CHIP = {"vgaonly": "VGA", "svga_et3000": "ET3000", "svga_et4000": "ET4000",
             "svga_paradise": "PARADISE", "svga_s3": "VESA", "vesa_nolfb": "VESA"}

# What PATTERN 2 (640x480) gets on each machine: a plain VGA falls back to
# 320x200.
PATTERN_LINE = {m: "mode=2 w=640 h=480 pitch=640" for m in DUMP_CHIP}
PATTERN_LINE["vgaonly"] = "mode=0 w=320 h=200 pitch=320"


class PixelSize(int):
    """Bytes a dumped pixel, with the bits of it the mode uses (.bits)."""

    def __new__(cls, size, bits):
        self = int.__new__(cls, size)
        self.bits = bits
        return self


def read_dump(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 + 768 or data[0:4] != b"ZDMP":
        return None
    w, h, mode = (int.from_bytes(data[i:i + 2], "little") for i in (4, 6, 8))
    size = PixelSize(data[10], data[11] or 8 * data[10])
    pixels = data[12 + 768:]
    if size not in (1, 2, 3, 4) or len(pixels) != w * h * size:
        return None
    return w, h, mode, size, data[12:12 + 768], pixels


def direct_components(size, pixels):
    """The components of each pixel of a direct colour mode, at the mode's
    bits (5, 5, 5; 5, 6, 5; 8, 8, 8), and their bits."""
    out = bytearray()
    if size == 2:
        wide = size.bits == 16
        for i in range(0, len(pixels), 2):
            v = pixels[i] | (pixels[i + 1] << 8)
            out += bytes(((v >> 11) & 31, (v >> 5) & 63, v & 31) if wide else ((v >> 10) & 31, (v >> 5) & 31, v & 31))
        return bytes(out), ((5, 6, 5) if wide else (5, 5, 5))
    for i in range(0, len(pixels), size):
        out += bytes((pixels[i + 2], pixels[i + 1], pixels[i]))
    return bytes(out), (8, 8, 8)


def at_precision(rgb, shift):
    """8-bit RGB cut to the low bits a level holds: shift is one number for
    all three components or one each."""
    if isinstance(shift, int):
        return rgb.translate(bytes(v >> shift for v in range(256)))
    tables = [bytes(v >> s for v in range(256)) for s in shift]
    out = bytearray(rgb)
    for i in range(len(out)):
        out[i] = tables[i % 3][out[i]]
    return bytes(out)


def check_pattern(work, machine, a):
    """PIC.BIN must hold the picture and palette PATTERN drew."""
    dump = read_dump(os.path.join(work, "PIC.BIN"))
    if dump is None:
        return ["PIC.BIN missing or malformed"]
    w, h, mode, size, dac, pixels = dump
    want = PATTERN_LINE[machine].split()
    failures = []
    said = read_text(os.path.join(work, "OUT1.TXT"))
    if said is None or said.strip() != PATTERN_LINE[machine]:
        failures.append("PATTERN said %r, expected %r" % (said, PATTERN_LINE[machine]))
    if "w=%d" % w != want[1] or "h=%d" % h != want[2] or size != 1:
        failures.append("dump is %dx%d (mode %x), expected %s" % (w, h, mode, PATTERN_LINE[machine]))
        return failures
    expected_dac = bytes(v for i in range(256) for v in (i // 4, (i * 5) & 63, 63 - i // 4))
    if dac != expected_dac:
        failures.append("palette differs from the one loaded")
    wrong = [(x, y) for y in range(h) for x in range(w)
             if pixels[y * w + x] != (x + 7 * y + 13 * (y // 32)) & 0xFF]
    if wrong:
        failures.append("%d pixels wrong, first at %s" % (len(wrong), wrong[0]))
    return failures


def read_png(path):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG without
    interlace, as the host build's capture writes them."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: unsupported PNG" % path)
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), w * bpp
    out, prev = bytearray(), bytearray(stride)
    for y in range(h):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = row
        for x in range(w):
            out += row[x * bpp:x * bpp + 3]
    return w, h, bytes(out)


def dump_rgb(dump):
    """The dumped picture as RGB: each 6-bit DAC component c as c << 2 | c >> 4,
    each 5-bit component of a direct colour mode c as c << 3 | c >> 2, each
    6-bit one as the DAC's, 8-bit ones as they are."""
    w, h, mode, size, dac, pixels = dump
    if size >= 2:
        levels, bits = direct_components(size, pixels)
        widen = [bytes(((c << (8 - b)) | (c >> (2 * b - 8))) & 255 if b < 8 else c for c in range(256))
                 for b in bits]
        out = bytearray(levels)
        for i in range(len(out)):
            out[i] = widen[i % 3][out[i]]
        return bytes(out)
    rgb = [bytes(((c << 2) | (c >> 4)) for c in dac[i * 3:i * 3 + 3]) for i in range(256)]
    return b"".join(rgb[p] for p in pixels)


# The host build's adapter for each DOSBox machine type.
HOST_CARD = {"vgaonly": "vga", "svga_et3000": "tseng3000", "svga_et4000": "tseng4000",
             "svga_paradise": "paradise", "svga_s3": "vesa", "vesa_nolfb": "vesa"}


def dump_levels(dump):
    """The dumped picture as the hardware holds it, three components a pixel:
    6-bit DAC values in a palette mode, 5-bit values in a HiColor mode; and
    the number of low bits an 8-bit component has beyond them."""
    w, h, mode, size, dac, pixels = dump
    if size >= 2:
        levels, bits = direct_components(size, pixels)
        return levels, tuple(8 - b for b in bits)
    entries = [dac[i * 3:i * 3 + 3] for i in range(256)]
    return b"".join(entries[p] for p in pixels), 2


def differences(mine, theirs, w, h, what):
    """A failure text when two pictures of three bytes a pixel differ."""
    if mine == theirs:
        return []
    wrong = [i for i in range(w * h) if mine[i * 3:i * 3 + 3] != theirs[i * 3:i * 3 + 3]]
    first = wrong[0] if wrong else 0
    return ["%d of %d pixels differ from %s, first at (%d, %d)" % (len(wrong), w * h, what, first % w, first // w)]


# Plays whose screen is not the encoder's frame: the Paradise shows an
# 800x600 FLC in its 640x480 mode with 640-byte lines, and the player does
# not clip, so the pixels right of 640 land on the next line.
NOT_THE_FRAME = {("playflc800", "svga_paradise")}


def check_play(work, machine, a):
    """The last frame the DOS player left on the screen must be the last
    frame the encoder was given, at the precision of the DAC or of the
    HiColor pixel (but for NOT_THE_FRAME), and the last frame the host
    build shows for the same file on the same adapter, exactly."""
    dump = read_dump(os.path.join(work, "PIC.BIN"))
    if dump is None:
        return ["PIC.BIN missing or malformed"]
    name = next(iter(CASES[a.case][1]))
    failures = []

    given = sorted(glob.glob(os.path.join(work, "enc", name, "frame*.png")))
    if not given:
        return ["the encoder wrote no preview frames for %s" % name]
    if (a.case, machine) not in NOT_THE_FRAME:
        w, h, rgb = read_png(given[-1])
        if (w, h) != dump[0:2]:
            return ["DOS screen %dx%d (mode %x), encoder's frames %dx%d" % (dump[0], dump[1], dump[2], w, h)]
        levels, shift = dump_levels(dump)
        failures += differences(levels, at_precision(rgb, shift), w, h,
                                "the encoder's last frame")

    capture = os.path.join(work, "host")
    os.makedirs(capture)
    # The DOS command's arguments; /STAY does not change what is shown.
    player = next(c for c in CASES[a.case][0] if c.startswith("ZANTOR "))
    args = [os.path.join(work, x) if x == name else x
            for x in player.split()[1:] if x.upper() != "/STAY"]
    p = subprocess.run([a.host, "--card=" + HOST_CARD[machine], "--display=none", "--clock=virtual",
                        "--frame=screen", "--capture=" + capture] + args,
                       cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    frames = sorted(glob.glob(os.path.join(capture, "frame*.png")))
    if p.returncode != 0 or not frames:
        return failures + ["host build: exit code %d, %d frames\n%s"
                           % (p.returncode, len(frames), p.stdout.decode("latin-1"))]
    w, h, rgb = read_png(frames[-1])
    if (w, h) != dump[0:2]:
        return failures + ["DOS screen %dx%d (mode %x), host %dx%d" % (dump[0], dump[1], dump[2], w, h)]
    return failures + differences(dump_rgb(dump), rgb, w, h, "the host's last frame")


def check_probes(work, machine, a):
    """DOSBox's adapter must answer the detection accesses as the host's
    card for it does, line by line, but for the known differences."""
    said = read_text(os.path.join(work, "OUT1.TXT"))
    p = subprocess.run([a.probes, "--card=" + HOST_CARD[machine]], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    host = p.stdout.decode("latin-1")
    if p.returncode != 0:
        return ["dosprobes: exit code %d\n%s" % (p.returncode, host)]
    failures = []
    for theirs, ours in HOST_DIFFERS.get(("probes", machine), []):
        if theirs not in host:
            failures.append("the emulated card no longer answers %r" % theirs)
        host = host.replace(theirs, ours)
    if said != host:
        failures.append("DOSBox and the emulated card answer differently:\n%s" % "".join(
            difflib.unified_diff(host.splitlines(True), (said or "").splitlines(True), "emulated", "DOSBox")))
    return failures


# Clock units (1/256 of a BIOS tick) per second.
UNITS_PER_SECOND = 1193182 / 256


def check_time(work, machine, a):
    """The seconds /TIME printed must be those of the time the frames were
    paced for, cut to whole seconds, or at most a second more: DOSBox runs
    the interval timer in real time, and a loaded host draws slower."""
    said = read_text(os.path.join(work, "OUT2.TXT")) or ""
    lines = said.splitlines()
    passes, frames, steps = 2, 11, 9
    paced = passes * (frames - 1) * steps * 65 / UNITS_PER_SECOND
    want = range(int(paced), int(paced) + 2)
    if len(lines) != 1 or not lines[0].startswith("Time: ") or not lines[0][6:].isdigit():
        return ["the time line is %r" % said]
    if int(lines[0][6:]) not in want:
        return ["%r for %.2f s of pacing, expected %d to %d" % (lines[0], paced, want[0], want[-1])]
    return []


# The clock at a given speed of the emulated machine (check_clock): RTCTIME
# measures each play with the real-time clock's periodic interrupt, a time
# base the player does not touch.  A back-to-back play of passes shorter
# than a tick (four small frames a pass) must advance the BIOS tick count by
# its length, and a paced play must last what its frames ask for.
CLOCK_PASSES = {"clock20000": 300, "clock60000": 600, "clockmax": 600}
CYCLES = {"clock20000": "fixed 20000", "clock60000": "fixed 60000", "clockmax": "max"}
TICKS_PER_SECOND = 1193182 / 65536
RTC_PER_SECOND = 1024


def check_clock(work, machine, a):
    failures = []
    plays = [("the back-to-back play", "OUT1.TXT", None),
             ("the paced play", "OUT2.TXT", 2 * 10 * 9 * 65 / UNITS_PER_SECOND)]
    for what, name, paced in plays:
        said = read_text(os.path.join(work, name)) or ""
        lines = said.splitlines()
        fields = dict(f.split("=") for f in lines[-1].split()) if lines and lines[-1].startswith("rtc=") else {}
        if len(lines) != 2 or not lines[0].startswith("Time: ") or not lines[0][6:].isdigit() or not fields:
            failures.append("%s: output %r" % (what, said))
            continue
        seconds = int(fields["rtc"]) / RTC_PER_SECOND
        ticks = int(fields["ticks"])
        shown = int(lines[0][6:])
        if seconds < 2:
            failures.append("%s lasted %.2f s, too short to measure the clock" % (what, seconds))
        # The tick count over the whole run (start-up and mode set included).
        want = seconds * TICKS_PER_SECOND
        if abs(ticks - want) > 0.1 * want:
            failures.append("%s: the BIOS tick count advanced %d in %.2f s, expected %.0f (within 10 %%)"
                            % (what, ticks, seconds, want))
        # The time line covers the play alone, cut to whole seconds.  It
        # counts whole BIOS ticks: a play may count one tick more than it
        # lasted (the ticks it began and ended in, both counted in part).
        if not (0.9 * seconds - 1 <= shown <= seconds + 1 / TICKS_PER_SECOND):
            failures.append("%s: %r after %.2f s" % (what, lines[0], seconds))
        if paced is not None:
            if abs(seconds - paced) > 0.1 * paced:
                failures.append("%s took %.2f s for %.2f s of pacing" % (what, seconds, paced))
            if shown not in (int(paced), int(paced) + 1):
                failures.append("%s: %r for %.2f s of pacing" % (what, lines[0], paced))
    return failures


# Command lines whose output must equal the host build's, with the exit
# code and a text the output must hold.
HOST_TEXTS = {
    "usage": ([], 1, "Usage:  ZANTOR [?] filespec.{FLI,FLH}"),
    "help": (["?"], 0, "Usage:  ZANTOR [?] filespec.{FLI,FLH}"),
    "speed": (["/SPEED=5000"], 1, "Invalid /SPEED=n option."),
    "missing": (["NOFILE.FLI"], 1, "Can't open animation, or unrecognized type."),
    # Ten arguments are one too many, even with "?" among them: the command
    # tail must split into as many words as the host's argument vector.
    "tenargs": (["A", "B", "C", "D", "E", "F", "G", "H", "I", "?"], 1, "Usage:  ZANTOR"),
    # The diagnostic report names what detection found on DOSBox's adapter;
    # the host build on the same adapter must say the same.  The report
    # waits for a key: STUFF types it first, --keys on the host.
    "debug": (["/DEBUG", "PLAY.FLI", "/N=1"], 0, "Animation is original type."),
    # Without an XMS driver the report says so.
    "debugnoxms": (["/DEBUG", "PLAY.FLI", "/N=1"], 0, "No XMS available."),
    # A 640x480 FLC needs a SuperVGA, an FLH a HiColor card.
    "noflc": (["PLAY.FLC", "/N=1"], 1, "Can't set VGA/SuperVGA mode!"),
    # 1024x768 in 256 colours needs more than 512 KB.
    "flc1024": (["PLAY.FLC", "/N=1"], 1, "Can't set VGA/SuperVGA mode!"),
    "noflh": (["PLAY.FLH", "/N=1"], 1, "Can't set HiColor mode!  Card detected: Unknown, mode Unknown."),
    # A deep-colour file needs a direct colour mode of a VESA BIOS.
    "nodta": (["PLAY.DTA", "/N=1"], 1, "Can't set direct colour mode!  16-bit pixels at 320x200."),
}
# Keys typed before a HOST_TEXTS case, the files it needs and whether it
# runs with an XMS driver (default: with).
HOST_KEYS = {"debug": "x", "debugnoxms": "x"}
REPORT_FILE = {"PLAY.FLI": ["--gen=plasma", "--frames=3", "--speed=0", "--no-ring"]}
HOST_FILES = {"debug": REPORT_FILE, "debugnoxms": REPORT_FILE,
              "noflc": {"PLAY.FLC": ["--gen=sunset", "--size=640x480", "--frames=2", "--speed=0"]},
              "flc1024": {"PLAY.FLC": ["--gen=sunset", "--size=1024x768", "--frames=1", "--speed=0"]},
              "noflh": {"PLAY.FLH": ["--gen=balls", "--size=640x480", "--frames=2", "--speed=0"]},
              "nodta": {"PLAY.DTA": ["--gen=plasma", "--size=320x200", "--frames=2", "--speed=0", "--depth=16"]}}
HOST_XMS = {"debugnoxms": False}
# What DOSBox 0.74 configures with memsize=16: the host is given the same.
DOSBOX_XMS_KB = 15168
# HOST_TEXTS cases whose DOS output is also kept, per machine type, in
# expected/<case>.<machine>.txt: what DOSBox's adapters are detected as must
# not change unnoticed.  With ZANTOR_DOS_RECORD=1 in the environment the run
# writes the file instead of comparing with it.
EXPECTED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
RECORDED = {"debug", "debugnoxms"}
# Where DOSBox's adapter and the host's card for it answer differently, by
# (case, machine): host line -> DOS line.  DOSBox's ET4000 BIOS has no DAC
# type query (INT 10h AX=10F1h leaves AX as it was), so the report gets no
# text; the emulated Tseng BIOS answers it with BX=0, an ordinary DAC.
HOST_DIFFERS = {
    ("debug", "svga_et4000"): [("DAC type is: Ordinary (non-HiColor)\n", "DAC type is: (null)\n")],
}
# The detection accesses (PROBES) where DOSBox's adapters and the emulated
# cards answer differently, none of which changes what detection finds:
# - registers a chip does not have (SR0B, CR1F, GR09, GR0F, GR0B, CR33, CR37
#   off the chips that have them) read 00h in DOSBox, FFh on the emulated VGA;
# - GR0F, written 20h by the Ahead test after the Paradise unlock, reads 20h
#   on DOSBox's Paradise, 00h on the emulated one (the Paradise test ends
#   detection first);
# - DOSBox's ET3000 keeps no bit 7 in 3CDh (the test masks it off) and has
#   the attribute register 16h (CR33 fails, so no ET4000 is taken);
# - DOSBox's ET4000 reads CR37 as 0Fh (256Kx4 memory chips), the emulated
#   one 0Bh: the same 1024 KB; its BIOS has no DAC type query (AX=10F1h);
# - DOSBox's S3 BIOS has "3 " at C000:0040 and CR37 2Bh, and refuses the
#   mode information of 119h (1280x1024, 15-bit: more than its 2 MB); the
#   emulated VESA BIOS gives it with the mode marked not supported.
NO_REGISTER = [("sr0b=f cr1f=ff", "sr0b=0 cr1f=0"), ("gr09=ff gr0f=ff gr0b=80", "gr09=0 gr0f=0 gr0b=0"),
               ("gr0f20=ff", "gr0f20=0"), ("cr33 ff ff", "cr33 0 0"), ("cr37=ff", "cr37=0")]
S3_BIOS = [("word40=0 ", "word40=2033 "), ("cr37=ff", "cr37=2b"),
           ("mode119 ax=4f supported=0 gran=64 win=a000 pitch=2560 size=1280x1024 bits=15", "mode119 ax=14f")]
PROBE_DIFFERS = {
    "vgaonly": NO_REGISTER,
    "svga_et3000": NO_REGISTER + [("3cdff=1", "3cdff=0"), ("attr16 set=0", "attr16 set=10")],
    "svga_et4000": NO_REGISTER[0:3] + [("cr37=b", "cr37=f"), ("dactype ax=10 bx=0", "dactype ax=10f1 bx=0")],
    "svga_paradise": [NO_REGISTER[0], ("gr0f20=0", "gr0f20=20")] + NO_REGISTER[3:],
    "svga_s3": S3_BIOS + NO_REGISTER[0:4],
    "vesa_nolfb": S3_BIOS + NO_REGISTER[0:4],
}
def check_memory_and_play(work, machine, a):
    """The largest free DOS block is the same before and after the play
    (MEMFREE's lines around it), and the play's picture is right."""
    before, after = read_text(os.path.join(work, "OUT1.TXT")), read_text(os.path.join(work, "OUT3.TXT"))
    failures = []
    if not before or before != after:
        failures.append("largest free DOS block before the play %r, after it %r" % (before, after))
    return failures + check_play(work, machine, a)


def check_some_frame(work, machine, a):
    """A looping play stopped by a key at a time that DOSBox's clock decides
    leaves one of the encoder's frames on the screen, exactly."""
    dump = read_dump(os.path.join(work, "PIC.BIN"))
    if dump is None:
        return ["PIC.BIN missing or malformed"]
    name = next(iter(CASES[a.case][1]))
    given = sorted(glob.glob(os.path.join(work, "enc", name, "frame*.png")))
    if not given:
        return ["the encoder wrote no preview frames for %s" % name]
    found = []
    for path in given:
        w, h, rgb = read_png(path)
        if (w, h) != dump[0:2]:
            return ["DOS screen %dx%d (mode %x), encoder's frames %dx%d" % (dump[0], dump[1], dump[2], w, h)]
        levels, shift = dump_levels(dump)
        found += differences(levels, at_precision(rgb, shift), w, h,
                             os.path.basename(path))
    if len(found) == len(given):
        return ["the screen is none of the encoder's frames: " + "; ".join(found)]
    return []


HOST_DIFFERS.update({("probes", m): d for m, d in PROBE_DIFFERS.items()})

# name: (commands, files, xms, expected [(output lines, a text the output
# must hold, or None; exit code)])
# A command may hold {chip}, the machine's DUMP name.  Cases in CHECKS also
# have their folder checked by a function after the run.
CASES = {
    "xms": (["SRCREAD SAMPLE.FLC"], {"SAMPLE.FLC": SAMPLE}, True,
            [([SAMPLE_LINE % 1], 0)]),
    "noxms": (["SRCREAD SAMPLE.FLC"], {"SAMPLE.FLC": SAMPLE}, False,
              [([SAMPLE_LINE % 0], 0)]),
    "nofile": (["SRCREAD NOFILE.FLC"], {}, True, [(["open=-3"], 1)]),
    "args": (["ARGS  one  /Two=2\tthree ", "ARGS"], {}, True,
             [(["argc=4 [ZANTOR] [one] [/Two=2] [three]"], 0), (["argc=1 [ZANTOR]"], 0)]),
    "farmem": (["FARMEM"], {}, True, [(None, 0)]),
    # The adapter's answers to the detection accesses (check_probes).
    "probes": (["PROBES"], {}, True, [(None, 0)]),
    # The text mode at start as the player records it, and set again
    # after graphics mode 13h; the screen carries over to the next command.
    "textmode": (["TEXTMODE", "TEXTMODE G", "TEXTMODE 50 G", "TEXTMODE"], {}, True,
                 [(["saved=3 mode=3 rows=25 bda=3"], 0), (["saved=3 mode=3 rows=25 bda=3"], 0),
                  (["saved=103 mode=3 rows=50 bda=3"], 0), (["saved=103 mode=3 rows=50 bda=3"], 0)]),
    # A 50-row screen survives a fatal exit before any mode is set, a play
    # in mode 13h and a fatal exit in the middle of one.
    "restore": (["TEXTMODE 50", "ZANTOR /SPEED=5000", "TEXTMODE",
                 "ZANTOR TINY.FLI /N=1", "TEXTMODE", "ZANTOR BAD.FLI /N=1", "TEXTMODE"],
                {"TINY.FLI": tiny_fli(), "BAD.FLI": tiny_fli(0x1234)}, True,
                [(["saved=103 mode=3 rows=50 bda=3"], 0), ("Invalid /SPEED=n option.", 1),
                 (["saved=103 mode=3 rows=50 bda=3"], 0), ([], 0),
                 (["saved=103 mode=3 rows=50 bda=3"], 0), ("File internally damaged", 1),
                 (["saved=103 mode=3 rows=50 bda=3"], 0)]),
    # The playing time of two passes through 11 frames 9 steps apart: 20
    # waits of 585 clock units, 2.51 s of the PIT's time (check_time).  The
    # screen comes back as it was before the time line is printed.
    "time": (["TEXTMODE 50", "ZANTOR TIME.FLI /N=2 /TIME", "TEXTMODE"],
             {"TIME.FLI": ["--gen=plasma", "--frames=11", "--speed=9", "--no-ring"]}, True,
             [(["saved=103 mode=3 rows=50 bda=3"], 0), (None, 0), (["saved=103 mode=3 rows=50 bda=3"], 0)]),
    # The player's mode setting and bank switching draw into the right
    # video memory: read back with DUMP's own bank selection.
    "pattern": (["PATTERN 2", "DUMP {chip}"], {}, True, [(None, 0), (None, 0)]),
    # Played until a key: the key waiting in the BIOS buffer stops it.
    "untilkey": (["STUFF x", "ZANTOR PLAY.FLI", "TEXTMODE"],
                 {"PLAY.FLI": ["--gen=plasma", "--frames=3", "--speed=0"]}, True,
                 [(["stuffed 1"], 0), ([], 0), (["saved=3 mode=3 rows=25 bda=3"], 0)]),
    # With /KEY=b only "b" stops the play: the other keys before it are
    # read and passed over (the digit sets the speed), the keys after it
    # are left waiting.
    "stopkey": (["STUFF a5b7c", "ZANTOR PLAY.FLI /KEY=b", "STUFF"],
                {"PLAY.FLI": ["--gen=plasma", "--frames=3", "--speed=0"]}, True,
                [(["stuffed 5"], 0), ([], 0), (["left 7c"], 0)]),
    # The key that ends the report's wait is taken: the next one stops
    # the play.
    "reportkey": (["STUFF xyz", "ZANTOR /DEBUG PLAY.FLI", "STUFF"],
                  {"PLAY.FLI": ["--gen=plasma", "--frames=3", "--speed=0"]}, True,
                  [(["stuffed 3"], 0), ("Animation is original type.", 0), (["left z"], 0)]),
    # A whole play: the picture the player leaves with /STAY is the host's,
    # in mode 13h and in a banked 640x480 mode.
    "playfli": (["ZANTOR PLAY.FLI /N=1 /STAY", "DUMP {chip}"],
                {"PLAY.FLI": ["--gen=plasma", "--frames=3", "--speed=0", "--no-ring"]},
                True, [([], 0), (None, 0)]),
    # Frames larger than a DOS read piece, read from the disk while playing.
    "playdisk": (["ZANTOR PLAY.FLI /N=1 /STAY", "DUMP {chip}"],
                 {"PLAY.FLI": ["--from={noise}", "--speed=0", "--no-ring"]},
                 False, [([], 0), (None, 0)]),
    # An FLC of 320x200 plays in mode 13h, on a plain VGA too.
    "playflc320": (["ZANTOR PLAY.FLC /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.FLC": ["--gen=sunset", "--size=320x200", "--frames=3", "--speed=0", "--no-ring"]},
                   True, [([], 0), (None, 0)]),
    "playflc": (["ZANTOR PLAY.FLC /N=1 /STAY", "DUMP {chip}"],
                {"PLAY.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--no-ring"]},
                True, [([], 0), (None, 0)]),
    # 800x600: lines that cross a bank in the middle.
    "playflc800": (["ZANTOR PLAY.FLC /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.FLC": ["--gen=sunset", "--size=800x600", "--frames=3", "--speed=0", "--no-ring"]},
                   True, [([], 0), (None, 0)]),
    "playflc1024": (["ZANTOR PLAY.FLC /N=1 /STAY", "DUMP {chip}"],
                    {"PLAY.FLC": ["--gen=sunset", "--size=1024x768", "--frames=3", "--speed=0", "--no-ring"]},
                    True, [([], 0), (None, 0)]),
    "playflh800": (["ZANTOR PLAY.FLH /MODE=3 /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.FLH": ["--gen=balls", "--size=800x600", "--frames=3", "--speed=0", "--no-ring"]},
                   True, [([], 0), (None, 0)]),
    # And in a 15-bit HiColor mode of the VESA BIOS.
    "playflh": (["ZANTOR PLAY.FLH /N=1 /STAY", "DUMP {chip}"],
                {"PLAY.FLH": ["--gen=balls", "--size=640x480", "--frames=3", "--speed=0", "--no-ring"]},
                True, [([], 0), (None, 0)]),
    # An FLH whose last chunk record counts a pad byte the file does not
    # hold: the last frame, and the ring frame of a looping play of more
    # than two passes, drawn from what the file has.
    "playflhpad": (["ZANTOR PLAY.FLH /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.FLH": ["--gen=balls", "--size=640x480", "--frames=2", "--speed=0", "--no-ring",
                                 "--short-last-record=chunk"]},
                   True, [([], 0), (None, 0)]),
    "playflhpadloop": (["STUFF aaaaaaaaaaaaab", "ZANTOR PLAY.FLH /KEY=b", "STUFF"],
                       {"PLAY.FLH": ["--gen=balls", "--size=640x480", "--frames=2", "--speed=0",
                                     "--short-last-record=chunk"]},
                       True, [(["stuffed 14"], 0), ([], 0), (["left "], 0)]),
    # Deep-colour files in the VESA BIOS's direct colour modes: every chunk
    # type of pixels in turn (a byte run of pixels, deltas, copies, the byte
    # run over bytes, black), at 15, 16 and 24 bits (DOSBox's 32-bit modes)
    # and as an AF12h file of RGB555 pixels; 640x480 with lines that cross
    # the banks.
    "playdta15": (["ZANTOR PLAY.DTA /N=1 /STAY", "DUMP {chip}"],
                  {"PLAY.DTA": ["--gen=sunset", "--size=320x200", "--frames=8", "--speed=0", "--no-ring",
                                "--every-chunk", "--depth=15"]},
                  True, [([], 0), (None, 0)]),
    "playdta16": (["ZANTOR PLAY.DTA /N=1 /STAY", "DUMP {chip}"],
                  {"PLAY.DTA": ["--gen=plasma", "--size=320x200", "--frames=8", "--speed=0", "--no-ring",
                                "--every-chunk", "--depth=16"]},
                  True, [([], 0), (None, 0)]),
    "playdta24": (["ZANTOR PLAY.DTA /N=1 /STAY", "DUMP {chip}"],
                  {"PLAY.DTA": ["--gen=sunset", "--size=320x200", "--frames=8", "--speed=0", "--no-ring",
                                "--every-chunk", "--depth=24"]},
                  True, [([], 0), (None, 0)]),
    "playdta640": (["ZANTOR PLAY.DTA /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.DTA": ["--gen=balls", "--size=640x480", "--frames=8", "--speed=0", "--no-ring",
                                 "--every-chunk", "--depth=16"]},
                   True, [([], 0), (None, 0)]),
    "playflx": (["ZANTOR PLAY.FLX /N=1 /STAY", "DUMP {chip}"],
                {"PLAY.FLX": ["--gen=plasma", "--size=320x200", "--frames=8", "--speed=0", "--no-ring",
                              "--every-chunk"]},
                True, [([], 0), (None, 0)]),
    # Rendered, dithered frames far larger than 64 KB (a first frame of about
    # 300 KB, panning deltas of about 190 KB), served through the frame
    # window: from the extended-memory copy and from the disk, with the
    # largest free DOS block compared before and after.
    "playbig": (["MEMFREE", "ZANTOR PLAY.FLC /N=1 /STAY", "MEMFREE", "DUMP {chip}"],
                {"PLAY.FLC": ["--gen=render", "--size=640x480", "--frames=3", "--speed=0", "--big-frames"]},
                True, [(None, 0), ([], 0), (None, 0), (None, 0)]),
    "playbigdisk": (["MEMFREE", "ZANTOR PLAY.FLC /N=1 /STAY", "MEMFREE", "DUMP {chip}"],
                    {"PLAY.FLC": ["--gen=render", "--size=640x480", "--frames=3", "--speed=0", "--big-frames"]},
                    False, [(None, 0), ([], 0), (None, 0), (None, 0)]),
    "playbig800": (["MEMFREE", "ZANTOR PLAY.FLC /N=1 /STAY", "MEMFREE", "DUMP {chip}"],
                   {"PLAY.FLC": ["--gen=render", "--size=800x600", "--frames=3", "--speed=0", "--big-frames"]},
                   True, [(None, 0), ([], 0), (None, 0), (None, 0)]),
    "playbig800disk": (["MEMFREE", "ZANTOR PLAY.FLC /N=1 /STAY", "MEMFREE", "DUMP {chip}"],
                       {"PLAY.FLC": ["--gen=render", "--size=800x600", "--frames=3", "--speed=0",
                                     "--big-frames"]},
                       False, [(None, 0), ([], 0), (None, 0), (None, 0)]),
    # A prefix record before frame 1, and BYTE_RUN lines whose packet count
    # is 0.
    "playprefix": (["ZANTOR PLAY.FLC /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.FLC": ["--gen=sunset", "--size=320x200", "--frames=3", "--speed=0", "--prefix"]},
                   True, [([], 0), (None, 0)]),
    "playcount0": (["ZANTOR PLAY.FLC /N=1 /STAY", "DUMP {chip}"],
                   {"PLAY.FLC": ["--gen=render", "--size=640x480", "--frames=2", "--speed=0", "--big-frames",
                                 "--byte-run-count-zero"]},
                   True, [([], 0), (None, 0)]),
    # A file without a ring frame, played in a loop: the keys waiting are
    # read one a frame (or more, as the clock decides), so the play passes
    # the end of the file several times before "b" stops it, and it stops
    # with one of the frames on the screen, not with "File too short".
    "ringless": (["STUFF aaaaaaaaaaaaab", "ZANTOR PLAY.FLC /KEY=b /STAY", "DUMP {chip}"],
                 {"PLAY.FLC": ["--gen=sunset", "--size=320x200", "--frames=3", "--speed=0", "--no-ring"]},
                 True, [(["stuffed 14"], 0), ([], 0), (None, 0)]),
    "ringlessdisk": (["STUFF aaaaaaaaaaaaab", "ZANTOR PLAY.FLC /KEY=b /STAY", "DUMP {chip}"],
                     {"PLAY.FLC": ["--gen=sunset", "--size=320x200", "--frames=3", "--speed=0", "--no-ring"]},
                     False, [(["stuffed 14"], 0), ([], 0), (None, 0)]),
    # The DOSBox fault SETTLE is for (progs/wrapcopy.cpp): a 640x480 mode
    # set within 50 ms of a text mode that followed one gets its first line
    # copied to A000:8000; after SETTLE's wait, never.
    "wrapcopy": (["WRAPCOPY 8"], {}, True, [(None, 0)]),
}
CLOCK_FILES = {"FAST.FLC": ["--gen=sunset", "--size=320x200", "--frames=4", "--speed=0"],
               "PACED.FLI": ["--gen=plasma", "--frames=11", "--speed=9", "--no-ring"]}
for case, passes in CLOCK_PASSES.items():
    CASES[case] = (["RTCTIME ZANTOR.EXE FAST.FLC /N=%d /SPEED=0 /TIME" % passes,
                    "RTCTIME ZANTOR.EXE PACED.FLI /N=2 /TIME"], CLOCK_FILES, True, [(None, 0), (None, 0)])
# Files as other programs write them, in one DOSBox session a group: first
# looping plays, each of the keys STUFF leaves (one read a frame, the last
# the /KEY= one: 15 keys take 14 frames, more than two passes of any file
# here), all of them read; then /N=1 /STAY plays whose screens DUMP keeps in
# S<n>.BIN.  SETTLE stands between the two: without it the first /N=1 play
# of a 640x480 file, set up within DOSBox's 50 ms after the looping play's
# text mode, now and then has the picture's first 640 bytes copied over
# A000:8000 by DOSBox's drawing (see progs/settle.cpp).
SHAPE_FILES = {
    "short": {
        # The last record (the ring frame) and the header count a pad byte
        # that is not written; a one-frame file without a ring frame so.
        "SHORTRNG.FLI": ["--gen=plasma", "--frames=3", "--speed=0", "--short-last-record"],
        "SHORTRNG.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--short-last-record"],
        "ONEFRAME.FLI": ["--gen=plasma", "--frames=1", "--speed=0", "--no-ring", "--short-last-record"],
        # The last chunk counts the pad byte too, its packets ending in the
        # file: the editor's 30-frame FLC whose ring frame ends in a
        # DELTA_FLI, a DELTA_FLC ring frame, an FLI's DELTA_FLI ring frame,
        # a one-frame FLC ending in its BYTE_RUN (made by dosshapes).  The
        # 15 keys the BIOS buffer holds end the looping play of the editor's
        # file within its first pass (its ring frame is looped by the host
        # tests); the three-frame files loop more than two passes.
        "PADEDIT.FLC": ("shape", "editor"),
        "PADRING.FLC": ("shape", "flcring"),
        "PADRING.FLI": ("shape", "fliring"),
        "PADONE.FLC": ("shape", "oneframe"),
    },
    "records": {
        # A header count of 0, with and without a ring frame (with one,
        # every record is a frame: /N=1 ends on the ring frame, frame 1's
        # picture); non-frame records before frames 1 and 3 and the ring frame.
        "ZERORING.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--frame-count=0"],
        "ZERONORG.FLI": ["--gen=plasma", "--frames=3", "--speed=0", "--no-ring", "--frame-count=0"],
        "RECORDS.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--record=F100@1",
                        "--record=F1E0@3", "--record=F1FB@4", "--record=F1FC@4"],
    },
    "copy": {
        # Every frame one FLI_COPY chunk: rows of the width (an FLI smaller
        # than the screen, an FLC of an odd width), rows padded to a
        # multiple of 4 bytes, and a window two bytes short.
        "COPY160.FLI": ["--gen=plasma", "--size=160x100", "--frames=3", "--speed=0", "--copy=rows"],
        "COPY63.FLC": ["--gen=sunset", "--size=63x40", "--frames=3", "--speed=0", "--copy=rows"],
        "COPY63P.FLC": ["--gen=sunset", "--size=63x40", "--frames=3", "--speed=0", "--copy=padded"],
        "COPY998.FLI": ["--gen=plasma", "--frames=3", "--speed=0", "--copy=window:63998"],
    },
    "families": {
        # The 12-byte header (6-bit COLOR_256 chunks, no ring frame), F5FAh
        # frame records, an audio record before every frame record, and
        # headers of size 0x0 (an FLC read as 640x480, an FLI as 320x200).
        "CARPET.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--short-header", "--no-ring"],
        "F5FA.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--frame-magic=F5FA"],
        "SOUND.FLI": ["--gen=plasma", "--frames=3", "--speed-ms=70", "--audio={tone}"],
        "ZERO.FLC": ["--gen=sunset", "--size=640x480", "--frames=3", "--speed=0", "--header-size=0x0"],
        "ZERO.FLI": ["--gen=plasma", "--frames=3", "--speed=0", "--header-size=0x0"],
    },
    "edges": {
        # Packets where the DOS program's string loops give way to the span
        # writer: BYTE_RUN lines ending past the width, a DELTA_FLI run across
        # the end of the 64 KB window, three eight-bit colours (made by
        # dosshapes; compared with the host build only).
        "EDGES.FLI": ("shape", "edges"),
    },
    "palette": {
        # No palette chunk at all: the pictures show in the palette the
        # BIOS loaded at the mode set (mode 13h, and a SuperVGA mode).
        "NOPAL.FLI": ["--gen=plasma", "--size=64x40", "--frames=2", "--speed=0", "--no-palette"],
        "NOPAL.FLC": ["--gen=sunset", "--size=640x480", "--frames=2", "--speed=0", "--no-palette"],
    },
}
# Files whose screen is not the encoder's frame (they show the BIOS's
# palette): compared with the host build only.
SHAPE_HOST_ONLY = {"NOPAL.FLI", "NOPAL.FLC", "EDGES.FLI"}
# The encoder's frame (index into its preview) a /N=1 play ends on.
SHAPE_LAST = {"ZERORING.FLC": 0}
SHAPE_KEYS = "a" * 14 + "b"


def shape_case(files, xms):
    commands, expected = [], []
    for name in files:
        commands += ["STUFF " + SHAPE_KEYS, "ZANTOR %s /KEY=b" % name, "STUFF"]
        expected += [(["stuffed %d" % len(SHAPE_KEYS)], 0), ([], 0), (["left "], 0)]
    commands.append("SETTLE")
    expected.append(([], 0))
    for n, name in enumerate(files, 1):
        commands += ["ZANTOR %s /N=1 /STAY" % name, "DUMP {chip}", "REN PIC.BIN S%d.BIN" % n]
        expected += [([], 0), (None, 0), (None, 0)]
    return (commands, files, xms, expected)


for group, files in SHAPE_FILES.items():
    CASES["shapes" + group] = shape_case(files, True)
    CASES["shapes" + group + "disk"] = shape_case(files, False)


def check_wrapcopy(work, machine, a):
    said = (read_text(os.path.join(work, "OUT1.TXT")) or "").split()
    fields = dict(f.split("=") for f in said[:2] if "=" in f)
    if said[2:] != ["of", "8"] or set(fields) != {"short", "settled"}:
        return ["WRAPCOPY said %r" % " ".join(said)]
    failures = []
    if fields["settled"] != "0":
        failures.append("%s of 8 modes set after SETTLE's wait got the copy" % fields["settled"])
    if fields["short"] == "0":
        failures.append("no mode set within 50 ms got the copy: this DOSBox may not need SETTLE")
    return failures


def top_left(pixels, width, w, h):
    """The w x h picture at the top left of a screen of three bytes a pixel,
    width pixels a line."""
    return b"".join(pixels[y * width * 3:(y * width + w) * 3] for y in range(h))


def check_shapes(work, machine, a):
    """Each /N=1 /STAY screen is the encoder's frame the play ends on, at
    the DAC's precision, and the host build's last frame, exactly."""
    failures = []
    for n, name in enumerate(CASES[a.case][1], 1):
        dump = read_dump(os.path.join(work, "S%d.BIN" % n))
        if dump is None:
            failures.append("%s: S%d.BIN missing or malformed" % (name, n))
            continue
        if name not in SHAPE_HOST_ONLY:
            given = sorted(glob.glob(os.path.join(work, "enc", name, "frame*.png")))
            w, h, rgb = read_png(given[SHAPE_LAST.get(name, -1)])
            if w > dump[0] or h > dump[1]:
                failures.append("%s: DOS screen %dx%d, encoder's frames %dx%d" % (name, dump[0], dump[1], w, h))
                continue
            levels, shift = dump_levels(dump)
            # A picture smaller than the screen: its place at the top left.
            levels = top_left(levels, dump[0], w, h)
            failures += ["%s: %s" % (name, f) for f in differences(
                levels, at_precision(rgb, shift), w, h, "the encoder's frame")]
        capture = os.path.join(work, "host%d" % n)
        os.makedirs(capture)
        p = subprocess.run([a.host, "--card=" + HOST_CARD[machine], "--display=none", "--clock=virtual",
                            "--frame=screen", "--capture=" + capture, os.path.join(work, name), "/N=1"],
                           cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=120)
        frames = sorted(glob.glob(os.path.join(capture, "frame*.png")))
        if p.returncode != 0 or not frames:
            failures.append("%s: host build: exit code %d, %d frames\n%s"
                            % (name, p.returncode, len(frames), p.stdout.decode("latin-1")))
            continue
        w, h, rgb = read_png(frames[-1])
        # The capture holds the animation's own picture, the dump the screen.
        failures += ["%s: %s" % (name, f) for f in differences(top_left(dump_rgb(dump), dump[0], w, h), rgb, w, h,
                                                                "the host's last frame")]
    return failures


CHECKS = {"playbig": check_memory_and_play, "playbigdisk": check_memory_and_play,
          "playbig800": check_memory_and_play, "playbig800disk": check_memory_and_play,
          "playprefix": check_play, "playcount0": check_play, "ringless": check_some_frame,
          "ringlessdisk": check_some_frame, "wrapcopy": check_wrapcopy,
          "pattern": check_pattern, "time": check_time, "probes": check_probes, "playfli": check_play, "playdisk": check_play, "playflc": check_play, "playflc320": check_play, "playflc800": check_play, "playflc1024": check_play, "playflh800": check_play,
          "playflh": check_play, "playflhpad": check_play, "playdta15": check_play, "playdta16": check_play, "playdta24": check_play,
          "playdta640": check_play, "playflx": check_play}
CHECKS.update({case: check_clock for case in CLOCK_PASSES})
CHECKS.update({case: check_shapes for case in CASES if case.startswith("shapes")})


# A file with sound: 30 frames, each with an audio record of 100 ms at
# 22,050 Hz.  With a Sound Blaster 16 the play ends normally, RTCTIME counts
# one DMA transfer run to its end for each frame, and the play lasts the
# sound's 3 s (and the start's set-up); without a card it plays silent, paced
# by the speed (/SPEED=57 here, 7 steps: the FLC field of 100 ms is 50 on DOS),
# and no transfer runs.
SOUND_FILES = {"SOUND.FLC": ["--gen=sunset", "--size=320x200", "--frames=30", "--speed-ms=100", "--audio={tone}"]}
CASES["sound"] = (["RTCTIME ZANTOR.EXE SOUND.FLC /N=1"], SOUND_FILES, True, [(None, 0)])
CASES["nosound"] = (["RTCTIME ZANTOR.EXE SOUND.FLC /N=1 /SPEED=57"], SOUND_FILES, True, [(None, 0)])
# The same read from the disk, without an XMS driver.
CASES["sounddisk"] = (["RTCTIME ZANTOR.EXE SOUND.FLC /N=1"], SOUND_FILES, False, [(None, 0)])
SOUND_BLASTER = {"sound": "sb16", "sounddisk": "sb16", "nosound": "none"}


def tone_wav(path, seconds=3.2, rate=22050):
    """An unsigned 8-bit mono WAV of a 440 Hz tone."""
    import math
    data = bytes(int(128 + 90 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(int(seconds * rate)))
    fmt = (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + rate.to_bytes(4, "little") + \
        rate.to_bytes(4, "little") + (1).to_bytes(2, "little") + (8).to_bytes(2, "little")
    body = b"WAVE" + b"fmt " + len(fmt).to_bytes(4, "little") + fmt + b"data" + len(data).to_bytes(4, "little") + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + len(body).to_bytes(4, "little") + body)


def check_sound(work, machine, a):
    said = read_text(os.path.join(work, "OUT1.TXT")) or ""
    last = said.strip().splitlines()[-1] if said.strip() else ""
    fields = dict(f.split("=") for f in last.split() if "=" in f)
    if set(fields) != {"rtc", "ticks", "tc", "exit"}:
        return ["RTCTIME said %r" % said]
    rtc, tc, code = int(fields["rtc"]), int(fields["tc"]), int(fields["exit"])
    seconds = rtc / RTC_PER_SECOND
    failures = []
    if code != 0:
        failures.append("the play ended with %d: %r" % (code, said))
    if SOUND_BLASTER[a.case] == "sb16":
        if tc != 30:
            failures.append("%d DMA transfers ran to their end, not 30" % tc)
        if not 3.0 <= seconds <= 4.0:
            failures.append("the play took %.2f s for 3.00 s of sound" % seconds)
    elif tc != 0:
        failures.append("%d DMA transfers without a Sound Blaster" % tc)
    print("%s: %d transfers, %.3f s" % (a.case, tc, seconds))
    return failures


CHECKS.update({case: check_sound for case in SOUND_BLASTER})


def batch(commands):
    lines = ["@ECHO OFF"]
    for i, cmd in enumerate(commands):
        n = i + 1
        lines += [
            "%s > OUT%d.TXT" % (cmd, n),
            "IF ERRORLEVEL 2 GOTO A%d" % n,
            "IF ERRORLEVEL 1 GOTO B%d" % n,
            "ECHO 0 > RC%d.TXT" % n,
            "GOTO E%d" % n,
            ":A%d" % n,
            "ECHO 2+ > RC%d.TXT" % n,
            "GOTO E%d" % n,
            ":B%d" % n,
            "ECHO 1 > RC%d.TXT" % n,
            ":E%d" % n,
        ]
    return "\r\n".join(lines) + "\r\n"


def run_dosbox(work, machine, xms, commands, cycles="max", blaster=None):
    conf = ("[dosbox]\nmachine=%s\nmemsize=16\n[cpu]\ncycles=%s\n[mixer]\nnosound=true\n"
            "[dos]\nxms=%s\n") % (machine, cycles, "true" if xms else "false")
    if blaster:
        conf += "[sblaster]\nsbtype=%s\nsbbase=220\nirq=7\ndma=1\n" % blaster
    with open(os.path.join(work, "M.CONF"), "w") as f:
        f.write(conf)
    with open(os.path.join(work, "RUN.BAT"), "w", newline="") as f:
        f.write(batch(commands))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    # DOSBox may write its default config into HOME on a first run.
    env["HOME"] = work
    argv = ["dosbox", "-conf", os.path.join(work, "M.CONF"),
            "-c", 'mount c "%s"' % work, "-c", "c:", "-c", "CALL RUN.BAT", "-c", "exit"]
    with open(os.path.join(work, "DOSBOX.LOG"), "wb") as log:
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            proc.wait(timeout=DOSBOX_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return False
    return True


def read_text(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read().decode("latin-1").replace("\r\n", "\n")


def results(work, count):
    out = []
    for n in range(1, count + 1):
        text = read_text(os.path.join(work, "OUT%d.TXT" % n))
        rc = read_text(os.path.join(work, "RC%d.TXT" % n))
        out.append((text, None if rc is None else rc.strip()))
    return out


def host_output(host, args, machine, keys, files, work, xms):
    """The host build's output and exit code for the same arguments, on the
    machine's adapter, in a folder holding only the case's input files."""
    launcher = ["--display=none", "--clock=virtual", "--card=" + HOST_CARD[machine],
                "--xms=%d" % (DOSBOX_XMS_KB if xms else 0)]
    if keys:
        launcher.append("--keys=" + ",".join("0:" + k for k in keys))
    with tempfile.TemporaryDirectory() as folder:
        for name in files:
            shutil.copy(os.path.join(work, name), os.path.join(folder, name))
        p = subprocess.run([host] + launcher + args, cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return p.stdout.decode("latin-1"), p.returncode


def check_recorded(case, machine, text):
    path = os.path.join(EXPECTED_DIR, "%s.%s.txt" % (case, machine))
    if os.environ.get("ZANTOR_DOS_RECORD") == "1":
        os.makedirs(EXPECTED_DIR, exist_ok=True)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        print("recorded %s" % path)
        return []
    expected = read_text(path)
    if expected is None:
        return ["%s is missing (run with ZANTOR_DOS_RECORD=1 to write it)" % path]
    if text != expected:
        return ["output differs from %s:\n--- DOS\n%s--- expected\n%s---" % (path, text, expected)]
    return []


def code_text(rc):
    return "2+" if rc >= 2 else str(rc)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--case", required=True)
    ap.add_argument("--machine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--progs", required=True)
    ap.add_argument("--host")
    ap.add_argument("--enc")
    ap.add_argument("--probes")
    ap.add_argument("--shapes")
    a = ap.parse_args()
    for tool in ("exe", "progs", "host", "enc", "probes", "shapes", "work"):
        if getattr(a, tool):
            setattr(a, tool, os.path.abspath(getattr(a, tool)))

    if shutil.which("dosbox") is None:
        print("SKIPPED: dosbox is not installed (apt-get install dosbox); DOS tests not run")
        return SKIP

    if a.case in HOST_TEXTS:
        args, code, must_hold = HOST_TEXTS[a.case]
        keys = HOST_KEYS.get(a.case, "")
        commands = ([("STUFF " + keys)] if keys else []) + [" ".join(["ZANTOR"] + args)]
        files, xms = HOST_FILES.get(a.case, {}), HOST_XMS.get(a.case, True)
    else:
        commands, files, xms, expected = CASES[a.case]
        commands = [c.format(chip=DUMP_CHIP.get(a.machine, "VGA")) for c in commands]

    work = a.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(a.exe, os.path.join(work, "ZANTOR.EXE"))
    for prog in os.listdir(a.progs):
        if prog.endswith(".EXE"):
            shutil.copy(os.path.join(a.progs, prog), os.path.join(work, prog))
    for name, data in files.items():
        if isinstance(data, tuple) and data[0] == "shape":
            # A shape our encoder's library makes (tests/dos/host/dosshapes.cpp).
            if not a.shapes:
                print("SKIPPED: dosshapes was not built; %s not made" % name)
                return SKIP
            p = subprocess.run([a.shapes, data[1], os.path.join(work, name), os.path.join(work, "enc", name)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=120)
            if p.returncode != 0:
                print("FAILED: dosshapes could not make %s:\n%s" % (name, p.stdout.decode("latin-1")))
                return 1
            continue
        if isinstance(data, list):
            # Made by our encoder with these arguments; {noise} stands for
            # a folder of noise_frames.  The frames it was given are kept
            # in enc/<name>/ for the checks.
            noise = os.path.join(work, "noise")
            if any("{noise}" in arg for arg in data):
                os.makedirs(noise)
                noise_frames(noise)
            tone = os.path.join(work, "tone.wav")
            if any("{tone}" in arg for arg in data):
                tone_wav(tone)
            preview = "--preview=" + os.path.join(work, "enc", name)
            p = subprocess.run([a.enc] + [arg.format(noise=noise, tone=tone) for arg in data] + [preview, os.path.join(work, name)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=120)
            if p.returncode != 0:
                print("FAILED: the encoder could not make %s:\n%s" % (name, p.stdout.decode("latin-1")))
                return 1
            continue
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)

    if not run_dosbox(work, a.machine, xms, commands, CYCLES.get(a.case, "max"), SOUND_BLASTER.get(a.case)):
        print("FAILED: DOSBox did not finish within %d s (see %s)" % (DOSBOX_TIMEOUT, work))
        return 1
    got = results(work, len(commands))

    failures = []
    if a.case in HOST_TEXTS:
        text, rc = got[-1]
        host_text, host_rc = host_output(a.host, args, a.machine, keys, files, work, xms)
        for theirs, ours in HOST_DIFFERS.get((a.case, a.machine), []):
            if theirs not in host_text:
                failures.append("the host build no longer prints %r" % theirs)
            host_text = host_text.replace(theirs, ours)
        if text != host_text:
            failures.append("output differs from the host build:\n--- DOS\n%s--- host\n%s---"
                            % (text, host_text))
        if rc != code_text(code) or host_rc != code:
            failures.append("exit code: DOS %s, host %d, expected %d" % (rc, host_rc, code))
        if text is None or must_hold not in text:
            failures.append("output lacks %r" % must_hold)
        if a.case in RECORDED and text is not None:
            failures += check_recorded(a.case, a.machine, text)
    else:
        for n, ((text, rc), (lines, code)) in enumerate(zip(got, expected), 1):
            where = "%s (OUT%d.TXT)" % (commands[n - 1], n)
            if rc != code_text(code):
                failures.append("%s: exit code %s, expected %d\n%s" % (where, rc, code, text))
            if isinstance(lines, str):
                if text is None or lines not in text:
                    failures.append("%s: output\n%s\nlacks %r" % (where, text, lines))
            elif lines is not None and (text is None or text.splitlines() != lines):
                failures.append("%s: output\n%s\nexpected\n%s" % (where, text, "\n".join(lines)))
        if a.case in CHECKS and not failures:
            failures += CHECKS[a.case](work, a.machine, a)

    for f in failures:
        print("FAILED [%s on %s]: %s" % (a.case, a.machine, f))
    if failures:
        print("case folder: %s" % work)
        return 1
    print("passed: %s on %s" % (a.case, a.machine))
    return 0


if __name__ == "__main__":
    sys.exit(main())
