// Tseng Labs ET3000 and ET4000.
//
// Both chips select their 64 KB segments in one port, 3CDh, with separate
// fields for the read and the write segment.  The ET4000 opens its extended
// registers only while its key stands (3BFh := 03h, then 3D8h := A0h); its
// BIOS leaves the key open after every mode set.  The ET4000 BIOS answers
// the DAC query (INT 10h AX=10F1h: BX=0 for an ordinary DAC, 1 for a HiColor
// DAC) and, with a HiColor DAC, sets the 15-bit modes (AX=10F0h).
#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

// 256-colour BIOS modes of the Tseng BIOS: number, width, height, rows, character height.
struct TsengMode {
    uint8_t number;
    uint16_t width, height;
    uint8_t rows, charHeight;
};
const TsengMode kModes256[] = {
    {0x2D, 640, 350, 25, 14}, {0x2E, 640, 480, 30, 16}, {0x2F, 640, 400, 25, 16},
    {0x30, 800, 600, 37, 16}, {0x38, 1024, 768, 48, 16},
};
// 15-bit modes the HiColor BIOS sets with AX=10F0h, BL = the 256-colour
// mode whose timing they use.
const TsengMode kModes15[] = {
    {0x2D, 640, 350, 25, 14}, {0x2E, 640, 480, 30, 16}, {0x2F, 640, 400, 25, 16}, {0x30, 800, 600, 37, 16}};
constexpr uint16_t kHiColorBase = 0x100;  // table numbers of the 15-bit modes: 100h + BL

class TsengCard : public VgaCard {
public:
    TsengCard(bool et4000, uint32_t vramKB, bool hicolorDac) : VgaCard(vramKB), et4000_(et4000) {
        for (const TsengMode& t : kModes256)
            addMode({t.number, BiosMode::Packed8, t.width, t.height, t.width, t.rows, t.charHeight, 0, true});
        if (et4000 && hicolorDac) {
            dac.hicolor = true;
            for (const TsengMode& t : kModes15)
                addMode({uint16_t(kHiColorBase + t.number), BiosMode::Direct15, t.width, t.height,
                         uint32_t(t.width) * 2, t.rows, t.charHeight, t.number, true});
        }
        if (et4000) {
            crtc.define(0x33, 0x0F);  // extended start address
            crtc.define(0x34);
            crtc.define(0x35);
            crtc.define(0x36);
            attr.define(0x16);        // miscellaneous: bits 4-5 select the HiColor pixel clocking
        } else {
            crtc.define(0x23);
            crtc.define(0x24);
            crtc.define(0x25, 0x9F);  // overflow high
        }
        seq.define(0x06);
        seq.define(0x07, 0xFF, 0x88);
    }
    std::string name() const override { return et4000_ ? "tseng4000" : "tseng3000"; }

    uint8_t segment = 0;  // 3CDh

protected:
    void attachPorts(Machine& m) override {
        m.mapPorts(0x3CD, 0x3CD, [this](uint16_t) { return segment; },
                   [this](uint16_t, uint8_t v) { segment = v; });
        if (!et4000_) return;
        // The key: 3BFh (Hercules compatibility) and the display mode
        // control port of the current address, 3D8h or 3B8h.
        m.mapPorts(0x3BF, 0x3BF, [](uint16_t) { return uint8_t(0xFF); },
                   [this](uint16_t, uint8_t v) { key3bf_ = v; });
        auto modeControl = [this](uint16_t port, uint8_t v) {
            if ((port == 0x3D8) == bool(misc & 0x01)) key3d8_ = v;
        };
        m.mapPorts(0x3D8, 0x3D8, [](uint16_t) { return uint8_t(0xFF); }, modeControl);
        m.mapPorts(0x3B8, 0x3B8, [](uint16_t) { return uint8_t(0xFF); }, modeControl);
    }

    Banks banks() const override {
        if (et4000_) return {uint32_t(segment >> 4) << 16, uint32_t(segment & 0x0F) << 16};
        return {uint32_t((segment >> 3) & 7) << 16, uint32_t(segment & 7) << 16};
    }

    bool keyOpen() const { return key3bf_ == 0x03 && key3d8_ == 0xA0; }

    // The ET4000's extended registers answer only with the key open.
    bool gated(Unit u, uint8_t index) const {
        if (!et4000_) return false;
        if (u == Crtc) return index >= 0x30 && index <= 0x3F;
        if (u == Seq) return index == 0x06 || index == 0x07;
        if (u == Attr) return index == 0x16;
        return false;
    }

    bool readExtension(Unit u, uint8_t index, uint8_t& v) override {
        if (gated(u, index) && !keyOpen()) {
            v = u == Attr ? 0x00 : 0xFF;
            return true;
        }
        if (et4000_ && u == Crtc && index == 0x37) {
            // Memory configuration: bit 3 set, bits 0-1 the size.
            uint32_t kb = vramBytes() / 1024;
            v = uint8_t(0x08 | (kb >= 1024 ? 3 : kb >= 512 ? 2 : 1));
            return true;
        }
        return false;
    }

    bool writeExtension(Unit u, uint8_t index, uint8_t v) override {
        if (gated(u, index) && !keyOpen()) return true;  // lost
        return et4000_ && u == Crtc && index == 0x37;     // memory straps: fixed
    }

    void modeSet(const BiosMode& mode) override {
        segment = 0;
        if (et4000_) {
            key3bf_ = 0x03;
            key3d8_ = 0xA0;
            attr.write(0x16, mode.kind == BiosMode::Direct15 ? 0x30 : 0x00);
        }
        // The HiColor BIOS switches the DAC for its 15-bit modes.
        dac.command = mode.kind == BiosMode::Direct15 ? 0xA0 : 0x00;
    }

    BiosMode::Kind extendedKind(const BiosMode&) const override {
        return dac.hicolor && (dac.command & 0x80) ? BiosMode::Direct15 : BiosMode::Packed8;
    }

    bool biosExtension(Regs& r) override {
        if (!et4000_) return false;
        if (r.ax == 0x10F1) {  // DAC type
            r.ax = 0x0010;
            r.bx = dac.hicolor ? 0x0001 : 0x0000;
            return true;
        }
        if (r.ax == 0x10F0) {  // set a 15-bit mode, BL = its 256-colour twin
            if (dac.hicolor && setMode(uint16_t(kHiColorBase + lo(r.bx)))) r.ax = 0x0010;
            return true;
        }
        return false;
    }

private:
    bool et4000_;
    uint8_t key3bf_ = 0x03, key3d8_ = 0xA0;
};

}  // namespace

std::unique_ptr<Card> make_tseng3000(const CardOptions& o) {
    return std::make_unique<TsengCard>(false, o.vramOr(512), false);
}

std::unique_ptr<Card> make_tseng4000(const CardOptions& o) {
    return std::make_unique<TsengCard>(true, o.vramOr(1024), o.hicolorDac);
}

}  // namespace emu
