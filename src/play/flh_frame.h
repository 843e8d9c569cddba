// Reading and drawing one FLH frame, chunk record by chunk record.
#pragma once

#include <stdint.h>

#include "anim/format.h"

// Reads the chunk records of the FLH frame whose header was just read and
// decodes them; without draw, reads each as its decoder would, drawing
// nothing.  Returns 0, AE_NO_MEMORY or AE_TOO_SHORT.
int16_t showFlhFrame(uint16_t handle, const FrameHeader& header, bool draw);
