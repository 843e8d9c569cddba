// The standard video BIOS of the VGA core: its mode list, the register
// sets and palette a mode set loads, the BIOS data it keeps, and the INT 10h
// functions every adapter shares (a card's own extension answers first).
#include <algorithm>
#include <cstring>

#include "emu/bios_text.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"

namespace emu {

namespace {

// Register sets the BIOS loads (index 0 up).
const uint8_t kSeqText[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
const uint8_t kSeq256[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
const uint8_t kGcText[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
const uint8_t kGc256[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
const uint8_t kCrtcText[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                               0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
const uint8_t kCrtc256[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x00, 0x9C, 0x0E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
const uint8_t kAttrText[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                               0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
const uint8_t kAttr256[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                              0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

// The sixteen text colours (the CGA's, brown at 6).
const uint8_t kTextColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// The palette the BIOS loads at a graphics mode set: the sixteen text
// colours, sixteen greys, then 216 hues in nine groups of 24 (three
// intensities, each in three saturations) and eight blacks.  Each group
// walks the colour circle from blue through magenta, red, yellow, green and
// cyan back towards blue in steps of its five levels (its lowest to its
// highest component).
void loadDefaultPalette256(uint8_t rgb[256][3]) {
    static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    static const uint8_t kLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // high intensity
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},  // low
    };
    std::memset(rgb, 0, 256 * 3);
    std::memcpy(rgb, kTextColours, sizeof kTextColours);
    for (int i = 0; i < 16; ++i) rgb[16 + i][0] = rgb[16 + i][1] = rgb[16 + i][2] = kGreys[i];
    for (int g = 0; g < 9; ++g) {
        const uint8_t* l = kLevels[g];
        for (int h = 0; h < 24; ++h) {
            // In each sixth of the circle one component moves, rising
            // (step k) or falling (4 - k), one stays at the highest level
            // and one at the lowest: red, green, blue from these four.
            const int k = h % 4;
            const uint8_t level[4] = {l[k], l[4 - k], l[4], l[0]};  // rising, falling, highest, lowest
            static const uint8_t kSixths[6][3] = {{0, 3, 2}, {2, 3, 1}, {2, 0, 3}, {1, 2, 3}, {3, 2, 0}, {3, 1, 2}};
            uint8_t* c = rgb[32 + g * 24 + h];
            for (int j = 0; j < 3; ++j) c[j] = level[kSixths[h / 4][j]];
        }
    }
}

}  // namespace

void VgaCard::addMode(const BiosMode& mode) {
    for (BiosMode& m : modes_)
        if (m.number == mode.number) {
            m = mode;
            return;
        }
    modes_.push_back(mode);
}

void VgaCard::removeMode(uint16_t number) {
    for (size_t i = 0; i < modes_.size(); ++i)
        if (modes_[i].number == number) {
            modes_.erase(modes_.begin() + long(i));
            return;
        }
}

const BiosMode* VgaCard::findMode(uint16_t number) const {
    for (const BiosMode& m : modes_)
        if (m.number == number) return &m;
    return nullptr;
}

void VgaCard::loadRegisters(const BiosMode& mode) {
    ++mapGen_;
    const bool text = mode.kind == BiosMode::Text;
    for (int i = 0; i < 5; ++i) seq.write(uint8_t(i), (text ? kSeqText : kSeq256)[i]);
    for (int i = 0; i < 9; ++i) gc.write(uint8_t(i), (text ? kGcText : kGc256)[i]);
    crtc.write(0x11, 0x00);  // unprotect first
    for (int i = 0; i < 25; ++i) crtc.write(uint8_t(i), (text ? kCrtcText : kCrtc256)[i]);
    for (int i = 0; i < 21; ++i) attr.write(uint8_t(i), (text ? kAttrText : kAttr256)[i]);
    misc = text ? 0x67 : 0x63;
    if (mode.kind == BiosMode::Text && mode.number == 7) {
        gc.write(6, 0x0A);  // B0000h
        misc = 0x66;
    }
    if (!text && mode.height >= 480) misc = 0xE3;
    dac.mask = 0xFF;
    dac.command = 0;
    dac.maskReads = 0;
    attrFlipFlop = false;
    seq.index = gc.index = crtc.index = 0;
    attr.index = 0x20;

    if (text) {
        // Text attributes reach the DAC through the attribute palette.
        std::memset(dac.rgb, 0, sizeof dac.rgb);
        for (int i = 0; i < 16; ++i) std::memcpy(dac.rgb[kAttrText[i]], kTextColours[i], 3);
    } else {
        loadDefaultPalette256(dac.rgb);
    }
    dac.writeIndex = dac.readIndex = 0;
    dac.writeStep = dac.readStep = 0;
}

// The BIOS keeps its own records straight in RAM: a recording shows what
// the program did, not the BIOS's bookkeeping.
void VgaCard::writeBiosData(const BiosMode& mode) {
    uint8_t* bda = machine_->ram() + 0x400;
    auto put16 = [bda](uint32_t off, uint16_t v) {
        bda[off] = uint8_t(v);
        bda[off + 1] = uint8_t(v >> 8);
    };
    const bool text = mode.kind == BiosMode::Text;
    uint16_t columns = text ? mode.width : uint16_t(mode.width / 8);
    uint32_t page = text ? (uint32_t(mode.width) * mode.height * 2 + 0x7FF) & ~0x7FFu
                         : std::min<uint32_t>(uint32_t(mode.pitch) * mode.height, 0xFFFF);
    bda[0x49] = mode.bdaMode ? mode.bdaMode : uint8_t(mode.number);
    put16(0x4A, columns);
    put16(0x4C, uint16_t(page));
    put16(0x4E, 0);
    for (uint32_t a = 0x50; a < 0x60; ++a) bda[a] = 0;
    bda[0x62] = 0;
    put16(0x63, mode.number == 7 ? 0x3B4 : 0x3D4);
    bda[0x84] = uint8_t((text ? mode.height : mode.rows) - 1);
    put16(0x85, mode.charHeight);
}

bool VgaCard::setMode(uint16_t number, bool keep) {
    const BiosMode* mode = findMode(number);
    if (!mode || !fitsMemory(*mode)) return false;
    loadRegisters(*mode);
    extMode_ = mode->extended ? mode : nullptr;
    if (!keep) {
        vram.clear();
        if (mode->kind == BiosMode::Text) {
            // Blanks with the grey-on-black attribute in planes 0 and 1, as
            // far as the text BIOS would write them (32 KB of the CPU's).
            // The cleared memory takes a character cell (two CPU bytes, eight
            // bytes of the four planes) in one store.
            uint8_t* v = vram.address();
            const size_t size = vram.size();
            const uint8_t cell[8] = {0x20, 0x07, 0, 0, 0, 0, 0, 0};
            uint32_t off = 0;
            for (; off < 0x8000 && off * 4 + 8 <= size; off += 2) std::memcpy(v + off * 4, cell, 8);
            for (; off < 0x8000 && off * 4 + 1 < size; off += 2) {
                v[off * 4] = 0x20;
                v[off * 4 + 1] = 0x07;
            }
            vram.wrote(0x8000 * 4);
        }
    }
    currentMode = mode->number;
    writeBiosData(*mode);
    uint8_t& control = machine_->ram()[0x487];
    control = uint8_t(keep ? (control | 0x80) : (control & 0x7F));
    modeSet(*mode);
    if (modeChanged) modeChanged();
    return true;
}

void VgaCard::videoBios(Regs& r) {
    if (!biosExtension(r)) standardBios(r);
}

void VgaCard::standardBios(Regs& r) {
    switch (hi(r.ax)) {
        case 0x00: {
            // A mode this BIOS does not know (or that does not fit in
            // memory) changes nothing.
            const BiosMode* mode = findMode(uint16_t(lo(r.ax) & 0x7F));
            if (!mode || !setMode(mode->number, lo(r.ax) & 0x80)) return;
            // The screen is blank already: the text BIOS sets up the rest.
            if (mode->kind == BiosMode::Text) textBios(*machine_, r, !(lo(r.ax) & 0x80));
            return;
        }
        case 0x10:
            switch (lo(r.ax)) {
                case 0x10:
                    dac.rgb[lo(r.bx)][0] = uint8_t(hi(r.dx) & 0x3F);
                    dac.rgb[lo(r.bx)][1] = uint8_t(hi(r.cx) & 0x3F);
                    dac.rgb[lo(r.bx)][2] = uint8_t(lo(r.cx) & 0x3F);
                    return;
                case 0x12: {
                    uint32_t src = (uint32_t(r.es) << 4) + r.dx;
                    for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
                        for (int c = 0; c < 3; ++c)
                            dac.rgb[r.bx + i][c] = uint8_t(machine_->read8(src + i * 3 + c) & 0x3F);
                    return;
                }
                case 0x15:
                    r.dx = makeWord(dac.rgb[lo(r.bx)][0], lo(r.dx));
                    r.cx = makeWord(dac.rgb[lo(r.bx)][1], dac.rgb[lo(r.bx)][2]);
                    return;
                case 0x17: {
                    uint32_t dst = (uint32_t(r.es) << 4) + r.dx;
                    for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
                        for (int c = 0; c < 3; ++c) machine_->write8(dst + i * 3 + c, dac.rgb[r.bx + i][c]);
                    return;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
    textBios(*machine_, r);
}

}  // namespace emu
