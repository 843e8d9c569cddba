// Trident TVGA 8800 and 8900.
//
// SR0B, SR0D and SR0E: see trident_seq.h.
// The 8900 reports its memory in CR1F bits 0-1.
#include "emu/cards/registry.h"
#include "emu/cards/trident_seq.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class TridentCard : public VgaCard {
public:
    TridentCard(bool is8900, uint32_t vramKB) : VgaCard(vramKB), is8900_(is8900) {
        if (is8900) {
            uint32_t kb = vramKB;
            // The size code steps at 512 and 1024 KB: 256 KB gives 00h, 512 KB 01h, and 1024 KB or
            // more 02h.
            crtc.define(0x1F, 0xFF, uint8_t(kb >= 1024 ? 0x02 : kb >= 512 ? 0x01 : 0x00));
        }
        addMode({0x5C, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x5D, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x5E, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
        if (is8900) addMode({0x62, BiosMode::Packed8, 1024, 768, 1024, 48, 16, 0, true});
    }
    std::string name() const override { return is8900_ ? "trident8900" : "trident"; }

protected:
    uint8_t version() const { return is8900_ ? 0x03 : 0x02; }

    // The unit test must come first: seq_.read switches to new mode on index 0Bh, so index 0Bh of
    // another unit must not reach it.
    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        return u == Seq && seq_.read(index, version(), v);
    }

    bool writeExtension(Unit u, uint8_t index, uint8_t v) override { return u == Seq && seq_.write(index, v); }

    // One page serves reads and writes. In new mode, writing 01h to SR0E stores page 03h, so the
    // base is 30000h.
    Banks banks() const override {
        uint32_t base = uint32_t(seq_.page) << 16;
        return {base, base};
    }

    // After this a program must read SR0B again before SR0E selects banks.
    void modeSet(const BiosMode&) override { seq_.modeSet(); }

private:
    bool is8900_;
    TridentSequencer seq_;
};

}  // namespace

std::unique_ptr<Card> make_trident(const CardOptions& o) {
    return std::make_unique<TridentCard>(false, o.vramOr(512));
}

// Without a requested size this gets 1024 KB, enough for mode 62h, which takes 768 KB.
std::unique_ptr<Card> make_trident8900(const CardOptions& o) {
    return std::make_unique<TridentCard>(true, o.vramOr(1024));
}

}  // namespace emu
