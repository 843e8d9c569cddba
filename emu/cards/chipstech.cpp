// Chips and Technologies 82C45x: extension registers (XR) behind the pair
// 3D6h/3D7h, enabled through the setup ports.
//
// Port 46E8h: bit 4 puts the chip in setup mode, bit 3 enables the video
// subsystem; in setup mode, or with the subsystem disabled, video memory
// does not answer (reads FFh, writes are lost).  Port 103h, written in
// setup mode only, holds in bit 7 the
// enable of the extension registers.  While they are disabled 3D6h/3D7h
// read FFh and take no writes.  XR10h is the bank: the window at A000h
// starts XR10h x 16 KB into video memory, for reading and writing.  The BIOS
// enables the extensions at power-on; a mode set leaves XR10h at 0.
//
// The BIOS:
//   INT 10h AX=5F00h   AL := 5Fh, BH := video memory (0: 256 KB, 1: 512 KB,
//                      2: 1 MB)
//   BIOS modes         78h 640x400, 79h 640x480, 7Bh 800x600
#include <memory>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

class ChipsTechCard : public VgaCard {
public:
    explicit ChipsTechCard(uint32_t vramKB) : VgaCard(vramKB) {
        xr.define(0x00, 0xFF, 0x10);  // chip version
        for (int i = 0x01; i <= 0x7F; ++i) xr.define(uint8_t(i));
        addMode({0x78, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x79, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x7B, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
    }
    std::string name() const override { return "chipstech"; }

    RegisterFile xr;        // the extension registers
    uint8_t setup = 0x08;   // port 46E8h
    uint8_t option = 0x80;  // port 103h

protected:
    bool enabled() const { return option & 0x80; }
    bool memoryOn() const { return (setup & 0x18) == 0x08; }

    void attachPorts(Machine& m) override {
        m.mapPorts(
            0x46E8, 0x46E8, [this](uint16_t) { return setup; },
            [this](uint16_t, uint8_t v) {
                setup = uint8_t(v & 0x18);
                setMemoryOff(!memoryOn());
            });
        m.mapPorts(
            0x0103, 0x0103, [this](uint16_t) { return (setup & 0x10) ? option : uint8_t(0xFF); },
            [this](uint16_t, uint8_t v) {
                if (setup & 0x10) option = v;
            });
        m.mapPorts(
            0x3D6, 0x3D7,
            [this](uint16_t p) {
                if (!enabled()) return uint8_t(0xFF);
                return p == 0x3D6 ? xr.index : xr.read(xr.index);
            },
            [this](uint16_t p, uint8_t v) {
                if (!enabled()) return;
                if (p == 0x3D6)
                    xr.index = uint8_t(v & 0x7F);
                else if (xr.index != 0x00)
                    xr.write(xr.index, v);
            });
    }

    Banks banks() const override {
        const uint32_t base = uint32_t(xr[0x10]) * 16384;
        return {base, base};
    }

    void modeSet(const BiosMode&) override { xr.write(0x10, 0x00); }

    bool biosExtension(Regs& r) override {
        if (r.ax != 0x5F00) return false;
        const uint32_t kb = vramBytes() / 1024;
        r.ax = 0x5F5F;
        r.bx = makeWord(uint8_t(kb >= 1024 ? 2 : kb >= 512 ? 1 : 0), lo(r.bx));
        return true;
    }
};

}  // namespace

std::unique_ptr<Card> make_chipstech(const CardOptions& o) {
    return std::make_unique<ChipsTechCard>(o.vramOr(512));
}

}  // namespace emu
