// A test card with 1 MB of video memory whose 64 KB window at A000h shows
// the bank last written to port 3CDh (its low four bits), as the Tseng 4000
// path of selectHiColorBank programs it.  No BIOS, no ROM.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/card.h"
#include "emu/machine.h"

namespace hicolortest {

class SegmentCard : public emu::Card {
public:
    void attach(emu::Machine& m) override {
        m.mapPorts(0x3CD, 0x3CD, [this](uint16_t) { return segment; },
                   [this](uint16_t, uint8_t v) { segment = v; });
    }
    uint8_t memRead(uint32_t a) override { return vram[offset(a)]; }
    void memWrite(uint32_t a, uint8_t v) override { vram[offset(a)] = v; }
    uint8_t romRead(uint32_t) override { return 0xFF; }
    emu::Picture scanout() override { return emu::Picture{}; }
    std::string name() const override { return "segment test card"; }

    uint32_t offset(uint32_t a) const { return (uint32_t(segment & 0x0F) << 16) | ((a - 0xA0000) & 0xFFFF); }
    std::vector<uint8_t> vram = std::vector<uint8_t>(1024 * 1024, 0);
    uint8_t segment = 0;
};

}  // namespace hicolortest
