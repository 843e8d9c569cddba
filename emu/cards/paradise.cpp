// Paradise (Western Digital PVGA1A / WD90C00).
//
// Its extended registers sit in the graphics controller: GR09 (PR0A) is the
// bank, counted in 4 KB units, GR0A (PR0B) the second bank, GR0B (PR1) the
// memory size in bits 6-7, GR0C-GR0E further control.  They answer only
// while GR0F (PR5) holds 05h in its low three bits; locked they read 00h
// and take no writes.  The BIOS locks them again after a mode set.
#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class ParadiseCard : public VgaCard {
public:
    explicit ParadiseCard(uint32_t vramKB) : VgaCard(vramKB) {
        uint32_t kb = vramKB;
        gc.define(0x09, 0x7F);                                                   // PR0A: bank A
        gc.define(0x0A, 0x7F);                                                   // PR0B: bank B
        gc.define(0x0B, 0xFF, uint8_t(kb >= 1024 ? 0xC0 : kb >= 512 ? 0x80 : 0x00));  // PR1: memory size
        gc.define(0x0C);                                                         // PR2
        gc.define(0x0D);                                                         // PR3
        gc.define(0x0E);                                                         // PR4
        gc.define(0x0F, 0x07);                                                   // PR5: lock
        addMode({0x5E, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x5F, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
    }
    std::string name() const override { return "paradise"; }

protected:
    bool unlocked() const { return (gc[0x0F] & 0x07) == 0x05; }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (u != Gc || index < 0x09 || index > 0x0E || unlocked()) return false;
        v = 0x00;
        return true;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t v) override {
        if (u != Gc || index < 0x09 || index > 0x0E) return false;
        if (!unlocked()) return true;  // lost
        if (index == 0x0B) {           // the memory size bits are straps
            gc.write(0x0B, uint8_t((gc[0x0B] & 0xC0) | (v & 0x3F)));
            return true;
        }
        return false;
    }

    Banks banks() const override {
        uint32_t base = uint32_t(gc[0x09]) * 4096;
        return {base, base};
    }

    void modeSet(const BiosMode&) override {
        gc.write(0x09, 0x00);
        gc.write(0x0A, 0x00);
        gc.write(0x0F, 0x00);
    }
};

}  // namespace

std::unique_ptr<Card> make_paradise(const CardOptions& o) {
    return std::make_unique<ParadiseCard>(o.vramOr(512));
}

}  // namespace emu
