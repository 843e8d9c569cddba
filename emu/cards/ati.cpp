// ATI VGA Wonder: the ATI BIOS with the 256-colour modes 61h-64h and the
// extended registers behind the index/data pair 1CEh/1CFh.
//
// The board carries one of two chips, by its memory:
//   up to 512 KB  an 18800: ROM revision '2'; extended register BBh bit 5
//                 is set on a 512 KB board
//   1 MB or more  a 28800: ROM revision '4'; extended register B0h bit 3
//                 is set for 1 MB (bit 4, the 512 KB bit, stays clear)
//
// ROM bytes a program reads:
//   C000:0010  01CEh        the port of the extended registers
//   C000:0031  "761295520"  the ATI signature
//   C000:0040  "31"         an ATI BIOS
//   C000:0043  revision     the chip's generation digit
//
// Extended register B2h holds the 64 KB bank in bits 1-4, for reading and
// writing; the other registers A0h-BFh hold what is written, except the
// memory size bits, which are straps.  A BIOS mode set leaves B2h at 0.
// There is no HiColor mode on this board.
#include <memory>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

constexpr uint16_t kExtPort = 0x01CE;

class AtiCard : public VgaCard {
public:
    explicit AtiCard(uint32_t vramKB) : VgaCard(vramKB), chip28800_(vramKB >= 1024) {
        putRomWord(0x10, kExtPort);
        putRom(0x31, "761295520");
        putRom(0x40, "31");
        rom[0x43] = chip28800_ ? '4' : '2';

        for (int i = 0xA0; i <= 0xBF; ++i) ext.define(uint8_t(i));
        ext.define(0xB0, 0xFF, chip28800_ ? 0x08 : 0x00);
        ext.define(0xBB, 0xFF, !chip28800_ && vramKB >= 512 ? 0x20 : 0x00);

        addMode({0x61, BiosMode::Packed8, 640, 400, 640, 25, 16, 0, true});
        addMode({0x62, BiosMode::Packed8, 640, 480, 640, 30, 16, 0, true});
        addMode({0x63, BiosMode::Packed8, 800, 600, 800, 37, 16, 0, true});
        addMode({0x64, BiosMode::Packed8, 1024, 768, 1024, 48, 16, 0, true});
    }

    std::string name() const override { return "ati"; }

    RegisterFile ext;  // the extended registers at 1CEh/1CFh

protected:
    void attachPorts(Machine& m) override {
        m.mapPorts(
            kExtPort, kExtPort + 1,
            [this](uint16_t p) { return p == kExtPort ? ext.index : ext.read(ext.index); },
            [this](uint16_t p, uint8_t v) {
                if (p == kExtPort) {
                    ext.index = v;
                } else if (ext.index == 0xB0) {
                    ext.write(0xB0, uint8_t((ext[0xB0] & 0x18) | (v & ~0x18)));
                } else if (ext.index == 0xBB) {
                    ext.write(0xBB, uint8_t((ext[0xBB] & 0x20) | (v & ~0x20)));
                } else {
                    ext.write(ext.index, v);
                }
            });
    }

    Banks banks() const override {
        const uint32_t bank = (ext[0xB2] >> 1) & 0x0F;
        return {bank << 16, bank << 16};
    }

    void modeSet(const BiosMode&) override { ext.write(0xB2, 0x00); }

private:
    bool chip28800_;
};

}  // namespace

std::unique_ptr<Card> make_ati(const CardOptions& o) {
    return std::make_unique<AtiCard>(o.vramOr(512));
}

}  // namespace emu
