// Cirrus Logic: the extension key of the early Cirrus chips.
//
// CR1Fh is the identification register: it reads the chip's key ECh mixed
// (exclusive or) with CR0C, the start address high byte, and takes no
// writes, so the key shows as itself only while CR0C is 0.  SR06 is the key
// register: writing the key opens the extensions, any other value (such as
// the key with its nibbles exchanged) closes them; SR06 reads 01h while
// they are open, 00h while closed.  The extensions start closed.
//
// The BIOS of this board has no 256-colour mode beyond the VGA's.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

constexpr uint8_t kKey = 0xEC;

class CirrusCard : public VgaCard {
public:
    explicit CirrusCard(uint32_t vramKB) : VgaCard(vramKB) {}
    std::string name() const override { return "cirrus"; }

    bool open = false;  // the extensions

protected:
    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (u == Crtc && index == 0x1F) {
            v = uint8_t(kKey ^ crtc[0x0C]);
            return true;
        }
        if (u == Seq && index == 0x06) {
            v = open ? 0x01 : 0x00;
            return true;
        }
        return false;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t v) override {
        if (u == Crtc && index == 0x1F) return true;  // read only
        if (u == Seq && index == 0x06) {
            open = v == kKey;
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Card> make_cirrus(const CardOptions& o) {
    return std::make_unique<CirrusCard>(o.vramOr(512));
}

}  // namespace emu
