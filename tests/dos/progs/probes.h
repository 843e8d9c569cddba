// The raw answers of a display adapter to the accesses the player's chipset
// and HiColor detection make: BIOS calls with the registers they return,
// ROM bytes, and whether the registers the tests write hold their bits.
// printProbeTable() prints them one "name value..." line each, in the same
// order on every adapter, so that two adapters meant to be the same chip
// can be compared line by line.  Compiled for DOS (PROBES.EXE) and for the
// emulated PC (dosprobes), with nothing but the platform functions.
#pragma once

#include "platform/format.h"
#include "platform/platform.h"

namespace probes {

inline uint8_t readIndexed(uint16_t port, uint8_t index) {
    portOut(port, index);
    return portIn(uint16_t(port + 1));
}

inline void writeIndexed(uint16_t port, uint8_t index, uint8_t v) { portOutW(port, makeWord(v, index)); }

// 1 when the masked bits can be set and cleared; the old value is put back.
inline int regBits(uint16_t port, uint8_t index, uint8_t mask) {
    uint8_t old = readIndexed(port, index);
    int ok = 0;
    writeIndexed(port, index, mask);
    if ((readIndexed(port, index) & mask) == mask) {
        writeIndexed(port, index, 0);
        ok = (readIndexed(port, index) & mask) == 0;
    }
    writeIndexed(port, index, old);
    return ok;
}

inline int portBits(uint16_t port, uint8_t mask) {
    uint8_t old = portIn(port);
    int ok = 0;
    portOut(port, mask);
    if ((portIn(port) & mask) == mask) {
        portOut(port, 0);
        ok = (portIn(port) & mask) == 0;
    }
    portOut(port, old);
    return ok;
}

inline Regs video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    softInt(0x10, r);
    return r;
}

inline uint16_t word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline void vesaMode(uint8_t* info, uint16_t mode) {
    for (uint16_t i = 0; i < 256; ++i) info[i] = 0;
    FarPtr f = nearToFar(info, 256);
    Regs r{};
    r.ax = 0x4F01;
    r.cx = mode;
    r.es = f.seg;
    r.di = f.off;
    softInt(0x10, r);
    if (r.ax != 0x004F) {
        printText("mode%x ax=%x\n", unsigned(mode), unsigned(r.ax));
        return;
    }
    printText("mode%x ax=%x supported=%u gran=%u win=%x pitch=%u size=%ux%u bits=%u\n", unsigned(mode),
              unsigned(r.ax), unsigned(info[0] & 1), unsigned(word(info + 4)), unsigned(word(info + 8)),
              unsigned(word(info + 0x10)), unsigned(word(info + 0x12)), unsigned(word(info + 0x14)),
              unsigned(info[0x19]));
}

// info: a 256-byte buffer of the caller's.
inline void printProbeTable(uint8_t* info) {
    Regs r = video(0x1A00);
    printText("dcc al=%x bl=%x\n", unsigned(lo(r.ax)), unsigned(lo(r.bx)));

    for (uint16_t i = 0; i < 256; ++i) info[i] = 0;
    FarPtr f = nearToFar(info, 256);
    r = Regs{};
    r.ax = 0x4F00;
    r.es = f.seg;
    r.di = f.off;
    softInt(0x10, r);
    const bool vesa = r.ax == 0x004F;
    if (vesa)
        printText("vesa ax=%x version=%x blocks=%u\n", unsigned(r.ax), unsigned(word(info + 4)),
                  unsigned(word(info + 0x12)));
    else
        printText("vesa ax=%x\n", unsigned(r.ax));

    r = video(0x7000);
    printText("everex ax=%x\n", unsigned(r.ax));
    r = video(0xBF03);
    printText("compaq ax=%x cx=%x\n", unsigned(r.ax), unsigned(r.cx));
    r = video(0x6F00);
    printText("video7 bx=%x\n", unsigned(r.bx));
    r = video(0x5F00);
    printText("chipstech ax=%x\n", unsigned(r.ax));
    r = video(0x10F1);
    printText("dactype ax=%x bx=%x\n", unsigned(r.ax), unsigned(r.bx));

    const FarPtr rom = makeFar(0xC000, 0);
    static const char ati[] = "761295520";
    int atiSignature = 1;
    for (uint16_t i = 0; i < 9; ++i)
        if (peekB(farAdd(rom, uint16_t(0x31 + i))) != uint8_t(ati[i])) atiSignature = 0;
    printText("rom 55aa=%d word40=%x ati=%d\n", peekW(rom) == 0xAA55, unsigned(peekW(farAdd(rom, 0x40))),
              atiSignature);

    // The registers of the chipset tests, in the order detection meets them.
    printText("sr05=%d sr0b=%x cr1f=%x\n", regBits(0x3C4, 0x05, 0xFF), unsigned(readIndexed(0x3C4, 0x0B) & 0x0F),
              unsigned(readIndexed(0x3D4, 0x1F)));
    printText("cr2e=%d sr06=%d\n", regBits(0x3D4, 0x2E, 0x03), regBits(0x3C4, 0x06, 0x3F));
    uint8_t gr09 = readIndexed(0x3CE, 0x09);
    writeIndexed(0x3CE, 0x0F, 0x05);
    printText("gr09=%x gr0f=%x gr0b=%x\n", unsigned(gr09), unsigned(readIndexed(0x3CE, 0x0F)),
              unsigned(readIndexed(0x3CE, 0x0B) & 0x80));
    int cr33 = regBits(0x3D4, 0x33, 0x0F);
    int cr25 = regBits(0x3D4, 0x25, 0x1F);
    printText("cr33=%d cr25=%d 3cd3f=%d 3cdff=%d cr37=%x\n", cr33, cr25, portBits(0x3CD, 0x3F),
              portBits(0x3CD, 0xFF), unsigned(readIndexed(0x3D4, 0x37)));
    writeIndexed(0x3CE, 0x0F, 0x20);
    printText("gr0f20=%x\n", unsigned(readIndexed(0x3CE, 0x0F)));
    writeIndexed(0x3C4, 0x06, 0x00);
    int sr09 = regBits(0x3C4, 0x09, 0xFF), sr0a = regBits(0x3C4, 0x0A, 0xFF);
    writeIndexed(0x3C4, 0x06, 0x12);
    printText("sr09=%d/%d sr0a=%d/%d 3de11=%d\n", sr09, regBits(0x3C4, 0x09, 0xFF), sr0a,
              regBits(0x3C4, 0x0A, 0xFF), regBits(0x3DE, 0x11, 0xFF));

    // The ET4000 and HiColor DAC tests of the HiColor detection.
    portOut(0x3BF, 0x03);
    portOut(0x3D8, 0xA0);
    portIn(0x3DA);
    portOut(0x3C0, 0x36);
    uint8_t old = portIn(0x3C1);
    portOut(0x3C0, uint8_t(old | 0x10));
    uint8_t b = portIn(0x3C1);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, uint8_t(portIn(0x3C1) & ~0x10));
    uint8_t c = portIn(0x3C1);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, old);
    portOut(0x3D4, 0x33);
    uint8_t cr = portIn(0x3D5);
    portOut(0x3D5, 0x0A);
    uint8_t e = portIn(0x3D5);
    portOut(0x3D5, 0x05);
    uint8_t g = portIn(0x3D5);
    portOut(0x3D5, cr);
    portIn(0x3C8);
    for (int i = 0; i < 4; ++i) portIn(0x3C6);
    portOut(0x3C6, 0x00);
    portOut(0x3C6, 0xFF);
    for (int i = 0; i < 4; ++i) portIn(0x3C6);
    uint8_t v = portIn(0x3C6);
    portIn(0x3C8);
    printText("attr16 set=%x clear=%x cr33 %x %x dac=%x\n", unsigned(b & 0x10), unsigned(c & 0x10), unsigned(e),
              unsigned(g), unsigned(v));

    // The VESA modes the player sets.
    if (vesa) {
        static const uint16_t modes[] = {0x100, 0x101, 0x103, 0x105, 0x107, 0x110, 0x113, 0x116, 0x119};
        for (uint16_t m : modes) vesaMode(info, m);
    }
}

}  // namespace probes
