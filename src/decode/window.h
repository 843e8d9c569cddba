// Decoders that draw inside the one 64 KB window at the destination (the
// 320x200 screen, or whatever window a SuperVGA mode has mapped).  Every
// write lands at destination + a 16-bit offset, so positions wrap inside
// the window; no bank is selected.  Lines start videoState.bytesPerLine
// apart.
//
// Each takes its payload with the payload's length; a packet that does not
// fit in what is left ends the chunk, and what was drawn before it stays.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// BYTE_RUN: lineCount line records, each a packet count byte and packets of
// a signed count (0..127: a run of one value byte, -128..-1: a literal of
// -count bytes).
void decodeByteRun(FarPtr payload, FarPtr destination, uint16_t lineCount, uint16_t length);
// DELTA_FLI: a skip-lines word, a line-count word, then per line a packet
// count byte and packets of a column skip and a signed count (0..127: a
// literal of count bytes, -128..-1: a run of one value byte).
void decodeDeltaFli(FarPtr payload, FarPtr destination, uint16_t length);
// BLACK: wordCount zero words from the destination on.
void clearFrame(FarPtr destination, uint16_t wordCount);
// FLI_COPY and FLH_COPY: wordCount words from the payload, or as many bytes
// as the payload holds when it is shorter.
void copyFrame(FarPtr payload, FarPtr destination, uint16_t wordCount, uint16_t length);
