// NCR 77C22: extension registers in the sequencer.
//
// SR05 enables them: while its bit 0 is clear, SR10h-SR1Fh read 00h and
// take no writes; SR05 itself holds all eight bits.  SR18h is the bank: the
// window at A000h starts SR18h x 16 KB into video memory, for reading and
// writing.  SR19h holds the offset of the second window, which the chip's
// single-window mode (the one its BIOS sets) does not use.  The BIOS leaves
// the extensions disabled at power-on; a mode set leaves SR05 as it was
// and both offsets at 0.
//
// BIOS modes: 5Eh 640x400, 5Fh 640x480, 5Ch 800x600.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class NcrCard : public VgaCard {
public:
    explicit NcrCard(uint32_t vramKB) : VgaCard(vramKB) {
        seq.define(0x05);
        for (int i = 0x10; i <= 0x1F; ++i) seq.define(uint8_t(i));
        addMode({0x5E, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x5F, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x5C, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
    }
    std::string name() const override { return "ncr"; }

protected:
    bool enabled() const { return seq[0x05] & 0x01; }
    static bool extended(Unit u, uint8_t index) { return u == Seq && index >= 0x10 && index <= 0x1F; }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (!extended(u, index) || enabled()) return false;
        v = 0x00;
        return true;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t) override { return extended(u, index) && !enabled(); }

    Banks banks() const override {
        const uint32_t base = uint32_t(seq[0x18]) * 16384;
        return {base, base};
    }

    void modeSet(const BiosMode&) override {
        seq.write(0x18, 0x00);
        seq.write(0x19, 0x00);
    }
};

}  // namespace

std::unique_ptr<Card> make_ncr(const CardOptions& o) {
    return std::make_unique<NcrCard>(o.vramOr(512));
}

}  // namespace emu
