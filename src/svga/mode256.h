// The 256-colour display modes.
//
//   0  320x200, VGA BIOS mode 13h          needs a VGA
//   1  640x400 (640x350 on some BIOSes)    SuperVGA
//   2  640x480                              SuperVGA, 512 KB
//   3  800x600                              SuperVGA, 512 KB
//   4  1024x768                             SuperVGA, 1024 KB
//   5  1280x1024                            VESA BIOS, 1280 KB
//   6  360x480, unchained four planes       needs a VGA
#pragma once

#include <stdint.h>

// Runs detection, lowers the request to what the video memory holds (or to
// a VGA mode when no SuperVGA was found), sets the mode, records its
// geometry in videoState and fills all of video memory with colour 0.
// Returns the mode set, which can be lower than the one asked for, or -1
// when none could be set (no VGA, a number outside 0 to 6 with a SuperVGA,
// or a SuperVGA mode the chipset has no BIOS mode for).
int16_t setMode256(int16_t mode);

// The mode routines: each sets its mode and records its geometry; no
// detection, no memory check, no clearing.
void setVga320x200();
void setVga360x480();
void setSvga640x400();
void setSvga640x480();
void setSvga800x600();
void setSvga1024x768();
void setSvga1280x1024();

// Lines of the mode the BIOS has just set, from the rows and character
// height in the BIOS data area.
uint16_t biosScreenHeight();

// Fills all memoryKB of video memory with colour, one bank at a time.
void clearAllBanks(uint16_t colour);
