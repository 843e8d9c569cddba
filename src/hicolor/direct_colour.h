// Direct colour modes of a VESA BIOS (15-, 16-, 24- and 32-bit pixels) for
// the deep-colour files: which mode shows a file, setting it, and the
// geometry the decoders draw with (VideoState, through the VESA bank
// routine).
#pragma once

#include <stdint.h>

// The pixel format (PixelFormat) of the direct colour mode set last, or
// PF_INDEXED when none is set; its VESA mode number and screen size.
extern uint8_t directColourScreen;
extern uint16_t directColourMode;
extern uint16_t directColourWidth;
extern uint16_t directColourHeight;

// Sets the direct colour mode for pixels of fileFormat at width x height:
// of the standard VESA mode sizes (320x200, 640x480, 800x600, 1024x768,
// 1280x1024) the smallest that holds the picture, in the mode whose pixels
// are the file's own, else the nearest other one the BIOS offers (24/32-bit
// for 15- and 16-bit files, then 16- or 15-bit; 16-bit and then 15-bit for
// 24-bit files).  A mode counts when its information says it is supported,
// its size, its bits and the place of red are the standard's.  Returns 1
// when a mode is set, 0 when none can be.
uint16_t setDirectColourMode(uint8_t fileFormat, uint16_t width, uint16_t height);

// "15-bit" etc. for a pixel format.
const char* pixelFormatName(uint8_t format);

void resetDirectColour();
