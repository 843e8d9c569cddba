// Bank registers programmed by hand move the window where each chip puts
// it; each card's BIOS modes have their real geometry, leave the rows and
// character height of the BIOS data area as the chip's BIOS does, clear
// video memory, and scan out as drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "card_rig.h"
#include "emu/cards/vesa.h"

namespace {

using cardtest::Rig;

// port is the index port of a register pair: 3C4h for the sequencer, 3CEh for the graphics
// controller.
void wr(uint16_t port, uint8_t index, uint8_t v) { Rig::writeIndexed(port, index, v); }

struct BankCase {
    const char* card;
    int vramKB;
    // Runs once mode 13h is set, and programs the bank under test.
    std::function<void()> select;
    // Byte offsets into video memory of the window's first byte. They are separate because the
    // Tseng chips can read from one bank and write to another.
    int64_t readBase, writeBase;  // -1: the window shows no memory there
};

TEST(Banks, RegistersPlaceTheReadAndWriteWindows) {
    // Examples: 40h | 5 << 3 | 2 is 6Ah, read segment 5 and write segment 2. Paradise bank 7Fh
    // starts at 508 KB, outside a 256 KB card. The Trident cases read SR0B first, since that read
    // switches the chip to its new mode.
    const BankCase cases[] = {
        // ET3000: 3CDh bits 0-2 write segment, 3-5 read segment.
        {"tseng3000", -1, [] { portOut(0x3CD, 0x40 | (5 << 3) | 2); }, 5 << 16, 2 << 16},
        {"tseng3000", -1, [] { portOut(0x3CD, 0x5B); }, 3 << 16, 3 << 16},
        // ET4000: bits 0-3 write segment, 4-7 read segment.
        {"tseng4000", -1, [] { portOut(0x3CD, 0x52); }, 5 << 16, 2 << 16},
        {"tseng4000", -1, [] { portOut(0x3CD, 0xFF); }, 15 << 16, 15 << 16},
        // Paradise: GR09 in 4 KB units, once GR0F unlocks it.
        {"paradise", -1, [] { wr(0x3CE, 0x0F, 0x05); wr(0x3CE, 0x09, 16); }, 64 << 10, 64 << 10},
        {"paradise", -1, [] { wr(0x3CE, 0x0F, 0x05); wr(0x3CE, 0x09, 3); }, 12 << 10, 12 << 10},
        {"paradise", -1, [] { wr(0x3CE, 0x0F, 0x00); wr(0x3CE, 0x09, 3); }, 0, 0},
        {"paradise", 256, [] { wr(0x3CE, 0x0F, 0x05); wr(0x3CE, 0x09, 0x7F); }, -1, -1},
        // Trident: new-mode SR0E with bit 1 inverted.
        {"trident", -1, [] { Rig::readIndexed(0x3C4, 0x0B); wr(0x3C4, 0x0E, 0x02); }, 0, 0},
        {"trident", -1, [] { Rig::readIndexed(0x3C4, 0x0B); wr(0x3C4, 0x0E, 0x00); }, 2 << 16, 2 << 16},
        {"trident8900", -1, [] { Rig::readIndexed(0x3C4, 0x0B); wr(0x3C4, 0x0E, 9 ^ 2); }, 9 << 16, 9 << 16},
        // VESA: window A position in granularity units.
        {"vesa", -1, [] { Rig::bios(0x4F05, 0x0000, 0, 3); }, 3 << 16, 3 << 16},
        {"vesa", -1, [] {
             // The same request as 4F05h, made by a far call straight to the window function: BX =
             // 0 sets window A and DX holds the position. 31 is the last 64 KB bank of 2 MB.
             Regs r{};
             r.bx = 0;
             r.dx = 31;
             farCall(makeFar(0xC000, emu::VesaCard::kWindowFunctionOffset), r);
         }, 31 << 16, 31 << 16},
        {"vesa", 1024, [] { Rig::bios(0x4F05, 0x0000, 0, 16); }, -1, -1},
    };
    for (const BankCase& c : cases) {
        Rig r(c.card, {false, c.vramKB});
        SCOPED_TRACE(c.card);
        // The mode set clears video memory, so it has to come before the fill and the bank
        // selection.
        Rig::bios(0x0013);
        auto& vram = r.vga->vram;
        // The high digit names the 64 KB bank and the low one the offset: bank 5 at 1234h holds
        // 54h. Banks 16 apart look alike, as the digit wraps; the write check below tells them
        // apart by address.
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t((i >> 16) * 16 + (i & 0x0F));
        c.select();
        const uint32_t off = 0x1234;
        // FFh stands for no memory. The fill can't produce it at offset 1234h, where the low digit
        // is 4.
        uint8_t expectRead = c.readBase < 0 ? 0xFF : vram[c.readBase + off];
        EXPECT_EQ(r.peek(0xA0000 + off), expectRead);
        emu::VideoMemory before = vram;
        // EEh differs from every fill value at this offset, so the write must show as a change.
        r.poke(0xA0000 + off, 0xEE);
        if (c.writeBase < 0) {
            EXPECT_EQ(vram, before);  // lost, nothing outside memory touched
        } else {
            EXPECT_EQ(vram[c.writeBase + off], 0xEE);
            before[c.writeBase + off] = 0xEE;
            EXPECT_EQ(vram, before);  // nowhere else
        }
    }
}

TEST(Banks, VesaGranularityCountsThePosition) {
    for (uint16_t g : {64, 16, 4}) {
        Rig r(std::make_unique<emu::VesaCard>(2048, g));
        Rig::bios(0x4F02, 0x101);
        // The same place, 192 KB, is position 3, 12 or 48 for a granularity of 64, 16 or 4 KB.
        Regs set = Rig::bios(0x4F05, 0x0000, 0, uint16_t(3 * 64 / g));
        EXPECT_EQ(set.ax, 0x004F);
        r.poke(0xA0000, 0x99);
        EXPECT_EQ(r.vga->vram[3 << 16], 0x99) << g;
        // BH = 1 asks for the position instead of setting it, and DX returns it in the same units.
        Regs get = Rig::bios(0x4F05, 0x0100);
        EXPECT_EQ(get.dx, 3 * 64 / g);
        EXPECT_EQ(Rig::bios(0x4F05, 0x0001, 0, 1).ax, 0x014F);  // no window B
    }
}

struct ModeCase {
    const char* card;
    int vramKB;
    uint16_t mode;  // 100h and up: VESA 4F02h, else AH=00h
    uint16_t width, height;
    // In bytes, so for 15-bit modes it is twice the width.
    uint32_t pitch;
    // Whole text rows only: 600 lines of 16-line characters give 37, not 37.5.
    uint8_t rows, charHeight;
    bool hicolor;  // 15-bit pixels
};

// A mode set through the card's BIOS as the player asks for it.
void setMode(uint16_t mode) {
    // Numbers from 100h don't fit in AL and need the VESA call.
    if (mode >= 0x100)
        Rig::bios(0x4F02, mode);
    else
        Rig::bios(mode);
}

const ModeCase kModes[] = {
    {"vga", -1, 0x13, 320, 200, 320, 25, 8, false},
    {"tseng3000", -1, 0x2D, 640, 350, 640, 25, 14, false},
    {"tseng3000", -1, 0x2E, 640, 480, 640, 30, 16, false},
    {"tseng3000", -1, 0x30, 800, 600, 800, 37, 16, false},
    {"tseng4000", -1, 0x2F, 640, 400, 640, 25, 16, false},
    {"tseng4000", -1, 0x38, 1024, 768, 1024, 48, 16, false},
    {"paradise", -1, 0x5E, 640, 400, 640, 25, 16, false},
    {"paradise", -1, 0x5F, 640, 480, 640, 30, 16, false},
    {"trident", -1, 0x5C, 640, 400, 640, 25, 16, false},
    {"trident", -1, 0x5D, 640, 480, 640, 30, 16, false},
    {"trident", -1, 0x5E, 800, 600, 800, 37, 16, false},
    {"trident8900", -1, 0x62, 1024, 768, 1024, 48, 16, false},
    {"vesa", -1, 0x100, 640, 400, 640, 25, 16, false},
    {"vesa", -1, 0x101, 640, 480, 640, 30, 16, false},
    {"vesa", -1, 0x103, 800, 600, 800, 37, 16, false},
    {"vesa", -1, 0x105, 1024, 768, 1024, 48, 16, false},
    {"vesa", -1, 0x107, 1280, 1024, 1280, 64, 16, false},
    {"vesa", -1, 0x110, 640, 480, 1280, 30, 16, true},
    {"vesa", -1, 0x113, 800, 600, 1600, 37, 16, true},
    {"vesa", -1, 0x116, 1024, 768, 2048, 48, 16, true},
    {"vesa", 4096, 0x119, 1280, 1024, 2560, 64, 16, true},
};

TEST(Modes, GeometryBiosDataAndClearedMemory) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(::testing::Message() << c.card << " mode " << std::hex << c.mode);
        Rig r(c.card, {false, c.vramKB});
        auto& vram = r.vga->vram;
        // Filled first, so that zeros afterwards prove the mode set cleared all of the memory.
        std::fill(vram.begin(), vram.end(), 0x77);
        setMode(c.mode);
        EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; }));
        // The byte at 484h holds the number of rows minus one.
        EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
        EXPECT_EQ(r.m.read8(0x485), c.charHeight);
        // The mode byte at 449h can't hold a VESA number, so only the others are compared.
        if (c.mode < 0x100) EXPECT_EQ(r.m.read8(0x449), c.mode);

        // Colour 5 at (1, 1) and at the last pixel shows where the pitch says.
        portOut(0x3C8, 5);
        for (uint8_t v : {63, 32, 0}) portOut(0x3C9, v);
        auto put = [&](uint32_t x, uint32_t y) {
            if (c.hicolor) {
                vram[y * c.pitch + x * 2] = 0x1F;  // blue 31
                vram[y * c.pitch + x * 2 + 1] = 0x00;
            } else {
                vram[y * c.pitch + x] = 5;
            }
        };
        put(1, 1);
        // The last pixel lies beyond the first 64 KB in all modes but 13h, so the scanout has to
        // read across banks.
        put(c.width - 1u, c.height - 1u);
        emu::Picture p = r.vga->scanout();
        ASSERT_TRUE(p.graphics);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        const uint32_t colour = c.hicolor ? 0x0000FFu : 0xFF8200u;
        EXPECT_EQ(p.rgb[p.width + 1], colour);
        // The neighbour must stay black; a pixel drawn at double width would colour it.
        EXPECT_EQ(p.rgb[p.width + 2], 0u);
        EXPECT_EQ(p.rgb.back(), colour);
    }
}

// Each case starts in mode 13h with a marked byte. Since a successful mode set clears memory, the
// surviving 9 shows that the refused call did nothing. Paradise 5Fh fails because 640 x 480 needs
// 307200 bytes and the card has 262144.
TEST(Modes, RefusedModesChangeNothing) {
    const struct {
        const char* card;
        int vramKB;
        uint16_t mode;
    } cases[] = {
        {"tseng3000", -1, 0x38},   // 1024x768 needs more than its 512 KB
        {"trident", -1, 0x62},     // not a mode of the 8800 BIOS
        {"vga", -1, 0x2E},         {"paradise", 256, 0x5F},
        {"vesa", -1, 0x119},       // 2.5 MB in 2 MB
        {"vesa", -1, 0x102},       // not offered
    };
    for (const auto& c : cases) {
        Rig r(c.card, {false, c.vramKB});
        SCOPED_TRACE(c.card);
        Rig::bios(0x0013);
        r.vga->vram[5] = 9;
        Regs out = c.mode >= 0x100 ? Rig::bios(0x4F02, c.mode) : Rig::bios(c.mode);
        // Only the VESA call reports the refusal in AX. For the other cards it shows only in the
        // unchanged state.
        if (c.mode >= 0x100) EXPECT_EQ(out.ax, 0x014F);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
        EXPECT_EQ(r.vga->vram[5], 9);
        EXPECT_EQ(r.vga->scanout().width, 320);
    }
}

TEST(Modes, Linear640x480ThroughBanksShowsThePattern) {
    // Paradise 5Fh: pixel (100, 200) is byte 128100, in 4 KB bank 31.
    Rig r("paradise", {});
    Rig::bios(0x5F);
    portOut(0x3C8, 9);
    for (uint8_t v : {0, 0, 63}) portOut(0x3C9, v);
    // GR0F must be unlocked before GR09 is written, or the bank would stay at 0.
    wr(0x3CE, 0x0F, 0x05);
    wr(0x3CE, 0x09, 31);
    r.poke(0xA0000 + (128100 - 31 * 4096), 9);
    // Without going back to bank 0 the pixel meant for offset 639 would land at 126976 + 639.
    wr(0x3CE, 0x09, 0);
    r.poke(0xA0000 + 639, 9);
    emu::Picture p = r.vga->scanout();
    EXPECT_EQ(p.rgb[200 * 640 + 100], 0x0000FFu);
    EXPECT_EQ(p.rgb[639], 0x0000FFu);
    // Exactly two pixels: neither write may show up anywhere else.
    EXPECT_EQ(std::count(p.rgb.begin(), p.rgb.end(), 0x0000FFu), 2);
}

TEST(Modes, VesaModeInformation) {
    Rig r(std::make_unique<emu::VesaCard>(2048, 4));
    const struct {
        uint16_t mode, width, height, pitch;
        uint8_t bpp, model;
        bool supported;
    } cases[] = {
        {0x100, 640, 400, 640, 8, 4, true},      {0x101, 640, 480, 640, 8, 4, true},
        {0x103, 800, 600, 800, 8, 4, true},      {0x105, 1024, 768, 1024, 8, 4, true},
        {0x107, 1280, 1024, 1280, 8, 4, true},   {0x110, 640, 480, 1280, 15, 6, true},
        {0x113, 800, 600, 1600, 15, 6, true},    {0x116, 1024, 768, 2048, 15, 6, true},
        {0x119, 1280, 1024, 2560, 15, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode);
        ASSERT_EQ(Rig::biosBuffer(0x4F01, 0, c.mode).ax, 0x004F);
        // For 119h the call itself succeeds, but bit 0 is clear because its 2.5 MB don't fit in
        // this card's 2 MB.
        EXPECT_EQ(r.buf16(0x00) & 1, c.supported ? 1 : 0);
        EXPECT_EQ(r.buf16(0x00) & 0x18, 0x18);  // colour graphics
        // The low three bits of the window A attributes: it exists and can be read and written.
        EXPECT_EQ(r.buf8(0x02) & 0x07, 0x07);
        EXPECT_EQ(r.buf16(0x04), 4);
        EXPECT_EQ(r.buf16(0x06), 64);
        EXPECT_EQ(r.buf16(0x08), 0xA000);
        EXPECT_EQ(r.buf16(0x10), c.pitch);
        EXPECT_EQ(r.buf16(0x12), c.width);
        EXPECT_EQ(r.buf16(0x14), c.height);
        EXPECT_EQ(r.buf8(0x19), c.bpp);
        // Memory model 4 is packed pixels, 6 is direct colour.
        EXPECT_EQ(r.buf8(0x1B), c.model);
    }
    EXPECT_EQ(Rig::biosBuffer(0x4F01, 0, 0x102).ax, 0x014F);

    // A pitch other than the width: reported, and used by the scanout.
    auto* vesa = static_cast<emu::VesaCard*>(r.vga);
    vesa->setPitch(0x110, 2048);
    ASSERT_EQ(Rig::biosBuffer(0x4F01, 0, 0x110).ax, 0x004F);
    EXPECT_EQ(r.buf16(0x10), 2048);
    ASSERT_EQ(Rig::bios(0x4F02, 0x110).ax, 0x004F);
    EXPECT_EQ(Rig::bios(0x4F03).bx, 0x110);
    // Pixel (3, 2) is at 2 * 2048 + 6; green 31 there.
    Rig::bios(0x4F05, 0, 0, 1);  // 4 KB into memory
    // The pixel is at byte 4102, which is offset 6 once the window starts at 4096. Its word 03E0h,
    // low byte first, has the five green bits set.
    r.poke(0xA0000 + 2 * 2048 + 6 - 4096, 0xE0);
    r.poke(0xA0000 + 2 * 2048 + 7 - 4096, 0x03);
    emu::Picture p = r.vga->scanout();
    EXPECT_EQ(p.rgb[2 * 640 + 3], 0x00FF00u);
}

TEST(Modes, VesaInformationBlock) {
    Rig r("vesa", {});
    // The fill shows which bytes the call writes and which it leaves alone.
    for (uint32_t i = 0; i < 512; ++i) r.poke(Rig::kBuffer + i, 0xCC);
    ASSERT_EQ(Rig::biosBuffer(0x4F00).ax, 0x004F);
    EXPECT_EQ(r.buf8(0), 'V');
    EXPECT_EQ(r.buf8(3), 'A');
    EXPECT_EQ(r.buf16(0x04), 0x0200);
    // Memory is counted in units of 64 KB, so 32 means 2 MB.
    EXPECT_EQ(r.buf16(0x12), 32);
    EXPECT_EQ(r.buf8(256), 0xCC);  // a 256-byte block unless "VBE2" asks for more
    // The mode list, read through its far pointer, ends with FFFFh.
    uint32_t list = (uint32_t(r.buf16(0x10)) << 4) + r.buf16(0x0E);
    std::vector<uint16_t> modes;
    // The limit of 64 entries ends the loop even if the end mark were missing.
    for (uint32_t a = list; r.m.read16(a) != 0xFFFF && modes.size() < 64; a += 2) modes.push_back(r.m.read16(a));
    EXPECT_EQ(modes, (std::vector<uint16_t>{0x100, 0x101, 0x103, 0x105, 0x107, 0x110, 0x113, 0x116, 0x119}));
    const char vbe2[4] = {'V', 'B', 'E', '2'};
    // The signature must be written again before each such request, because the first call has put
    // its own answer in its place.
    for (uint32_t i = 0; i < 4; ++i) r.poke(Rig::kBuffer + i, uint8_t(vbe2[i]));
    ASSERT_EQ(Rig::biosBuffer(0x4F00).ax, 0x004F);
    EXPECT_EQ(r.buf8(256), 0x00);
    EXPECT_EQ(r.buf16(0x16 + 2), 0xC000);  // vendor name pointer
    // Other cards know no VESA call: the registers come back unchanged.
    Rig plain("vga", {});
    EXPECT_EQ(Rig::biosBuffer(0x4F00).ax, 0x4F00);
}

TEST(Modes, TsengHiColorBios) {
    {
        Rig r("tseng4000", {true, -1});
        Regs q = Rig::bios(0x10F1);
        EXPECT_EQ(q.ax, 0x0010);
        // BX tells the kind of DAC: 1 for the 15-bit one this Rig was given, 0 for an ordinary
        // one.
        EXPECT_EQ(q.bx, 0x0001);
        const struct {
            uint8_t bl;
            uint16_t width, height;
            uint32_t pitch;
            uint8_t rows;
        } cases[] = {{0x2D, 640, 350, 1280, 25}, {0x2E, 640, 480, 1280, 30}, {0x2F, 640, 400, 1280, 25},
                     {0x30, 800, 600, 1600, 37}};
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.bl));
            // Refilled for each mode, so the zero pixel checked at the end can only come from this
            // mode set.
            std::fill(r.vga->vram.begin(), r.vga->vram.end(), 0x55);
            EXPECT_EQ(Rig::bios(0x10F0, c.bl).ax, 0x0010);
            EXPECT_EQ(r.m.read8(0x449), c.bl);
            EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
            // Pixel (10, 100) in segment select terms: byte 100 * pitch + 20.
            uint32_t at = 100 * c.pitch + 20;
            // Multiplying by 11h puts the bank in both halves, read and write. At 800x600 the
            // pixel is byte 160020: bank 2, offset 28948, register 22h.
            portOut(0x3CD, uint8_t((at >> 16) * 0x11));
            // The word is 0421h, a 1 in each 5-bit component. Widened to 8 bits each becomes 08h.
            r.poke(0xA0000 + (at & 0xFFFF), 0x21);  // components 1, 1, 1
            r.poke(0xA0000 + (at & 0xFFFF) + 1, 0x04);
            emu::Picture p = r.vga->scanout();
            ASSERT_EQ(p.width, c.width);
            ASSERT_EQ(p.height, c.height);
            EXPECT_EQ(p.rgb[100 * c.width + 10], 0x080808u);
            EXPECT_EQ(p.rgb[0], 0u);  // cleared
        }
        // A refused call returns with AX unchanged instead of 0010h.
        EXPECT_EQ(Rig::bios(0x10F0, 0x38).ax, 0x10F0);  // no 15-bit twin of 38h
    }
    {
        Rig r("tseng4000", {});
        Regs q = Rig::bios(0x10F1);
        EXPECT_EQ(q.ax, 0x0010);
        EXPECT_EQ(q.bx, 0x0000);  // an ordinary DAC
        Rig::bios(0x0013);
        // 2Eh works with the 15-bit DAC but is refused without it, and mode 13h stays set.
        EXPECT_EQ(Rig::bios(0x10F0, 0x2E).ax, 0x10F0);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
    }
    {
        Rig r("tseng3000", {true, -1});
        // The ET3000 BIOS doesn't know this function, even when the Rig asks for the 15-bit DAC.
        EXPECT_EQ(Rig::bios(0x10F1).ax, 0x10F1);
    }
}

}  // namespace
