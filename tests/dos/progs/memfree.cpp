// MEMFREE: prints the largest block of conventional memory DOS could give
// ("largest <paragraphs>"), so that a case can compare it before and after
// another program ran.
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

extern "C" int __dos_main() {
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;  // more than there is: DOS answers with the largest block
    softInt(0x21, r);
    printText("largest %u\n", unsigned(r.bx));
    return 0;
}
