// Acumos AVGA: extension registers behind the key in SR06.
//
// Writing 12h to SR06 opens the extensions, any other value closes them;
// SR06 reads 12h while they are open, 0Fh while closed.  Closed, the
// extension registers (SR07h-SR1Fh, GR09h-GR0Bh) keep what they hold and
// take no writes.  SR09h and SR0Ah are scratch registers; the BIOS leaves the video
// memory size in SR0Ah bits 0-1 at power-on (0: 256 KB, 1: 512 KB, 2: 1 MB,
// 3: 2 MB).  GR09h is the bank: the window at A000h starts GR09h x 4 KB into
// video memory, for reading and writing, in every mode.  A BIOS mode set
// leaves GR09h at 0.
//
// The BIOS has no 256-colour mode beyond the VGA's.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class AcumosCard : public VgaCard {
public:
    explicit AcumosCard(uint32_t vramKB) : VgaCard(vramKB) {
        for (int i = 0x07; i <= 0x1F; ++i) seq.define(uint8_t(i));
        seq.define(0x0A, 0xFF, uint8_t(vramKB >= 2048 ? 3 : vramKB >= 1024 ? 2 : vramKB >= 512 ? 1 : 0));
        for (int i = 0x09; i <= 0x0B; ++i) gc.define(uint8_t(i));
    }
    std::string name() const override { return "acumos"; }

    bool open = false;  // the extensions

protected:
    static bool extended(Unit u, uint8_t index) {
        return (u == Seq && index >= 0x07 && index <= 0x1F) || (u == Gc && index >= 0x09 && index <= 0x0B);
    }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (u == Seq && index == 0x06) {
            v = open ? 0x12 : 0x0F;
            return true;
        }
        return false;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t v) override {
        if (u == Seq && index == 0x06) {
            open = v == 0x12;
            return true;
        }
        return extended(u, index) && !open;
    }

    Banks banks() const override {
        const uint32_t base = uint32_t(gc[0x09]) * 4096;
        return {base, base};
    }

    void modeSet(const BiosMode&) override { gc.write(0x09, 0x00); }
};

}  // namespace

std::unique_ptr<Card> make_acumos(const CardOptions& o) {
    return std::make_unique<AcumosCard>(o.vramOr(512));
}

}  // namespace emu
