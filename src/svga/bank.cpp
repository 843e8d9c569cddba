// Bank-select routines of the SuperVGA chipsets.
//
// An assignment to an indexed register is one 16-bit write of index (low
// byte) and value (high byte) to the index port.  Only the low byte of the
// bank number reaches an 8-bit register.
#include "svga/bank.h"

#include "platform/platform.h"
#include "svga/vesa.h"

namespace {

enum : uint16_t {
    SEQ = 0x3C4,         // sequencer index, data at 3C5h
    GC = 0x3CE,          // graphics controller index, data at 3CFh
    MISC_READ = 0x3CC,   // Misc Output, read
    MISC_WRITE = 0x3C2,  // Misc Output, write
};

void setIndexed(uint16_t indexPort, uint8_t index, uint8_t value) {
    portOutW(indexPort, makeWord(value, index));
}

uint8_t getIndexed(uint16_t indexPort, uint8_t index) {
    portOut(indexPort, index);
    return portIn(uint16_t(indexPort + 1));
}

// Misc Output bit 5 (the page bit of the odd/even modes, which several
// chips use as one more bank bit).
void setMiscPage(bool on) {
    uint8_t v = portIn(MISC_READ);
    v = on ? uint8_t(v | 0x20) : uint8_t(v & ~0x20);
    portOut(MISC_WRITE, v);
}

// The common frame of every routine: interrupts off, the bank recorded
// before the chip is touched, interrupts on after its last write.
inline void enter(uint16_t recorded) {
    interruptsOff();
    videoState.currentBank = recorded;
}

inline void leave() {
    interruptsOn();
}

uint8_t twoNibbles(uint16_t n) {
    return uint8_t(((n & 0x0F) << 4) | (n & 0x0F));
}

}  // namespace

void bankNothing(uint16_t n) {
    enter(n);
    leave();
}

void bankVesa(uint16_t n) {
    // Window position in the mode's own granularity units; before any VESA
    // mode is set the unit is taken as 64 KB.
    uint16_t g = videoState.vesaGranularityKB;
    uint16_t position = n;
    switch (g) {  // the usual granularities by a shift; others by a 32-bit division
        case 0:
        case 64: break;
        case 32: position = uint16_t(n << 1); break;
        case 16: position = uint16_t(n << 2); break;
        case 8: position = uint16_t(n << 3); break;
        case 4: position = uint16_t(n << 4); break;
        case 2: position = uint16_t(n << 5); break;
        case 1: position = uint16_t(n << 6); break;
        default: position = uint16_t((uint32_t(n) * 64u) / g); break;
    }
    enter(position);
    vesaSetWindow(position);
    leave();
}

void bankAti(uint16_t n) {
    enter(n);
    uint16_t port = videoState.atiPort;
    portOut(port, 0xB2);
    uint8_t old = portIn(uint16_t(port + 1));
    uint8_t v = uint8_t((old & 0xE1) | ((n << 1) & 0xFF));
    setIndexed(port, 0xB2, v);
    leave();
}

void bankEverex(uint16_t n) {
    enter(n);
    uint8_t sr08 = getIndexed(SEQ, 0x08);
    sr08 = uint8_t((sr08 & 0x7F) | ((n & 1) << 7));
    setIndexed(SEQ, 0x08, sr08);
    setMiscPage((n & 2) == 0);
    leave();
}

void bankCompaq(uint16_t n) {
    enter(n);
    setIndexed(GC, 0x0F, 0x05);
    setIndexed(GC, 0x45, lo(n));
    leave();
}

void bankNcr(uint16_t n) {
    enter(n);
    setIndexed(SEQ, 0x18, lo(n));
    setIndexed(SEQ, 0x19, 0x00);
    leave();
}

void bankTrident(uint16_t n) {
    enter(n);
    // GR06 bit 2: the 64 KB window at A000h.
    portOut(GC, 0x06);
    uint8_t gr06 = portIn(GC + 1);
    portOut(GC + 1, uint8_t(gr06 | 0x04));
    // Writing SR0B and reading it back switches the chip to its new-mode
    // registers, where SR0E takes the bank with bit 1 inverted.
    portOut(SEQ, 0x0B);
    portOut(SEQ + 1, 0x00);
    (void)portIn(SEQ + 1);
    setIndexed(SEQ, 0x0E, uint8_t(lo(n) ^ 0x02));
    leave();
}

void bankVideo7(uint16_t n) {
    enter(n);
    uint8_t m = uint8_t(n & 0x0F);
    setIndexed(SEQ, 0x06, 0xEA);  // extensions unlocked
    setIndexed(SEQ, 0xF9, uint8_t(m & 0x01));
    uint8_t srf6 = getIndexed(SEQ, 0xF6);
    srf6 = uint8_t((srf6 & 0xF0) | (m & 0x0C) | ((m & 0x0C) >> 2));
    setIndexed(SEQ, 0xF6, srf6);
    setMiscPage((m & 0x02) != 0);
    leave();
}

void bankGenoa(uint16_t n) {
    enter(n);
    setIndexed(SEQ, 0x06, uint8_t(0x40 | (n << 3) | n));
    leave();
}

void bankParadise(uint16_t n) {
    enter(n);
    setIndexed(GC, 0x0F, 0x05);  // extensions unlocked
    setIndexed(GC, 0x09, lo(n));
    leave();
}

void bankChipsTech(uint16_t n) {
    enter(n);
    // Setup mode, extensions enabled, back to normal mode; then register
    // 10h of the extension pair 3D6h/3D7h.
    portOutW(0x46E8, 0x001E);
    portOutW(0x0103, 0x0080);
    portOutW(0x46E8, 0x000E);
    setIndexed(0x3D6, 0x10, lo(n));
    leave();
}

void bankTseng3000(uint16_t n) {
    enter(n);
    portOut(0x3CD, uint8_t(0x40 | ((n & 0x07) << 3) | (n & 0x07)));
    leave();
}

void bankTseng4000(uint16_t n) {
    enter(n);
    portOut(0x3BF, 0x03);  // the key that opens the extensions
    portOut(0x3D8, 0xA0);
    portOut(0x3CD, twoNibbles(n));
    leave();
}

void bankAheadA(uint16_t n) {
    enter(n);
    setIndexed(GC, 0x0F, 0x20);  // extensions unlocked
    setMiscPage((n & 1) != 0);
    // Bits 1 and up of the bank go to bits 0-2 of the register behind the
    // pair 3CFh/3D0h.
    portOut(0x3CF, 0x00);
    uint8_t v = portIn(0x3D0);
    v = uint8_t((v & 0xF8) | ((n >> 1) & 0x07));
    portOutW(0x3CF, makeWord(v, 0x00));
    leave();
}

void bankAheadB(uint16_t n) {
    enter(n);
    setIndexed(GC, 0x0F, 0x20);
    setIndexed(GC, 0x0D, uint8_t((n << 4) | n));
    leave();
}

void bankAcumos(uint16_t n) {
    enter(n);
    setIndexed(SEQ, 0x06, 0x12);  // extensions unlocked
    setIndexed(GC, 0x09, lo(n));
    leave();
}

void bankOak(uint16_t n) {
    enter(n);
    setIndexed(0x3DE, 0x11, twoNibbles(n));
    leave();
}
