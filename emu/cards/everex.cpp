// Everex: the Everex video BIOS on one of two chips, by the board's memory.
//
//   256 KB        Everex's own chip.  Its 64 KB bank is two bits: bit 0 in
//                 SR08 bit 7, bit 1 in Misc Output bit 5 inverted (bit 5
//                 set: bank bit 1 clear).  No other extension registers.
//   512 KB, more  a Trident chip (an 8800 with 512 KB, an 8900 from 1 MB),
//                 banked as a Trident (trident_seq.h).  The 8900 reports
//                 its memory in CR1F bits 0-1.
//
// The Everex BIOS:
//   INT 10h AX=7000h           AL := 70h, CH bits 6-7 := memory (0: 256 KB,
//                              1: 512 KB, 2: 1 MB, 3: 2 MB)
//   INT 10h AX=0070h, BL=mode  sets one of its extended modes:
//                              14h 640x400, 30h 640x480, 31h 800x600
#include <memory>

#include "emu/cards/registry.h"
#include "emu/cards/trident_seq.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class EverexCard : public VgaCard {
public:
    enum Chip { Own, Trident8800, Trident8900 };

    explicit EverexCard(uint32_t vramKB)
        : VgaCard(vramKB),
          chip_(vramKB >= 1024  ? Trident8900
                : vramKB >= 512 ? Trident8800
                                : Own) {
        if (chip_ == Own) seq.define(0x08);
        if (chip_ == Trident8900) crtc.define(0x1F, 0xFF, 0x02);  // 1 MB
        addMode({0x14, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x30, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x31, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
    }

    std::string name() const override { return "everex"; }

protected:
    bool trident() const { return chip_ != Own; }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        return trident() && u == Seq && seq_.read(index, chip_ == Trident8900 ? 0x03 : 0x02, v);
    }

    bool writeExtension(Unit u, uint8_t index, uint8_t v) override {
        return trident() && u == Seq && seq_.write(index, v);
    }

    Banks banks() const override {
        uint32_t bank = trident() ? seq_.page : uint32_t((seq[0x08] >> 7) | ((misc & 0x20) ? 0 : 2));
        return {bank << 16, bank << 16};
    }

    void modeSet(const BiosMode&) override {
        seq_.modeSet();
        if (chip_ == Own) seq.write(0x08, uint8_t(seq[0x08] & 0x7F));
    }

    bool biosExtension(Regs& r) override {
        if (r.ax == 0x7000) {
            const uint32_t kb = vramBytes() / 1024;
            const uint8_t memory = kb >= 2048 ? 3 : kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
            r.ax = 0x7070;
            r.cx = makeWord(uint8_t((hi(r.cx) & 0x3F) | (memory << 6)), lo(r.cx));
            return true;
        }
        if (r.ax == 0x0070) {
            const BiosMode* mode = findMode(uint16_t(lo(r.bx) & 0x7F));
            if (mode && mode->extended) setMode(mode->number, lo(r.bx) & 0x80);
            return true;
        }
        return false;
    }

private:
    Chip chip_;
    TridentSequencer seq_;  // on the Trident chips
};

}  // namespace

std::unique_ptr<Card> make_everex(const CardOptions& o) {
    return std::make_unique<EverexCard>(o.vramOr(512));
}

}  // namespace emu
