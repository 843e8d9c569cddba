// Compaq: the Compaq video BIOS with its extended graphics controller
// registers.
//
// GR0F is the lock: the extended registers GR40h-GR4Fh answer only while it
// holds 05h (it keeps its low four bits); locked they read 00h and take no
// writes.  GR45h is the bank: the window at A000h starts GR45h x 4 KB into
// video memory, for reading and writing.  A BIOS mode set leaves the bank
// at 0 and the registers locked.
//
// The BIOS:
//   INT 10h AX=BF03h   AX unchanged, CL bit 6 set (the extended adapter)
//   mode 2Eh           640x480, 256 colours, 1024 bytes per line
#include <memory>

#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class CompaqCard : public VgaCard {
public:
    explicit CompaqCard(uint32_t vramKB) : VgaCard(vramKB) {
        gc.define(0x0F, 0x0F);
        for (int i = 0x40; i <= 0x4F; ++i) gc.define(uint8_t(i));
        addMode({0x2E, BiosMode::Packed8, 640, 480, 1024, 30, 16, 0, true});
    }
    std::string name() const override { return "compaq"; }

protected:
    bool unlocked() const { return gc[0x0F] == 0x05; }
    static bool extended(Unit u, uint8_t index) { return u == Gc && index >= 0x40 && index <= 0x4F; }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (!extended(u, index) || unlocked()) return false;
        v = 0x00;
        return true;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t) override { return extended(u, index) && !unlocked(); }

    Banks banks() const override {
        const uint32_t base = uint32_t(gc[0x45]) * 4096;
        return {base, base};
    }

    void modeSet(const BiosMode&) override {
        gc.write(0x45, 0x00);
        gc.write(0x0F, 0x00);
    }

    bool biosExtension(Regs& r) override {
        if (r.ax != 0xBF03) return false;
        r.cx = uint16_t(r.cx | 0x0040);
        return true;
    }
};

}  // namespace

std::unique_ptr<Card> make_compaq(const CardOptions& o) {
    return std::make_unique<CompaqCard>(o.vramOr(512));
}

}  // namespace emu
