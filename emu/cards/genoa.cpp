// Genoa GVGA: the segment register SR06 and an extended CRTC register.
//
// SR06 (bits 0-6 hold): bits 0-2 the 64 KB segment for writing, bits 3-5
// the segment for reading, bit 6 the 64 KB segment mode; with bit 6 clear
// the window shows the first 64 KB as on a VGA.  CR2Eh keeps its bits 0-1
// (extended CRTC control).  A BIOS mode set leaves SR06 at 40h.
//
// BIOS modes: 7Eh 640x400, 5Ch 640x480, 5Eh 800x600.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class GenoaCard : public VgaCard {
public:
    explicit GenoaCard(uint32_t vramKB) : VgaCard(vramKB) {
        seq.define(0x06, 0x7F);
        crtc.define(0x2E, 0x03);
        addMode({0x7E, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x5C, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x5E, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
    }
    std::string name() const override { return "genoa"; }

protected:
    Banks banks() const override {
        const uint8_t s = seq[0x06];
        if (!(s & 0x40)) return {};
        return {uint32_t((s >> 3) & 7) << 16, uint32_t(s & 7) << 16};
    }

    void modeSet(const BiosMode&) override { seq.write(0x06, 0x40); }
};

}  // namespace

std::unique_ptr<Card> make_genoa(const CardOptions& o) {
    return std::make_unique<GenoaCard>(o.vramOr(512));
}

}  // namespace emu
