// Video7 V7VGA: extension registers SR80h-SRFFh behind the key in SR06.
//
// Writing EAh to SR06 opens the extensions, any other value closes them;
// SR06 reads 01h while they are open and 00h while closed.  Closed, the
// extension registers read 00h and take no writes.
//
// In the chip's extended 256-colour modes the window moves in 64 KB banks
// of four bits: bit 0 from SRF9h bit 0, bit 1 from Misc Output bit 5, bits
// 2-3 from SRF6h (bits 2-3 for writing, bits 0-1 for reading).  In the
// standard VGA modes the window is the VGA's.  A BIOS mode set leaves bank
// 0 (Misc Output bit 5 clear in the extended modes) and the extensions
// closed.
//
// The BIOS:
//   INT 10h AX=6F00h           BX := 5637h ("V7")
//   INT 10h AX=6F07h           AH := video memory in 256 KB units, bit 7
//                              set (video RAM)
//   INT 10h AX=6F05h, BL=mode  sets an extended mode: 66h 640x400, 67h
//                              640x480, 69h 800x600, 6Ah 1024x768
#include <memory>

#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class Video7Card : public VgaCard {
public:
    explicit Video7Card(uint32_t vramKB) : VgaCard(vramKB) {
        for (int i = 0x80; i <= 0xFF; ++i) seq.define(uint8_t(i));
        seq.define(0xF9, 0x01);
        addMode({0x66, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x67, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x69, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
        addMode({0x6A, BiosMode::Packed8, 1024, 768, 1024, 48, 16, 0, true});
    }
    std::string name() const override { return "video7"; }

protected:
    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (u != Seq) return false;
        if (index == 0x06) {
            v = open_ ? 0x01 : 0x00;
            return true;
        }
        if (index < 0x80 || open_) return false;
        v = 0x00;
        return true;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t v) override {
        if (u != Seq) return false;
        if (index == 0x06) {
            open_ = v == 0xEA;
            return true;
        }
        return index >= 0x80 && !open_;
    }

    Banks banks() const override {
        if (!extMode_) return {};
        const uint32_t low = (seq[0xF9] & 0x01) | ((misc & 0x20) ? 0x02 : 0x00);
        const uint8_t f6 = seq[0xF6];
        return {(low | (uint32_t(f6 & 0x03) << 2)) << 16, (low | (f6 & 0x0C)) << 16};
    }

    void modeSet(const BiosMode& mode) override {
        seq.write(0xF9, 0x00);
        seq.write(0xF6, uint8_t(seq[0xF6] & 0xF0));
        if (mode.extended) misc = uint8_t(misc & ~0x20);
        open_ = false;
    }

    bool biosExtension(Regs& r) override {
        switch (r.ax) {
            case 0x6F00:
                r.bx = 0x5637;
                return true;
            case 0x6F07:
                r.ax = makeWord(uint8_t(0x80 | ((vramBytes() / (256 * 1024)) & 0x7F)), lo(r.ax));
                return true;
            case 0x6F05: {
                const BiosMode* mode = findMode(uint16_t(lo(r.bx) & 0x7F));
                if (mode && mode->extended) setMode(mode->number, lo(r.bx) & 0x80);
                return true;
            }
            default:
                return false;
        }
    }

private:
    bool open_ = false;
};

}  // namespace

std::unique_ptr<Card> make_video7(const CardOptions& o) {
    return std::make_unique<Video7Card>(o.vramOr(512));
}

}  // namespace emu
