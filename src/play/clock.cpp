#include "play/clock.h"

#include "platform/platform.h"

namespace {
bool timerProgrammed;
}  // namespace

void resetFrameClock() { timerProgrammed = false; }

void startFrameClock() {
    // Loading a count starts the counter's period afresh and drops the part
    // of the tick already counted: done before every play, a run of plays
    // each shorter than a tick would hold the BIOS tick count (and the time
    // of day) still.  The counter keeps running as set from the first play.
    if (timerProgrammed) return;
    timerProgrammed = true;
    portOut(0x43, 0x34);  // counter 0, low byte then high byte, mode 2, binary
    portOut(0x40, 0x00);  // reload 0 = 65,536: the tick rate stays 18.2 Hz
    portOut(0x40, 0x00);
}

uint32_t readFrameClock() {
    Regs r = {};
    r.ax = 0x0000;  // read the tick count: CX:DX
    softInt(0x1A, r);
    portOut(0x43, 0x00);  // latch counter 0
    portOut(0x43, 0x01);  // a second latch command, no effect while one waits
    portIn(0x40);         // low byte, not used
    uint8_t high = portIn(0x40);
    uint8_t fraction = uint8_t(256 - high);
    uint16_t hiWord = uint16_t((lo(r.cx) << 8) | hi(r.dx));
    uint16_t loWord = uint16_t((lo(r.dx) << 8) | fraction);
    return (uint32_t(hiWord) << 16) | loWord;
}
