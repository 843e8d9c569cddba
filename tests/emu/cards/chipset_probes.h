// The chipset tests of the player, done by hand with the same port, BIOS
// and ROM accesses, for card tests: runTest(t) on a freshly started card
// tells whether the card answers test t as the chip it stands for.
#pragma once

#include "card_rig.h"

namespace cardtest {

inline uint8_t rd(uint16_t port, uint8_t index) { return Rig::readIndexed(port, index); }
inline void wr(uint16_t port, uint8_t index, uint8_t v) { Rig::writeIndexed(port, index, v); }

// True only if the masked bits can be both set and cleared. A register that reads FFh whatever is
// written passes the first half and fails the second. Bits outside the mask are written as 0 but
// not judged, and the old value goes back either way.
inline bool regBits(uint16_t port, uint8_t index, uint8_t mask) {
    uint8_t old = rd(port, index);
    bool ok = false;
    wr(port, index, mask);
    if ((rd(port, index) & mask) == mask) {
        wr(port, index, 0);
        ok = (rd(port, index) & mask) == 0;
    }
    wr(port, index, old);
    return ok;
}

inline bool portBits(uint16_t port, uint8_t mask) {
    uint8_t old = portIn(port);
    bool ok = false;
    portOut(port, mask);
    if ((portIn(port) & mask) == mask) {
        portOut(port, 0);
        ok = (portIn(port) & mask) == 0;
    }
    portOut(port, old);
    return ok;
}

// Two banks show different memory at B800:0000.
inline bool banksDistinct(void (*select)(uint16_t)) {
    const FarPtr at = makeFar(0xB800, 0);
    // Bank 1 gets the low byte and bank 0 the high byte, so 1234h puts down 34h and 12h. If both
    // selections reach the same byte, bank 1 reads back 12h and the check fails.
    for (uint16_t pattern : {0x1234, 0x4321}) {
        select(1);
        uint8_t oldA = peekB(at);
        pokeB(at, lo(pattern));
        select(0);
        uint8_t oldB = peekB(at);
        pokeB(at, hi(pattern));
        select(1);
        bool held = peekB(at) == lo(pattern);
        select(0);
        held = peekB(at) == hi(pattern) && held;
        // Undone in reverse order: if the banks share one byte, oldB is the 34h just written, so
        // oldA must go back last.
        pokeB(at, oldB);
        select(1);
        pokeB(at, oldA);
        select(0);
        if (!held) return false;
    }
    return true;
}

inline void paradiseBank(uint16_t n) {
    // Unlocks on each call, since the bank register loses writes while locked.
    wr(0x3CE, 0x0F, 0x05);
    wr(0x3CE, 0x09, uint8_t(n));
}

inline void acumosBank(uint16_t n) {
    wr(0x3C4, 0x06, 0x12);
    wr(0x3CE, 0x09, uint8_t(n));
}

enum Probe { VESA, ATI, EVEREX, COMPAQ, NCR, TRIDENT, VIDEO7, GENOA, CIRRUS, PARADISE, CHIPS, TSENG, AHEAD, ACUMOS, OAK, kTests };
inline const char* const kTestNames[kTests] = {"VESA",    "ATI",      "Everex", "Compaq", "NCR",   "Trident", "Video7", "Genoa",
                                        "Cirrus",  "Paradise", "Chips",  "Tseng",  "Ahead", "Acumos",  "OAK"};

// Needs a fresh card for each call, because several cases leave keys or extension registers
// changed.
inline bool runTest(Probe t) {
    switch (t) {
        case VESA: return Rig::biosBuffer(0x4F00).ax == 0x004F;
        case ATI: return peekW(makeFar(0xC000, 0x40)) == 0x3133;
        case EVEREX: return lo(Rig::bios(0x7000).ax) == 0x70;
        case COMPAQ: {
            Regs r = Rig::bios(0xBF03);
            // AX comes back equal to the value passed in, so bit 6 of CX must be set as well.
            return r.ax == 0xBF03 && (r.cx & 0x40);
        }
        case NCR:
            if (!regBits(0x3C4, 0x05, 0xFF)) return false;
            wr(0x3C4, 0x05, 0x00);
            // Register 10h must fail with 00h in register 05h and hold with 01h there; one that
            // holds its bits regardless of 05h is rejected here.
            if (regBits(0x3C4, 0x10, 0xFF)) return false;
            wr(0x3C4, 0x05, 0x01);
            return regBits(0x3C4, 0x10, 0xFF);
        case TRIDENT: {
            // This read also switches a Trident to its new mode.
            uint8_t v = rd(0x3C4, 0x0B) & 0x0F;
            return v >= 2 && v <= 6;
        }
        case VIDEO7: return Rig::bios(0x6F00).bx == 0x5637;
        case GENOA: return regBits(0x3D4, 0x2E, 0x03) && regBits(0x3C4, 0x06, 0x3F);
        case CIRRUS: {
            uint8_t saved = rd(0x3D4, 0x0C);
            // CR1F shows the key only while CR0C is 0. The key with its nibbles swapped, as 2Ah to
            // A2h, must lock and read 00h; the key itself must open and read 01h.
            wr(0x3D4, 0x0C, 0x00);
            uint8_t x = rd(0x3D4, 0x1F);
            wr(0x3C4, 0x06, uint8_t((x << 4) | (x >> 4)));
            bool locked = rd(0x3C4, 0x06) == 0x00;
            wr(0x3C4, 0x06, x);
            bool open = rd(0x3C4, 0x06) == 0x01;
            wr(0x3D4, 0x0C, saved);
            return locked && open;
        }
        case PARADISE:
            // Read before unlocking, when a Paradise shows 00h.
            if (rd(0x3CE, 0x09) != 0x00) return false;
            wr(0x3CE, 0x0F, 0x05);
            return banksDistinct(paradiseBank);
        case CHIPS: return lo(Rig::bios(0x5F00).ax) == 0x5F;
        case TSENG: {
            uint8_t mask;
            // CR33 is tried first and picks the full mask for 3CDh; a Tseng 3000 fails it and is
            // tested through CR25 with six bits.
            if (regBits(0x3D4, 0x33, 0x0F)) {
                portOut(0x3BF, 0x03);
                portOut(0x3D8, 0xA0);
                mask = 0xFF;
            } else if (regBits(0x3D4, 0x25, 0x1F)) {
                mask = 0x3F;
            } else {
                return false;
            }
            return portBits(0x3CD, mask);
        }
        case AHEAD: {
            wr(0x3CE, 0x0F, 0x20);
            uint8_t v = rd(0x3CE, 0x0F);
            return v == 0x20 || v == 0x21;
        }
        case ACUMOS:
            wr(0x3C4, 0x06, 0x00);
            // Both registers must be dead before the key 12h and alive after it, so plain
            // read-write registers do not pass.
            if (regBits(0x3C4, 0x09, 0xFF) || regBits(0x3C4, 0x0A, 0xFF)) return false;
            wr(0x3C4, 0x06, 0x12);
            if (!regBits(0x3C4, 0x09, 0xFF) || !regBits(0x3C4, 0x0A, 0xFF)) return false;
            return banksDistinct(acumosBank);
        case OAK: return regBits(0x3DE, 0x11, 0xFF);
        default: return false;
    }
}

}  // namespace cardtest
