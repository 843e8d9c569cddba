// Reading one frame record and handing its chunks to the decoders.
#pragma once

#include <stdint.h>

#include "anim/format.h"
#include "platform/platform.h"
#include "play/frame_target.h"

// Reads the frame record at the read position of the open animation and
// draws it onto frameTarget, palette chunks included.  Returns 0,
// AE_NO_MEMORY (also for an FLI/FLC body too long for one buffer),
// AE_DAMAGED (bad frame magic, or a frame size below the 16-byte header)
// or AE_TOO_SHORT.
int16_t showNextFrame(uint16_t handle);

// Routes the chunks of one FLI or FLC frame body held at body, which holds
// the header's size - 16 bytes.  Chunks are handled in the order they
// stand, bounded by the body: a chunk header that does not fit in it ends
// the frame, and a chunk's payload reaches at most to the body's end.
// Palette chunks are loaded only when showPalette is set.
void dispatchChunks(const FrameTarget& target, const FrameHeader& header, FarPtr body, bool showPalette);
