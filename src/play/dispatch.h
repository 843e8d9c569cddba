// Reading one frame record and handing its chunks to the decoders.
#pragma once

#include <stdint.h>

#include "anim/format.h"
#include "anim/frame_reader.h"
#include "decode/surface.h"
#include "platform/platform.h"
#include "play/frame_target.h"

// Reads the frame record at the read position of the open animation and
// draws it onto frameTarget, palette chunks included.  Returns 0,
// AE_NO_MEMORY (no buffer), AE_DAMAGED (bad frame magic, or a frame size
// below the 16-byte header) or AE_TOO_SHORT (a frame header or body read
// short, or a body longer than what the file has left, found before
// anything of it is drawn).
// draw false (for each of the three): the frame is read as the play would
// read it and each chunk read through as its decoder would read it, with
// nothing drawn or loaded; the result is the one the play would meet
// (AE_NO_MEMORY aside).
int16_t showNextFrame(uint16_t handle, bool draw = true);

// The first frame: records of magic MAGIC_PREFIX that stand at its place in
// an FLI or FLC file are passed over by their size first.  framePosition
// receives the file position of frame 1 itself.
int16_t showFirstFrame(uint16_t handle, uint32_t& framePosition, bool draw = true);

// The frame at the ring frame's place.  When the file ends exactly there
// (the read of its header gives no byte at all), the file has no ring
// frame: frame 1, at firstFrame, is shown in its place.
int16_t showRingFrame(uint16_t handle, uint32_t firstFrame, bool draw = true);

// Routes the chunks of one FLI or FLC frame body, served by window, onto
// the surface.  Chunks are handled in the order they stand, bounded by the
// body: a chunk header that does not fit in it ends the frame, and a
// chunk's payload reaches at most to the body's end.  Chunk sizes are
// 32-bit.  Palette chunks are loaded only when showPalette is set.
void dispatchChunks(Surface& surface, const FrameHeader& header, FrameWindow& window, bool showPalette);
