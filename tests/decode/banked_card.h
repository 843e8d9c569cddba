// A test adapter whose 64 KB window at A000h shows video memory from
// bank * granularityKB KB on, moved by the bank routine the tests install
// (testBank).  Every bank selection is kept in order; with logWrites set,
// every write to video memory goes into the machine's recording too (as a
// MemWrite event at its video memory offset), so tests can see it among
// the port writes.  It has no registers: port accesses are only recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/card.h"
#include "emu/machine.h"
#include "svga/video_state.h"

namespace decodetest {

class BankedCard : public emu::Card {
public:
    explicit BankedCard(uint32_t kb, uint8_t ink = 0xCC) : vram(kb * 1024, ink) {}

    // Claims the VGA ports as a card without registers, so that nothing of
    // an adapter it replaces still answers them.
    void attach(emu::Machine& m) override {
        machine = &m;
        m.mapPorts(
            0x3B0, 0x3DF, [](uint16_t) { return uint8_t(0xFF); }, [](uint16_t, uint8_t) {});
    }
    uint8_t memRead(uint32_t a) override {
        uint32_t off = window(a);
        return off < vram.size() ? vram[off] : 0xFF;
    }
    void memWrite(uint32_t a, uint8_t v) override {
        uint32_t off = window(a);
        if (off < vram.size()) vram[off] = v;
        if (logWrites && machine->recording) machine->events.push_back({emu::Event::MemWrite, 0, off, v, {}});
    }
    uint8_t romRead(uint32_t) override { return 0xFF; }
    emu::Picture scanout() override { return emu::Picture{}; }
    std::string name() const override { return "banked test card"; }

    uint32_t window(uint32_t a) const { return a >= 0xB0000 ? 0xFFFFFFFFu : base + (a - 0xA0000); }

    std::vector<uint8_t> vram;
    uint32_t base = 0;
    std::vector<uint16_t> banks;  // every bank selected, in order
    bool logWrites = false;
    emu::Machine* machine = nullptr;
};

inline BankedCard*& testCard() {
    static BankedCard* card = nullptr;
    return card;
}

inline void testBank(uint16_t n) {
    videoState.currentBank = n;
    testCard()->banks.push_back(n);
    testCard()->base = uint32_t(n) * videoState.granularityKB * 1024u;
}

}  // namespace decodetest
