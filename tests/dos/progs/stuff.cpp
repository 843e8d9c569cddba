// STUFF <text>...: puts the characters of its arguments into the BIOS
// keyboard buffer (INT 16h AH=05h), where the next program reads them as
// typed keys.  Prints how many the buffer took.
// STUFF alone takes the keys still waiting out of the buffer and prints
// them: "left <characters>".
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {
char* arguments[DOS_MAX_ARGS + 2];
}

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    if (argc == 1) {
        char left[40];
        uint16_t n = 0;
        for (;;) {
            Regs peek{};
            peek.ax = 0x0100;
            softInt(0x16, peek);
            if (peek.flags & FLAG_ZERO) break;
            Regs take{};
            softInt(0x16, take);  // AH=00h
            if (n + 1 < sizeof left) left[n++] = char(lo(take.ax));
        }
        left[n] = 0;
        printText("left %s\n", left);
        return 0;
    }
    int taken = 0;
    for (int i = 1; i < argc; ++i) {
        for (const char* p = arguments[i]; *p; ++p) {
            Regs r{};
            r.ax = 0x0500;
            r.cx = uint8_t(*p);
            softInt(0x16, r);
            if (lo(r.ax) != 0) {
                printText("keyboard buffer full\n");
                return 1;
            }
            ++taken;
        }
    }
    printText("stuffed %d\n", taken);
    return 0;
}
