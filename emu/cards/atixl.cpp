// An ATI SuperVGA of the XL kind: the ATI BIOS with its 256-colour modes
// 61h-64h and the HiColor mode 72h (640x480, 15-bit pixels, 1280 bytes per
// line), 1 MB of video memory behind the extended registers at 1CEh/1CFh.
//
// What the player's tests find:
//   ROM C000:0031  "761295520"   the ATI signature
//   ROM C000:0010  01CEh         the port of the extended registers
//   ROM C000:0040  "31"          an ATI BIOS
//   ROM C000:0043  revision      '5': memory size in extended register B0h
//   INT 10h AH=12h BX=5506h      ES:BP := the parameter table of mode AL, for
//                                every mode this BIOS can set; BP unchanged
//                                for any other
//   INT 10h AX=0072h             sets mode 72h and returns AX = 0010h
//
// Extended registers (index to 1CEh, data at 1CFh; a 16-bit write to 1CEh
// writes both):
//   B0h  bit 3: 1 MB, bit 4: 512 KB of video memory (read only)
//   B2h  bank: bits 1-4 the 64 KB bank for writing (and for reading while
//        dual paging is off); bits 5-7 with bit 0 as its bit 3 the bank for
//        reading while dual paging is on
//   BEh  bit 3: dual paging (separate read and write banks)
//   A0h-BFh otherwise hold what is written.
// Every BIOS mode set leaves B2h 0 and dual paging off.
#include <algorithm>
#include <memory>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

constexpr uint16_t kExtPort = 0x01CE;
constexpr uint8_t kRevision = '5';
constexpr uint16_t kModeTables = 0x0400;  // ROM: one 64-byte parameter table per mode
constexpr uint16_t kHiColorMode = 0x72;

struct AtiModeDef {
    uint16_t number;
    BiosMode::Kind kind;
    uint16_t width, height;
};

const AtiModeDef kAtiModes[] = {
    {0x61, BiosMode::Packed8, 640, 400},   {0x62, BiosMode::Packed8, 640, 480},
    {0x63, BiosMode::Packed8, 800, 600},   {0x64, BiosMode::Packed8, 1024, 768},
    {0x72, BiosMode::Direct15, 640, 480},
};

class AtiXlCard : public VgaCard {
public:
    explicit AtiXlCard(uint32_t vramKB) : VgaCard(vramKB) {
        putRomWord(0x10, kExtPort);
        putRom(0x31, "761295520");
        putRom(0x40, "31");
        rom[0x43] = kRevision;

        for (int i = 0xA0; i <= 0xBF; ++i) ext.define(uint8_t(i));
        ext.define(0xB0, 0xFF, memoryBits());

        uint16_t table = kModeTables;
        for (const AtiModeDef& d : kAtiModes) {
            BiosMode m = BiosMode::linear(d.number, d.kind, d.width, d.height);
            addMode(m);
            // The parameter table: columns, rows - 1, character height,
            // page size; enough for a caller that looks.
            putRomWord(table, uint16_t(d.width / 8));
            rom[table + 2] = uint8_t(m.rows - 1);
            rom[table + 3] = 16;
            putRomWord(table + 4, uint16_t(std::min<uint32_t>(m.pitch * d.height, 0xFFFF)));
            table = uint16_t(table + 64);
        }
    }

    std::string name() const override { return "atixl"; }

    RegisterFile ext;  // the extended registers at 1CEh/1CFh

protected:
    void attachPorts(Machine& m) override {
        m.mapPorts(kExtPort, kExtPort + 1,
                   [this](uint16_t p) { return p == kExtPort ? ext.index : ext.read(ext.index); },
                   [this](uint16_t p, uint8_t v) {
                       if (p == kExtPort) {
                           ext.index = v;
                       } else if (ext.index != 0xB0) {  // the memory size cannot be changed
                           ext.write(ext.index, v);
                       }
                   });
    }

    Banks banks() const override {
        const uint8_t b2 = ext[0xB2];
        const uint32_t write = (b2 >> 1) & 0x0F;
        const uint32_t read = (ext[0xBE] & 0x08) ? (((b2 >> 5) & 0x07) | ((b2 & 0x01) << 3)) : write;
        return {read << 16, write << 16};
    }

    void modeSet(const BiosMode&) override {
        ext.write(0xB2, 0x00);
        ext.write(0xBE, uint8_t(ext[0xBE] & ~0x08));
    }

    bool biosExtension(Regs& r) override {
        // Mode parameter table: ES:BP for a mode this BIOS can set.
        if (hi(r.ax) == 0x12 && r.bx == 0x5506) {
            const uint16_t number = lo(r.ax);
            for (size_t i = 0; i < sizeof kAtiModes / sizeof kAtiModes[0]; ++i)
                if (kAtiModes[i].number == number) {
                    if (!fits(number)) return true;
                    r.es = 0xC000;
                    r.bp = uint16_t(kModeTables + 64 * i);
                    return true;
                }
            if (findMode(number)) {
                r.es = 0xC000;
                r.bp = kModeTables - 64;  // the standard modes share one table
            }
            return true;
        }
        // Set mode: the extended modes only when they fit in memory; the
        // HiColor mode answers with 0010h.
        if (hi(r.ax) == 0x00) {
            const uint16_t number = uint16_t(lo(r.ax) & 0x7F);
            const BiosMode* mode = findMode(number);
            if (!mode || !mode->extended) return false;
            if (!fits(number)) return true;  // unknown here: nothing changes
            setMode(number, lo(r.ax) & 0x80);
            if (number == kHiColorMode) r.ax = 0x0010;
            return true;
        }
        return false;
    }

private:
    bool fits(uint16_t number) const {
        const BiosMode* m = findMode(number);
        return m && uint64_t(m->pitch) * m->height <= vram.size();
    }
    uint8_t memoryBits() const {
        if (vram.size() >= 1024 * 1024) return 0x08;
        if (vram.size() >= 512 * 1024) return 0x10;
        return 0x00;
    }
};

}  // namespace

std::unique_ptr<Card> make_atixl(const CardOptions& o) {
    return std::make_unique<AtiXlCard>(o.vramOr(1024));
}

}  // namespace emu
