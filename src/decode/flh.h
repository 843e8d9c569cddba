// Decoders of the two pixel chunks of FLH frames.  Each chunk writes one
// 64 KB bank of video memory, named by the bank byte at the head of its
// data, through the window at A000:0000; positions wrap inside the bank.
#pragma once

#include <stdint.h>

#include "anim/frame_reader.h"
#include "decode/surface.h"

// in: the record's data after its count word, from the bank byte on.
// Decoding stops at the first packet that does not fit in it.
//
// FLH_BYTE_RUN: lineCount line records, each a packet count word and its
// packets (count byte 1..127: a run of one pixel word; 0 or below: a literal
// of -count pixels).  Lines start s.pitch bytes apart.
void decodeFlhByteRun(Reader& in, const Surface& s, uint16_t lineCount);
// FLH_DELTA: recordCount records, each a word W: bit 15 set skips -W
// pixels, 0 does nothing, else W packets of a skip byte and a count byte
// (below 128: a run of one pixel word; from 128: a literal of 256 - count
// pixels).  A chunk without records selects no bank.
void decodeFlhDelta(Reader& in, const Surface& s, uint16_t recordCount);
// Reads the data of an FLH record of the type exactly as far as its decoder
// reads it (FLH_BYTE_RUN, FLH_DELTA; nothing of any other type), drawing
// nothing and selecting no bank.
void walkFlhRecord(uint16_t type, Reader& in, const Surface& s, uint16_t count);
