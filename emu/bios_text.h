// The text-mode functions of a VGA video BIOS (INT 10h): mode get and set
// for the text modes, cursor, scrolling, font information and loading,
// alternate print-screen, display combination.  Shared by every emulated
// adapter that has a VGA BIOS; adapters answer their own calls (graphics
// modes, extensions) first and hand the rest here.
//
// Like a real BIOS it keeps its state in the BIOS data area: mode 0049h,
// columns 004Ah, page size 004Ch, page start 004Eh, cursor positions
// 0050h, cursor shape 0060h, active page 0062h, CRTC port 0063h, rows - 1
// 0084h, character height 0085h, control byte 0087h.  The text screen is
// the adapter's memory at B8000h (B0000h in mode 7), reached through
// Machine::read8/write8.
#pragma once

#include "platform/platform.h"

namespace emu {

class Machine;

// Handles r if it is one of the text functions:
//   AH=00h  set mode 0-3 or 7 (AL bit 7: keep the screen); clears the
//           screen to 0720h, cursor home, 25 rows of 16 lines (14 in mode 7)
//   AH=01h  cursor shape CH/CL          AH=02h  cursor position BH DH DL
//   AH=03h  get cursor (DH DL, CX)      AH=06h/07h  scroll up/down
//   AH=0Fh  get mode (AL, AH columns, BH page; works in any mode)
//   AX=1130h font information (DL rows - 1, CX height, ES:BP font)
//   AX=1112h/1102h load the 8x8 font (50 rows on 400 lines, 43 on 350)
//   AX=1114h/1104h load the 8x16 font   AX=1111h/1101h the 8x14 font
//   AH=12h  BL=10h EGA information, BL=20h alternate print-screen
//   AX=1A00h display combination (AL=1Ah, BL=08h colour VGA)
// Returns false, leaving r unchanged, for everything else.  blanked: the
// adapter has just filled the screen with blanks itself, which a mode set
// then need not do again.
bool textBios(Machine& m, Regs& r, bool blanked = false);

// Puts the BIOS data area into the state a VGA BIOS leaves after boot in
// 80x25 colour text (mode 3).  Does not touch the screen.
void initBiosDataArea(Machine& m);

// The places in the system ROM (segment F000h) of the font tables that
// AX=1130h hands out (and INT 1Fh/43h point at).  The glyphs themselves
// are blank: the emulated text screen is never drawn.
constexpr uint16_t kFontSeg = 0xF000;
constexpr uint16_t kFont8x8 = 0xFA6E;      // characters 0-127
constexpr uint16_t kFont8x8High = 0xE000;  // characters 128-255
constexpr uint16_t kFont8x14 = 0xC000;
constexpr uint16_t kFont8x16 = 0xD000;

}  // namespace emu
