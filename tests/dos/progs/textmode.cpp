// TEXTMODE [50] [G]: with 50, first sets 80x50 colour text through the
// video BIOS (mode 3, then the 8x8 font).  Then records the text mode as
// the player does at start-up; with G it then sets graphics mode 13h and
// restores the recorded text mode.  At the end it prints
//   saved=<savedTextMode> mode=<BIOS mode> rows=<text rows> bda=<0040:0049>
// all in hexadecimal but rows.
#include "driver/driver.h"
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {
char* arguments[DOS_MAX_ARGS + 2];
}

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    bool rows50 = false, graphics = false;
    for (int i = 1; i < argc; ++i) {
        if (arguments[i][0] == '5' && arguments[i][1] == '0') rows50 = true;
        if (arguments[i][0] == 'G') graphics = true;
    }
    if (rows50) {
        Regs r{};
        r.ax = 0x0003;
        softInt(0x10, r);
        Regs f{};
        f.ax = 0x1112;
        softInt(0x10, f);
    }
    saveTextMode();
    if (graphics) {
        Regs g{};
        g.ax = 0x0013;
        softInt(0x10, g);
        restoreTextMode();
    }
    Regs m{};
    m.ax = 0x0F00;
    softInt(0x10, m);
    printText("saved=%x mode=%x rows=%u bda=%x\n", unsigned(savedTextMode), unsigned(lo(m.ax)),
              unsigned(textRows()), unsigned(peekB(makeFar(0x40, 0x49))));
    return 0;
}
