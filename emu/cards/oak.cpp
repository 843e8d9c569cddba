// OAK OTI-067: extension registers behind the pair 3DEh/3DFh.
//
// Register 0Dh reports the video memory in bits 6-7 (straps: 00 256 KB,
// 10 512 KB, bit 6 1 MB); register 11h is the bank: bits 0-3 the 64 KB
// bank for writing, bits 4-7 the bank for reading, in every mode.  The
// other registers 00h-1Fh hold what is written.  A BIOS mode set leaves
// register 11h at 0.
//
// BIOS modes: 53h 640x480, 54h 800x600.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class OakCard : public VgaCard {
public:
    explicit OakCard(uint32_t vramKB) : VgaCard(vramKB) {
        for (int i = 0x00; i <= 0x1F; ++i) ext.define(uint8_t(i));
        ext.define(0x0D, 0xFF, uint8_t(vramKB >= 1024 ? 0x40 : vramKB >= 512 ? 0x80 : 0x00));
        addMode({0x53, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x54, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
    }
    std::string name() const override { return "oak"; }

    RegisterFile ext;  // 3DEh/3DFh

protected:
    void attachPorts(Machine& m) override {
        m.mapPorts(
            0x3DE, 0x3DF, [this](uint16_t p) { return p == 0x3DE ? ext.index : ext.read(ext.index); },
            [this](uint16_t p, uint8_t v) {
                if (p == 0x3DE)
                    ext.index = v;
                else if (ext.index == 0x0D)
                    ext.write(0x0D, uint8_t((ext[0x0D] & 0xC0) | (v & 0x3F)));
                else
                    ext.write(ext.index, v);
            });
    }

    Banks banks() const override {
        const uint8_t b = ext[0x11];
        return {uint32_t(b >> 4) << 16, uint32_t(b & 0x0F) << 16};
    }

    void modeSet(const BiosMode&) override { ext.write(0x11, 0x00); }
};

}  // namespace

std::unique_ptr<Card> make_oak(const CardOptions& o) {
    return std::make_unique<OakCard>(o.vramOr(512));
}

}  // namespace emu
