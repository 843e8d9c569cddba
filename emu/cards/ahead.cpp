// Ahead V5000, versions A and B.
//
// GR0F is the extension enable: it keeps bits 4-7 as written and reads the
// chip's version in bits 0-3 (0: A, 1: B); the extension registers GR0Ch-
// GR0Eh answer only while it holds 20h (locked they read 00h and take no
// writes).  The window moves in 64 KB banks in the chip's extended
// 256-colour modes (in the VGA modes it is the VGA's):
//   A  bank bit 0 in Misc Output bit 5, bits 1-3 in bits 0-2 of the page
//      register at port 3D0h (which answers whatever GR0F holds)
//   B  GR0Dh: bits 0-3 the bank for writing, bits 4-7 the bank for reading
// A BIOS mode set leaves bank 0 (Misc Output bit 5 clear in the extended
// modes) and the extensions locked.
//
// BIOS modes: 60h 640x400, 61h 640x480, 62h 800x600.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class AheadCard : public VgaCard {
public:
    AheadCard(bool versionB, uint32_t vramKB) : VgaCard(vramKB), versionB_(versionB) {
        gc.define(0x0F, 0xF0);
        for (int i = 0x0C; i <= 0x0E; ++i) gc.define(uint8_t(i));
        addMode({0x60, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x61, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x62, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
    }
    std::string name() const override { return versionB_ ? "aheadb" : "aheada"; }

    uint8_t page = 0;  // version A: port 3D0h

protected:
    bool unlocked() const { return gc[0x0F] == 0x20; }
    static bool extended(Unit u, uint8_t index) { return u == Gc && index >= 0x0C && index <= 0x0E; }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (u == Gc && index == 0x0F) {
            v = uint8_t(gc[0x0F] | (versionB_ ? 0x01 : 0x00));
            return true;
        }
        if (!extended(u, index) || unlocked()) return false;
        v = 0x00;
        return true;
    }
    bool writeExtension(Unit u, uint8_t index, uint8_t) override { return extended(u, index) && !unlocked(); }

    void attachPorts(Machine& m) override {
        if (versionB_) return;
        m.mapPorts(
            0x3D0, 0x3D0, [this](uint16_t) { return page; }, [this](uint16_t, uint8_t v) { page = v; });
    }

    Banks banks() const override {
        if (!extMode_) return {};
        if (versionB_) {
            const uint8_t d = gc[0x0D];
            return {uint32_t(d >> 4) << 16, uint32_t(d & 0x0F) << 16};
        }
        const uint32_t bank = ((misc & 0x20) ? 1u : 0u) | (uint32_t(page & 0x07) << 1);
        return {bank << 16, bank << 16};
    }

    void modeSet(const BiosMode& mode) override {
        page = 0;
        gc.write(0x0D, 0x00);
        gc.write(0x0F, 0x00);
        if (mode.extended) misc = uint8_t(misc & ~0x20);
    }

private:
    bool versionB_;
};

}  // namespace

std::unique_ptr<Card> make_aheada(const CardOptions& o) {
    return std::make_unique<AheadCard>(false, o.vramOr(512));
}

std::unique_ptr<Card> make_aheadb(const CardOptions& o) {
    return std::make_unique<AheadCard>(true, o.vramOr(512));
}

}  // namespace emu
