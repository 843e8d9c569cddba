// Temporary: FLH frames are not decoded yet; the HiColor module replaces
// this file.  Until then an FLH frame with a body is refused as damaged.
#include "play/flh_frame.h"

#include "anim/source.h"

int16_t showFlhFrame(uint16_t, const FrameHeader&) { return AE_DAMAGED; }
