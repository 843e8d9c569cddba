// The text-mode functions of a VGA video BIOS (INT 10h): mode get and set
// for the text modes, cursor, scrolling, font information and loading,
// alternate print-screen.  Shared by every emulated adapter that has a VGA
// BIOS; adapters answer their own extension calls first.
#pragma once

#include "platform/platform.h"

namespace emu {

class Machine;

// Handles r if it is one of the text functions; returns false otherwise,
// leaving r unchanged.
bool textBios(Machine& m, Regs& r);

// Puts the BIOS data area into the state a VGA BIOS leaves after boot in
// 80x25 colour text (mode 3).
void initBiosDataArea(Machine& m);

}  // namespace emu
