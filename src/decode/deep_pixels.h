// The pixel chunks of deep-colour frames (anim/deep_colour.h), drawn on a
// direct colour screen through the banked span writers.  Pixel (x, y) lies
// at the linear address y * pitch + x * (the screen's bytes a pixel); each
// file pixel is turned into the screen's format (the same bytes when the
// two agree; else through 8-bit components, a 5- or 6-bit component widened
// by repeating its high bits, a wider one cut to its high bits).  Nothing
// right of the screen's width is drawn.
//
// Grammars (s.width x s.height pixels; a count byte is signed):
//   - 25, and 15 at 24 bits: per line a count byte (passed over), then
//     packets until the line is covered: count n > 0, one pixel repeated n
//     times; n < 0, -n literal pixels.
//   - 15 at 15 and 16 bits: the same over the line's bytes (2 x width), a
//     run repeating one byte.
//   - 26 and 16: the lines' pixels one after the other.
//   - 27 and 7: a line count word; per line a word: bit 15 set skips -word
//     lines (not counted), else that many packets of a column skip byte
//     (pixels) and a count: n >= 0, n literal pixels; n < 0, one pixel
//     repeated -n times.
//   - 13: every pixel of the picture black.
#pragma once

#include <stdint.h>

#include "anim/frame_reader.h"
#include "decode/surface.h"

// Draws one chunk of a deep-colour frame; other types are passed over.
void drawDeepChunk(uint16_t type, Reader& payload, Surface& s);
