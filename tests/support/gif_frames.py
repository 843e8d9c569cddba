"""Reads an animated GIF back with Pillow for the tests.

usage: gif_frames.py GIF OUTDIR

Writes every frame, as a viewer shows it (drawn over the frames before),
to OUTDIR/00001.png, 00002.png, ... and prints:
    frames N
    size W H
    loop L          (-1 when the file has no loop block)
    delays D1 D2 ...  (milliseconds)
"""
import os
import sys

from PIL import Image, ImageSequence


def main():
    gif, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    im = Image.open(gif)
    delays = []
    for i, frame in enumerate(ImageSequence.Iterator(im)):
        delays.append(frame.info.get("duration", 0))
        frame.convert("RGB").save(os.path.join(out, "%05d.png" % (i + 1)))
    print("frames", len(delays))
    print("size", im.size[0], im.size[1])
    print("loop", im.info.get("loop", -1))
    print("delays", " ".join(str(d) for d in delays))


if __name__ == "__main__":
    main()
