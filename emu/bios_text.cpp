#include "emu/bios_text.h"

#include "emu/machine.h"

namespace emu {

bool textBios(Machine&, Regs&) { return false; }

void initBiosDataArea(Machine&) {}

}  // namespace emu
