// The pixel chunks of FLI and FLC frames.  Each packet grammar is parsed
// once, over one of two writers that the surface chooses:
//   - the window writer (FLI animations): every write lands at the window
//     plus a 16-bit offset, so positions wrap inside the 64 KB window and no
//     bank is selected; line y starts at y * pitch (modulo 65536);
//   - the banked writer (FLC animations): pixel (x, y) at the linear
//     address y * pitch + x of video memory, written through the span
//     writers; nothing right of the screen's width is drawn, nothing beyond
//     the card's memory.
// Every decoder reads its payload through a bounded reader: a packet that
// does not fit in what is left ends the chunk, and what was drawn stays.
#pragma once

#include <stdint.h>

#include "anim/frame_reader.h"
#include "decode/surface.h"

// Draws one pixel chunk (DELTA_FLC, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY,
// FLH_COPY) with the surface's writer; any other type is passed over.
void drawChunk(uint16_t type, Reader& payload, Surface& s);

// Reads the payload of a chunk of any type exactly as far as the play reads
// it (drawChunk, or the palette loaders for COLOR_256 and COLOR_64), and
// draws and loads nothing: a window whose file ends inside the chunk tells
// by its cut flag whether the play would miss any of its bytes.  A chunk
// the play passes over (an unknown type) is read whole.
void walkChunk(uint16_t type, Reader& payload, const Surface& s);

// BYTE_RUN: s.height line records, each a packet count byte (passed over:
// writers leave it 0 when a line needs more than 255 packets) and packets
// of a signed count (0..127: a run of one value byte, -128..-1: a literal
// of -count bytes) until the line covers s.width; a packet that runs past
// the width is cut at the line's end, its bytes still read.
void decodeByteRun(Reader& in, Surface& s);
void decodeByteRunBanked(Reader& in, Surface& s);
// DELTA_FLI: a skip-lines word, a line-count word, then per line a packet
// count byte and packets of a column skip and a signed count (0..127: a
// literal of count bytes, -128..-1: a run of one value byte).
void decodeDeltaFli(Reader& in, Surface& s);
void decodeDeltaFliBanked(Reader& in, Surface& s);
// DELTA_FLC (banked writer, whatever the animation): a line-count word,
// then per line record optional opcode words (bits 15-14 = 11: pass over
// -word lines; 10: the low byte is the line's last pixel, at x = width - 1)
// and a packet count word, then packets of a column skip and a signed count
// of pixel pairs (0..127: a literal, -128..-1: a run of one pair).
void decodeDeltaFlc(Reader& in, Surface& s);
// BLACK: the first 64000 bytes of the window; banked, width x height zero
// pixels.
void clearFrame(Surface& s);
void clearFrameBanked(Surface& s);
// FLI_COPY and FLH_COPY, by the payload's size: width x height bytes (one
// more when that is odd: the pad) are rows of the width, align4(width) x
// height bytes rows padded to a multiple of 4, drawn at the lines' starts
// by either writer; a payload of any other size is 64000 bytes into the
// window, or, banked, width x height pixels line by line; all as far as
// the payload reaches.
void copyFrame(Reader& in, Surface& s);
void copyFrameBanked(Reader& in, Surface& s);
