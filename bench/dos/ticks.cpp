// TICKS: prints the BIOS tick count since midnight (INT 1Ah, 18.2 a
// second) as "ticks=<n>".  The DOSBox benchmark reads it before and after
// a play for a finer measure of the machine's time than whole seconds.
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

extern "C" int __dos_main() {
    Regs r = {};
    softInt(0x1A, r);  // AH=0: CX:DX ticks
    printText("ticks=%ld\n", long(uint32_t(r.cx) << 16 | r.dx));
    return 0;
}
