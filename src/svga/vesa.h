// The VESA BIOS calls the 256-colour and the HiColor side both make, and
// the one buffer the information blocks land in.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// INT 10h with r; returns AX after the call.
uint16_t videoBios(Regs& r);

// The 256-byte block the last vesaInfo or vesaModeInfo filled.
extern uint8_t vesaBlock[256];
// The little-endian word at offset at of the block.
uint16_t vesaBlockWord(uint16_t at);

// 4F00h: the controller information.  The block is cleared before the
// call, so that no "VBE2" left in it asks a VBE 2.0 BIOS for the 512-byte
// form.  Returns AX (004Fh when a VESA BIOS answers).
uint16_t vesaInfo();
// 4F01h: the mode information of mode, into the cleared block.  Returns AX.
uint16_t vesaModeInfo(uint16_t mode);
// 4F02h: sets mode.  Returns AX.
uint16_t vesaSetMode(uint16_t mode);
// 4F05h: moves window A to position (in the mode's granularity units).
// Inline: the bank routines call it for every span they map.
inline void vesaSetWindow(uint16_t position) {
    Regs r{};
    r.ax = 0x4F05;
    r.bx = 0x0000;  // window A
    r.dx = position;
    softInt(0x10, r);
}
