// WRAPCOPY <trials>: shows the DOSBox fault SETTLE keeps out of the cases.
// Each trial sets VESA mode 101h (640x480, 256 colours) with a line of
// non-zero bytes at A000:0000, text mode 3, then 101h again, the same line
// at A000:0000, lets three BIOS ticks pass and counts the trial when any of
// A000:8000-FFFF (cleared by the mode set, never written) is not zero.  The
// text mode lasts two vertical retraces (short) in half the trials and
// SETTLE's two whole ticks (settled) in the others.  Prints
//   short=<trials with bytes there> settled=<trials with bytes there> of <trials>
// The picture is left on the screen.
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {

char* arguments[DOS_MAX_ARGS + 2];
uint8_t line[640];

void setMode(uint16_t ax, uint16_t bx) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    softInt(0x10, r);
}

void ticks(int changes) {
    for (int k = 0; k < changes; ++k) {
        uint16_t start = peekW(makeFar(0x40, 0x6C));
        while (peekW(makeFar(0x40, 0x6C)) == start) {
        }
    }
}

void retraces(int n) {
    for (int k = 0; k < n; ++k) {
        while (portIn(0x3DA) & 8) {
        }
        while (!(portIn(0x3DA) & 8)) {
        }
    }
}

bool trial(bool settled) {
    setMode(0x4F02, 0x101);
    blockCopy(makeFar(0xA000, 0), nearToFar(line, sizeof line), sizeof line);
    setMode(0x0003, 0);
    if (settled)
        ticks(3);
    else
        retraces(2);
    setMode(0x4F02, 0x101);
    blockCopy(makeFar(0xA000, 0), nearToFar(line, sizeof line), sizeof line);
    ticks(3);
    for (uint16_t off = 0x8000; off != 0; ++off)
        if (peekB(makeFar(0xA000, off))) return true;
    return false;
}

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    int trials = 0;
    for (const char* p = argc > 1 ? arguments[1] : "8"; *p >= '0' && *p <= '9'; ++p) trials = trials * 10 + (*p - '0');
    for (uint16_t i = 0; i < sizeof line; ++i) line[i] = uint8_t(i | 1);
    int copied[2] = {0, 0};
    for (int t = 0; t < 2 * trials; ++t) copied[t & 1] += trial(t & 1) ? 1 : 0;
    printText("short=%d settled=%d of %d\n", copied[0], copied[1], trials);
    return 0;
}
