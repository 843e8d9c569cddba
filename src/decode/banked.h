// Decoders for 256-colour screens larger than the 64 KB window.  The picture
// is addressed by 32-bit linear addresses into video memory, pixel (x, y) of
// the animation at y * videoState.bytesPerLine + x, and written through the
// span writers, which map each span with BankSwitch and split it where it
// leaves the window.  Spans that reach beyond the card's video memory
// (videoState.memoryKB) are cut there; nothing beyond it is written.
//
// The decoders take their payload with the payload's length; a packet that
// does not fit in what is left ends the chunk, and what was drawn stays.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// count bytes of value from address on.
void fillSpan(uint32_t address, uint8_t value, uint16_t count);
// The two bytes of pair (low byte first) count times, 2 * count bytes: byte
// k of the span is the low byte when k is even, however the span is split.
void fillPairSpan(uint32_t address, uint16_t pair, uint16_t count);
// count bytes from source.
void copySpan(uint32_t address, FarPtr source, uint16_t count);

// BYTE_RUN of an FLC animation: lineCount line records as in the 320x200
// encoding; each line starts bytesPerLine - animation width bytes after the
// previous line's last packet.  destination is not used.
void decodeByteRunBanked(FarPtr payload, FarPtr destination, uint16_t lineCount, uint16_t length);
// DELTA_FLC: a line-count word, then per line record optional opcode words
// (bits 15-14 = 11: pass over -word lines; 10: the low byte is the line's
// last pixel, at x = animation width - 1) and a packet count word, then
// packets of a column skip and a signed count of pixel pairs (0..127: a
// literal, -128..-1: a run of one pair).  destination is not used.
void decodeDeltaFlc(FarPtr payload, FarPtr destination, uint16_t length);

// The FLI chunk types when they stand in an FLC animation, drawn through
// the banks in the animation's geometry:
// DELTA_FLI with pixel (column, skip lines + line) at its linear address.
void decodeDeltaFliBanked(FarPtr payload, uint16_t length);
// BLACK: height lines of width zero pixels.
void clearFrameBanked(uint16_t width, uint16_t height);
// FLI_COPY and FLH_COPY: width x height pixels in screen order, line by
// line, as far as the payload reaches.
void copyFrameBanked(FarPtr payload, uint16_t width, uint16_t height, uint16_t length);
