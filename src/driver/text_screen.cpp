// Saving the text mode found at start-up and setting it again, 43- and
// 50-line screens included, through the video BIOS and its data area.
#include "driver/driver.h"
#include "platform/platform.h"

uint16_t savedTextMode = 3;

void resetTextScreen() { savedTextMode = 3; }

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kEquipment = 0x0010;  // bits 4-5: initial video mode
constexpr uint16_t kControl = 0x0087;    // bit 0: cursor emulation
constexpr uint16_t kManyRows = 0x0100;

void videoBios(Regs& r) { softInt(0x10, r); }

}  // namespace

uint16_t textRows() {
    Regs r{};
    r.ax = 0x1130;
    r.bx = 0x0000;
    r.dx = 0x0000;
    videoBios(r);
    uint8_t lastRow = lo(r.dx);
    if (lastRow == 0) lastRow = 24;  // no answer: a 25-row screen
    return uint16_t(lastRow + 1);
}

void saveTextMode() {
    Regs r{};
    r.ax = 0x0F00;
    videoBios(r);
    uint16_t mode = lo(r.ax);
    if (textRows() > 25) mode |= kManyRows;
    savedTextMode = mode;
}

void setTextMode(uint16_t value) {
    uint8_t mode = uint8_t(value);
    FarPtr equipment = makeFar(kBiosData, kEquipment);
    FarPtr control = makeFar(kBiosData, kControl);

    uint8_t e = uint8_t(peekB(equipment) & ~0x30);
    e = uint8_t(e | (mode == 7 ? 0x30 : 0x20));
    pokeB(equipment, e);
    pokeB(control, uint8_t(peekB(control) & ~0x01));

    Regs r{};
    r.ax = mode;  // AH = 00h: set video mode
    videoBios(r);

    if (value & kManyRows) {
        Regs f{};
        f.ax = 0x1112;  // ROM 8x8 font into character block 0
        f.bx = 0x0000;
        videoBios(f);
        if (textRows() > 25) {
            pokeB(control, uint8_t(peekB(control) | 0x01));
            Regs c{};
            c.ax = 0x0100;
            c.cx = 0x0607;
            videoBios(c);
            Regs p{};
            p.ax = 0x1200;
            p.bx = 0x0020;
            videoBios(p);
        }
    }
}

void restoreTextMode() { setTextMode(savedTextMode); }
