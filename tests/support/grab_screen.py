"""Grabs the X screen ($DISPLAY) into a PNG file with Pillow for the tests.

usage: grab_screen.py OUT.png [RRGGBB SECONDS]

With a colour and a time: waits up to SECONDS until the screen shows
something other than that colour inside the area of that colour (a
terminal's background) and two grabs a moment apart are the same, then
writes that grab.  Exits 1 when it never does.
"""
import sys
import time

from PIL import ImageGrab


def shows_something(im, bg):
    px = im.load()
    w, h = im.size
    area = [(x, y) for y in range(0, h, 4) for x in range(0, w, 4) if px[x, y] == bg]
    if not area:
        return False
    x0, x1 = min(p[0] for p in area), max(p[0] for p in area)
    y0, y1 = min(p[1] for p in area), max(p[1] for p in area)
    return any(px[x, y] != bg for y in range(y0, y1, 2) for x in range(x0, x1, 2))


def main():
    out = sys.argv[1]
    if len(sys.argv) < 4:
        ImageGrab.grab(xdisplay=None).save(out)
        return 0
    bg = tuple(int(sys.argv[2][i:i + 2], 16) for i in (0, 2, 4))
    end = time.time() + float(sys.argv[3])
    last = None
    while time.time() < end:
        im = ImageGrab.grab(xdisplay=None).convert("RGB")
        if shows_something(im, bg):
            if last is not None and last.tobytes() == im.tobytes():
                im.save(out)
                return 0
            last = im
        else:
            last = None
        time.sleep(0.3)
    return 1


if __name__ == "__main__":
    sys.exit(main())
