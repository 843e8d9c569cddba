// The banks and BIOS modes of every emulated card.  The cards of the VGA,
// VESA, Tseng, Paradise and Trident chips first, then the other chips.
//
// Bank registers programmed by hand move the window where each chip puts
// it; each card's BIOS modes have their real geometry, leave the rows and
// character height of the BIOS data area as the chip's BIOS does, clear
// video memory, and scan out as drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card_rig.h"
#include "emu/cards/vesa.h"
#include "emu/pc.h"
#include "support/test_pc.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"

namespace {

using cardtest::Rig;

void wr(uint16_t port, uint8_t index, uint8_t v) { Rig::writeIndexed(port, index, v); }

struct BankCase {
    const char* card;
    int vramKB;
    std::function<void()> select;
    int64_t readBase, writeBase;  // -1: the window shows no memory there
};

TEST(Banks, RegistersPlaceTheReadAndWriteWindows) {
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
        Rig::bios(0x0013);
        auto& vram = r.vga->vram;
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t((i >> 16) * 16 + (i & 0x0F));
        c.select();
        const uint32_t off = 0x1234;
        uint8_t expectRead = c.readBase < 0 ? 0xFF : vram[c.readBase + off];
        EXPECT_EQ(r.peek(0xA0000 + off), expectRead);
        emu::VideoMemory before = vram;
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
        Regs set = Rig::bios(0x4F05, 0x0000, 0, uint16_t(3 * 64 / g));
        EXPECT_EQ(set.ax, 0x004F);
        r.poke(0xA0000, 0x99);
        EXPECT_EQ(r.vga->vram[3 << 16], 0x99) << g;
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
    uint32_t pitch;
    uint8_t rows, charHeight;
    bool hicolor;  // 15-bit pixels
};

// A mode set through the card's BIOS as the player asks for it.
void setMode(uint16_t mode) {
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
        std::fill(vram.begin(), vram.end(), 0x77);
        setMode(c.mode);
        EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
        EXPECT_EQ(r.m.read8(0x485), c.charHeight);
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
        put(c.width - 1u, c.height - 1u);
        emu::Picture p = r.vga->scanout();
        ASSERT_TRUE(p.graphics);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        const uint32_t colour = c.hicolor ? 0x0000FFu : 0xFF8200u;
        EXPECT_EQ(p.rgb[p.width + 1], colour);
        EXPECT_EQ(p.rgb[p.width + 2], 0u);
        EXPECT_EQ(p.rgb.back(), colour);
    }
}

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
    wr(0x3CE, 0x0F, 0x05);
    wr(0x3CE, 0x09, 31);
    r.poke(0xA0000 + (128100 - 31 * 4096), 9);
    wr(0x3CE, 0x09, 0);
    r.poke(0xA0000 + 639, 9);
    emu::Picture p = r.vga->scanout();
    EXPECT_EQ(p.rgb[200 * 640 + 100], 0x0000FFu);
    EXPECT_EQ(p.rgb[639], 0x0000FFu);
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
        EXPECT_EQ(r.buf16(0x00) & 1, c.supported ? 1 : 0);
        EXPECT_EQ(r.buf16(0x00) & 0x18, 0x18);  // colour graphics
        EXPECT_EQ(r.buf8(0x02) & 0x07, 0x07);
        EXPECT_EQ(r.buf16(0x04), 4);
        EXPECT_EQ(r.buf16(0x06), 64);
        EXPECT_EQ(r.buf16(0x08), 0xA000);
        EXPECT_EQ(r.buf16(0x10), c.pitch);
        EXPECT_EQ(r.buf16(0x12), c.width);
        EXPECT_EQ(r.buf16(0x14), c.height);
        EXPECT_EQ(r.buf8(0x19), c.bpp);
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
    r.poke(0xA0000 + 2 * 2048 + 6 - 4096, 0xE0);
    r.poke(0xA0000 + 2 * 2048 + 7 - 4096, 0x03);
    emu::Picture p = r.vga->scanout();
    EXPECT_EQ(p.rgb[2 * 640 + 3], 0x00FF00u);
}

TEST(Modes, VesaInformationBlock) {
    Rig r("vesa", {});
    for (uint32_t i = 0; i < 512; ++i) r.poke(Rig::kBuffer + i, 0xCC);
    ASSERT_EQ(Rig::biosBuffer(0x4F00).ax, 0x004F);
    EXPECT_EQ(r.buf8(0), 'V');
    EXPECT_EQ(r.buf8(3), 'A');
    EXPECT_EQ(r.buf16(0x04), 0x0200);
    EXPECT_EQ(r.buf16(0x12), 32);
    EXPECT_EQ(r.buf8(256), 0xCC);  // a 256-byte block unless "VBE2" asks for more
    // The mode list, read through its far pointer, ends with FFFFh.
    uint32_t list = (uint32_t(r.buf16(0x10)) << 4) + r.buf16(0x0E);
    std::vector<uint16_t> modes;
    for (uint32_t a = list; r.m.read16(a) != 0xFFFF && modes.size() < 64; a += 2) modes.push_back(r.m.read16(a));
    EXPECT_EQ(modes, (std::vector<uint16_t>{0x100, 0x101, 0x103, 0x105, 0x107, 0x110, 0x113, 0x116, 0x119}));
    const char vbe2[4] = {'V', 'B', 'E', '2'};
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
            std::fill(r.vga->vram.begin(), r.vga->vram.end(), 0x55);
            EXPECT_EQ(Rig::bios(0x10F0, c.bl).ax, 0x0010);
            EXPECT_EQ(r.m.read8(0x449), c.bl);
            EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
            // Pixel (10, 100) in segment select terms: byte 100 * pitch + 20.
            uint32_t at = 100 * c.pitch + 20;
            portOut(0x3CD, uint8_t((at >> 16) * 0x11));
            r.poke(0xA0000 + (at & 0xFFFF), 0x21);  // components 1, 1, 1
            r.poke(0xA0000 + (at & 0xFFFF) + 1, 0x04);
            emu::Picture p = r.vga->scanout();
            ASSERT_EQ(p.width, c.width);
            ASSERT_EQ(p.height, c.height);
            EXPECT_EQ(p.rgb[100 * c.width + 10], 0x080808u);
            EXPECT_EQ(p.rgb[0], 0u);  // cleared
        }
        EXPECT_EQ(Rig::bios(0x10F0, 0x38).ax, 0x10F0);  // no 15-bit twin of 38h
    }
    {
        Rig r("tseng4000", {});
        Regs q = Rig::bios(0x10F1);
        EXPECT_EQ(q.ax, 0x0010);
        EXPECT_EQ(q.bx, 0x0000);  // an ordinary DAC
        Rig::bios(0x0013);
        EXPECT_EQ(Rig::bios(0x10F0, 0x2E).ax, 0x10F0);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
    }
    {
        Rig r("tseng3000", {true, -1});
        EXPECT_EQ(Rig::bios(0x10F1).ax, 0x10F1);
    }
}

}  // namespace

// The player's bank routines move each card's window over its memory in
// the chip's unit, for reading and writing; each card's BIOS modes have
// their real geometry and BIOS data rows, scan out linearly, and are what
// the player's mode setting records.
namespace {

using cardtest::Rig;

// How a card's BIOS sets one of its modes.
enum Call : uint8_t { AH00, EVEREX70, VIDEO7_6F05 };

void setBiosMode(Call call, uint8_t mode) {
    switch (call) {
        case AH00:
            Rig::bios(mode);
            break;
        case EVEREX70:
            Rig::bios(0x0070, mode);
            break;
        case VIDEO7_6F05:
            Rig::bios(0x6F05, mode);
            break;
    }
}

struct BankRow {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;  // the mode the window is tried in
    BankRoutine routine;
    uint32_t unitKB;
    std::vector<uint16_t> banks;
};

TEST(Banks, TheRoutineMovesTheWindowInTheChipsUnit) {
    const BankRow rows[] = {
        {"ati", 1024, AH00, 0x62, bankAti, 64, {1, 5, 10, 15}},
        {"ati", 512, AH00, 0x62, bankAti, 64, {3, 7}},
        {"everex", 256, AH00, 0x13, bankEverex, 64, {1, 2, 3}},
        {"everex", 256, EVEREX70, 0x14, bankEverex, 64, {1, 2, 3}},
        {"everex", 1024, EVEREX70, 0x30, bankTrident, 64, {1, 2, 9, 15}},
        {"compaq", -1, AH00, 0x2E, bankCompaq, 4, {1, 16, 77, 127}},
        {"ncr", -1, AH00, 0x5F, bankNcr, 16, {1, 4, 19, 31}},
        {"ncr", 2048, AH00, 0x5F, bankNcr, 16, {127}},
        {"video7", 1024, VIDEO7_6F05, 0x67, bankVideo7, 64, {1, 2, 4, 5, 8, 10, 15}},
        {"genoa", -1, AH00, 0x5C, bankGenoa, 64, {1, 5, 7}},
        {"chipstech", -1, AH00, 0x79, bankChipsTech, 16, {1, 4, 19, 31}},
        {"aheada", 1024, AH00, 0x61, bankAheadA, 64, {1, 2, 5, 10, 15}},
        {"aheadb", 1024, AH00, 0x61, bankAheadB, 64, {1, 5, 10, 15}},
        {"acumos", -1, AH00, 0x13, bankAcumos, 4, {1, 16, 77, 127}},
        {"acumos", 2048, AH00, 0x13, bankAcumos, 4, {255}},
        {"oak", 1024, AH00, 0x53, bankOak, 64, {1, 5, 10, 15}},
    };
    for (const BankRow& row : rows) {
        for (uint16_t n : row.banks) {
            SCOPED_TRACE(::testing::Message() << row.card << " " << row.vramKB << " mode " << std::hex
                                              << int(row.mode) << std::dec << " bank " << n);
            // Detection first, as the player does: it finds the ATI port
            // and leaves the NCR extensions enabled.
            Rig r(row.card, {false, row.vramKB});
            resetVideoState();
            resetChipsetDetection();
            detectChipset();
            setBiosMode(row.call, row.mode);
            auto& vram = r.vga->vram;
            for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t((i >> 12) * 3 + (i & 0x0F));

            row.routine(n);
            const uint32_t base = uint32_t(n) * row.unitKB * 1024;
            for (uint32_t off : {0x0000u, 0x0ABCu}) {
                ASSERT_LT(base + off, vram.size());
                EXPECT_EQ(r.peek(0xA0000 + off), vram[base + off]) << "read at " << off;
                emu::VideoMemory before = vram;
                r.poke(0xA0000 + off, uint8_t(~vram[base + off]));
                before[base + off] = uint8_t(~before[base + off]);
                EXPECT_TRUE(vram == before) << "the write at " << off << " landed elsewhere";
            }
            // The whole 64 KB window reaches on where memory does.
            if (base + 0xFFFF < vram.size()) EXPECT_EQ(r.peek(0xAFFFF), vram[base + 0xFFFF]);

            // A mode set of the BIOS brings the window back to the start.
            setBiosMode(row.call, row.mode);
            vram[0x0ABC] = 0x5A;
            EXPECT_EQ(r.peek(0xA0ABC), 0x5A);
        }
    }
}

// While a chip's extensions are locked its bank register takes no writes:
// the window stays on the first 64 KB.
TEST(Banks, LockedBankRegistersTakeNoWrites) {
    const struct {
        const char* card;
        Call call;
        uint8_t mode;
        void (*lockedWrite)();
    } cases[] = {
        {"compaq", AH00, 0x2E,
         [] {
             Rig::writeIndexed(0x3CE, 0x0F, 0x00);
             Rig::writeIndexed(0x3CE, 0x45, 0x10);
         }},
        {"ncr", AH00, 0x5F,
         [] {
             Rig::writeIndexed(0x3C4, 0x05, 0x00);
             Rig::writeIndexed(0x3C4, 0x18, 0x04);
         }},
        {"video7", VIDEO7_6F05, 0x67,
         [] {
             Rig::writeIndexed(0x3C4, 0x06, 0xAE);
             Rig::writeIndexed(0x3C4, 0xF9, 0x01);
         }},
        {"chipstech", AH00, 0x79,
         [] {
             portOut(0x46E8, 0x1E);
             portOut(0x0103, 0x00);
             portOut(0x46E8, 0x0E);
             Rig::writeIndexed(0x3D6, 0x10, 0x04);
         }},
        {"aheadb", AH00, 0x61,
         [] {
             Rig::writeIndexed(0x3CE, 0x0F, 0x00);
             Rig::writeIndexed(0x3CE, 0x0D, 0x11);
         }},
        {"acumos", AH00, 0x13,
         [] {
             Rig::writeIndexed(0x3C4, 0x06, 0x00);
             Rig::writeIndexed(0x3CE, 0x09, 0x10);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        Rig r(c.card, {false, -1});
        setBiosMode(c.call, c.mode);
        c.lockedWrite();
        r.poke(0xA0123, 0x99);
        EXPECT_EQ(r.vga->vram[0x123], 0x99);
    }
}

// The Chips&Tech. setup port: port 103h answers only in setup mode, and
// video memory only outside it with the video subsystem enabled.
TEST(Banks, ChipsTechSetupModeGatesTheOptionPortAndMemory) {
    Rig r("chipstech");
    Rig::bios(0x79);
    r.poke(0xA0010, 0x42);
    portOut(0x0103, 0x00);  // not in setup mode: lost
    EXPECT_EQ(Rig::readIndexed(0x3D6, 0x10), 0x00);
    portOut(0x46E8, 0x1E);
    EXPECT_EQ(r.peek(0xA0010), 0xFF);
    r.poke(0xA0011, 0x43);
    EXPECT_EQ(portIn(0x0103), 0x80);
    portOut(0x0103, 0x00);
    portOut(0x46E8, 0x0E);
    EXPECT_EQ(r.peek(0xA0010), 0x42);
    EXPECT_EQ(r.vga->vram[0x11], 0x00);
    EXPECT_EQ(Rig::readIndexed(0x3D6, 0x10), 0xFF);  // extensions now disabled
    blockFill(makeFar(0xA000, 0x20), 0x55, 16);     // the direct window, found while memory answers
    EXPECT_EQ(r.vga->vram[0x20], 0x55);
    portOut(0x46E8, 0x06);                           // video subsystem off
    EXPECT_EQ(r.peek(0xA0010), 0xFF);
    blockFill(makeFar(0xA000, 0x20), 0x66, 16);     // lost, block operation or not
    EXPECT_EQ(r.vga->vram[0x20], 0x55);
    EXPECT_EQ(r.vga->vram[0x2F], 0x55);
}

// Banks past what a routine's fields can hold fold back onto the low ones.
TEST(Banks, HighBankBitsFoldAsTheRegistersHoldThem) {
    const struct {
        const char* card;
        Call call;
        uint8_t mode;
        BankRoutine routine;
        uint16_t bank, sameAs;
    } cases[] = {
        {"everex", EVEREX70, 0x14, bankEverex, 4, 0},     {"everex", EVEREX70, 0x14, bankEverex, 6, 2},
        {"genoa", AH00, 0x5C, bankGenoa, 9, 1},           {"oak", AH00, 0x53, bankOak, 17, 1},
        {"video7", VIDEO7_6F05, 0x67, bankVideo7, 21, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " bank " << c.bank);
        Rig r(c.card, {false, c.card == std::string("everex") ? 256 : 2048});
        resetVideoState();
        setBiosMode(c.call, c.mode);
        c.routine(c.sameAs);
        r.poke(0xA0123, 0x99);
        c.routine(c.bank);
        EXPECT_EQ(r.peek(0xA0123), 0x99);
    }
}

struct ModeRow {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;
    uint16_t width, height;
    uint32_t pitch;
    uint8_t rows, charHeight;
};

const ModeRow kModeRows[] = {
    {"ati", 1024, AH00, 0x61, 640, 400, 640, 25, 16},
    {"ati", 1024, AH00, 0x62, 640, 480, 640, 30, 16},
    {"ati", 1024, AH00, 0x63, 800, 600, 800, 37, 16},
    {"ati", 1024, AH00, 0x64, 1024, 768, 1024, 48, 16},
    {"everex", 256, EVEREX70, 0x14, 640, 400, 640, 25, 16},
    {"everex", -1, EVEREX70, 0x30, 640, 480, 640, 30, 16},
    {"everex", -1, EVEREX70, 0x31, 800, 600, 800, 37, 16},
    {"compaq", -1, AH00, 0x2E, 640, 480, 1024, 30, 16},
    {"ncr", -1, AH00, 0x5E, 640, 400, 640, 25, 16},
    {"ncr", -1, AH00, 0x5F, 640, 480, 640, 30, 16},
    {"ncr", -1, AH00, 0x5C, 800, 600, 800, 37, 16},
    {"video7", 1024, VIDEO7_6F05, 0x66, 640, 400, 640, 25, 16},
    {"video7", 1024, VIDEO7_6F05, 0x67, 640, 480, 640, 30, 16},
    {"video7", 1024, VIDEO7_6F05, 0x69, 800, 600, 800, 37, 16},
    {"video7", 1024, VIDEO7_6F05, 0x6A, 1024, 768, 1024, 48, 16},
    {"genoa", -1, AH00, 0x7E, 640, 400, 640, 25, 16},
    {"genoa", -1, AH00, 0x5C, 640, 480, 640, 30, 16},
    {"genoa", -1, AH00, 0x5E, 800, 600, 800, 37, 16},
    {"chipstech", -1, AH00, 0x78, 640, 400, 640, 25, 16},
    {"chipstech", -1, AH00, 0x79, 640, 480, 640, 30, 16},
    {"chipstech", -1, AH00, 0x7B, 800, 600, 800, 37, 16},
    {"aheada", -1, AH00, 0x60, 640, 400, 640, 25, 16},
    {"aheadb", -1, AH00, 0x61, 640, 480, 640, 30, 16},
    {"aheada", -1, AH00, 0x62, 800, 600, 800, 37, 16},
    {"oak", -1, AH00, 0x53, 640, 480, 640, 30, 16},
    {"oak", -1, AH00, 0x54, 800, 600, 800, 37, 16},
};

TEST(Modes, GeometryBiosDataAndLinearScanout) {
    for (const ModeRow& c : kModeRows) {
        SCOPED_TRACE(::testing::Message() << c.card << " mode " << std::hex << int(c.mode));
        Rig r(c.card, {false, c.vramKB});
        auto& vram = r.vga->vram;
        std::fill(vram.begin(), vram.end(), 0x77);
        setBiosMode(c.call, c.mode);
        EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.m.read8(0x449), c.mode);
        EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
        EXPECT_EQ(r.m.read8(0x485), c.charHeight);

        portOut(0x3C8, 5);
        for (uint8_t v : {63, 32, 0}) portOut(0x3C9, v);
        vram[1 * c.pitch + 1] = 5;
        vram[(c.height - 1u) * c.pitch + c.width - 1u] = 5;
        const emu::Picture p = r.vga->scanout();
        ASSERT_TRUE(p.graphics);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        EXPECT_EQ(p.rgb[p.width + 1], 0xFF8200u);
        EXPECT_EQ(p.rgb.back(), 0xFF8200u);
        EXPECT_EQ(std::count(p.rgb.begin(), p.rgb.end(), 0xFF8200u), 2);
    }
}

// A mode that does not fit in the card's memory, or that its BIOS does not
// have, is refused and leaves the screen as it was.
TEST(Modes, ModesTheBoardCannotShowAreRefused) {
    const struct {
        const char* card;
        int vramKB;
        Call call;
        uint8_t mode;
    } cases[] = {
        {"ati", 512, AH00, 0x64},        {"video7", 512, VIDEO7_6F05, 0x6A}, {"compaq", 256, AH00, 0x2E},
        {"everex", 256, EVEREX70, 0x30}, {"oak", 256, AH00, 0x54},           {"video7", -1, AH00, 0x2E},
        {"everex", -1, EVEREX70, 0x13},  {"cirrus", -1, AH00, 0x5F},         {"acumos", -1, AH00, 0x5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.card << " " << c.vramKB << " mode " << std::hex << int(c.mode));
        Rig r(c.card, {false, c.vramKB});
        Rig::bios(0x0013);
        r.vga->vram[5] = 9;
        setBiosMode(c.call, c.mode);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
        EXPECT_EQ(r.vga->vram[5], 9);
        EXPECT_EQ(r.vga->scanout().width, 320);
    }
}

// The player's mode setting on each card: the mode it gets, the geometry
// it records and the picture the card then shows.
TEST(Modes, SetMode256RecordsWhatTheCardShows) {
    const struct {
        const char* card;
        int vramKB;
        int16_t request, result;
        uint16_t width, height, bytesPerLine;  // recorded
        uint16_t shownWidth, shownHeight;
    } cases[] = {
        {"ati", 1024, 4, 4, 1024, 768, 1024, 1024, 768}, {"ati", -1, 3, 3, 800, 600, 800, 800, 600},
        {"everex", -1, 2, 2, 640, 480, 640, 640, 480},   {"everex", -1, 1, 1, 640, 400, 640, 640, 400},
        {"everex", 256, 1, 0, 320, 200, 320, 320, 200},  // no SuperVGA chip found: the VGA mode
        {"compaq", -1, 1, 1, 640, 400, 1024, 640, 480},  {"compaq", -1, 2, 2, 640, 480, 1024, 640, 480},
        {"ncr", -1, 3, 3, 800, 600, 800, 800, 600},      {"video7", 1024, 4, 4, 1024, 768, 1024, 1024, 768},
        {"genoa", -1, 2, 2, 640, 480, 640, 640, 480},    {"chipstech", -1, 3, 3, 800, 600, 800, 800, 600},
        {"aheada", -1, 2, 2, 640, 480, 640, 640, 480},   {"aheadb", -1, 1, 1, 640, 400, 640, 640, 400},
        {"oak", -1, 1, 1, 640, 400, 640, 640, 480},      {"oak", 1024, 4, 4, 800, 480, 800, 800, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " " << c.vramKB << " mode " << c.request);
        std::unique_ptr<emu::Machine> pc = ztest::startPc(ztest::cardPc(c.card, c.vramKB));
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(setMode256(c.request), c.result);
        EXPECT_EQ(videoState.screenWidth, c.width);
        EXPECT_EQ(videoState.screenHeight, c.height);
        EXPECT_EQ(videoState.bytesPerLine, c.bytesPerLine);
        const emu::Picture p = pc->card()->scanout();
        EXPECT_TRUE(p.graphics);
        EXPECT_EQ(p.width, c.shownWidth);
        EXPECT_EQ(p.height, c.shownHeight);
        emu::setCurrent(nullptr);
    }
}

}  // namespace
