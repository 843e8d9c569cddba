// Reading and drawing one FLH frame, chunk record by chunk record.
#pragma once

#include <stdint.h>

#include "anim/format.h"

// The most data an FLH chunk record may carry: a longer one is refused.
constexpr uint16_t kFlhRecordMax = 65500;

// Reads the chunk records of the FLH frame whose header was just read and
// decodes them; without draw, reads each as its decoder would, drawing
// nothing.  Returns 0, AE_NO_MEMORY or AE_TOO_SHORT.
int16_t showFlhFrame(uint16_t handle, const FrameHeader& header, bool draw);
