// Deep-colour files: FLIC files whose pixels are 15-, 16- or 24-bit colour
// values in place of palette indices.
//
// Two kinds are known.  Magic AF44h with depth 15, 16 or 24, whose frames
// hold chunks as FLC frames do (each chunk's size counts its own 6-byte
// header) of the pixel types 25 (a byte run of pixels), 26 (a copy of
// pixels) and 27 (a line delta of pixels), and 7, 13, 15 and 16 at the
// file's depth.  And magic AF12h with depth 16, whose pixels are really
// RGB555.  AF44h is also the FLH magic: an FLH frame's chunk records have
// a length that leaves out their 6-byte header, so the walk over the first
// frame's chunks by either rule tells the two apart (only one of them ends
// exactly where the frame does).
#pragma once

#include <stdint.h>

#include "anim/format.h"

// The pixel format (PixelFormat) of the open animation when it is a
// deep-colour file, else PF_INDEXED.  Filled by the play sequence's first
// opening, read by the mode set, the frame dispatch and the report.
extern uint8_t deepColourFile;

// The pixel format of the file that the header says and its first frame
// with chunks confirms (AF44h); reads from the animation's handle and leaves
// the read position at offset 128.
uint8_t detectDeepColour(uint16_t handle, const AnimHeader& header);

void resetDeepColour();
