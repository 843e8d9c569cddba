// The VESA card: its rows of the shared tables, its window granularity,
// its mode information and its information block.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"
#include "emu/cards/vesa.h"

namespace cardtables {
namespace {

using namespace cardtest;

// Gives the VESA card's rows to the shared tables, then drives the card directly through its BIOS
// calls. Most tests build a Rig, issue a 4Fxx call through Rig::bios or Rig::biosBuffer, and check
// the returned AX or the block left in the rig's buffer. Pixels go in through the window at A0000h
// and are checked in video memory or in the picture that scanout() builds. A mode has to be set
// before its scanout is read, and the window position decides which part of memory a poke reaches.
const Expect kOwnTest[] = {
    {"vesa", VESA, {}},
};

const NameCase kNames[] = {
    {"vesa", {}, "VESA, 2048k", 1, 64},
    {"vesa", {false, 1024}, "VESA, 1024k", 1, 64},
};

const HiColorCase kHiColorRows[] = {
    {"vesa", false, false, false},
};

// The default 2048 KB holds 32 positions of 64 KB, so 31 is the last valid one. With 1024 KB the
// last is 15: position 16 would start at 16 * 65536 = 1048576, just past the end, and the row
// expects -1 for it.
const BankCase kWindows[] = {
    // VESA: window A position in granularity units.
    {"vesa", -1, [] { Rig::bios(0x4F05, 0x0000, 0, 3); }, 3 << 16, 3 << 16},
    {"vesa", -1, [] {
         // Makes the same request through the window function's far address instead of the BIOS
         // call. The registers start zeroed, so AX carries no function number; BX and DX alone say
         // what to do.
         Regs r{};
         r.bx = 0;
         r.dx = 31;
         farCall(makeFar(0xC000, emu::VesaCard::kWindowFunctionOffset), r);
     }, 31 << 16, 31 << 16},
    {"vesa", 1024, [] { Rig::bios(0x4F05, 0x0000, 0, 16); }, -1, -1},
};

// The text rows are the height divided by the 16-line character and rounded down: 600 / 16 gives
// 37 and 200 / 16 gives 12. In the rows ending in true a pixel takes two bytes, so the pitch is
// twice the width.
const ModeCase kModes[] = {
    {"vesa", -1, 0x100, 640, 400, 640, 25, 16, false},
    {"vesa", -1, 0x101, 640, 480, 640, 30, 16, false},
    {"vesa", -1, 0x103, 800, 600, 800, 37, 16, false},
    {"vesa", -1, 0x105, 1024, 768, 1024, 48, 16, false},
    {"vesa", -1, 0x107, 1280, 1024, 1280, 64, 16, false},
    {"vesa", -1, 0x110, 640, 480, 1280, 30, 16, true},
    {"vesa", -1, 0x113, 800, 600, 1600, 37, 16, true},
    {"vesa", -1, 0x116, 1024, 768, 2048, 48, 16, true},
    {"vesa", 4096, 0x119, 1280, 1024, 2560, 64, 16, true},
    {"vesa", -1, 0x10D, 320, 200, 640, 12, 16, true},
    {"vesa", -1, 0x10E, 320, 200, 640, 12, 16, true},
    {"vesa", -1, 0x111, 640, 480, 1280, 30, 16, true},
    {"vesa", -1, 0x114, 800, 600, 1600, 37, 16, true},
    {"vesa", -1, 0x117, 1024, 768, 2048, 48, 16, true},
};

// What counts is pitch times height against the card's memory. Mode 119h needs 2560 * 1024 =
// 2621440 bytes, over the 2097152 of the default card, so kModes lists it with 4096 KB.
const RefusedCase kRefused[] = {
    {"vesa", -1, 0x119},  // 2.5 MB in 2 MB
    {"vesa", -1, 0x118},  // 2.25 MB in 2 MB
    {"vesa", 512, 0x112},  // 900 KB in 512 KB
    {"vesa", -1, 0x102},  // not offered
};

}  // namespace

// The arrays above are local to this file and share names such as kModes with other cards' files;
// the card's name in these constants keeps them apart.
const Rows<Expect> kVesaOwnTest{kOwnTest};
const Rows<NameCase> kVesaNames{kNames};
const Rows<HiColorCase> kVesaHiColor{kHiColorRows};
const Rows<BankCase> kVesaWindows{kWindows};
const Rows<ModeCase> kVesaModes{kModes};
const Rows<RefusedCase> kVesaRefused{kRefused};

}  // namespace cardtables

namespace {

using cardtest::Rig;

// The same 192 KB offset is asked for in three units: position 3 at 64 KB, 12 at 16 KB and 48 at 4
// KB. Each must land on byte 3 << 16 and be read back in the unit it was set in.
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
        // AL = 4Fh says the function is known and AH = 01h that this request failed.
        EXPECT_EQ(Rig::bios(0x4F05, 0x0001, 0, 1).ax, 0x014F);  // no window B
    }
}

// A mode too big for memory still gets a successful answer with its full description; only the
// supported bit is clear. A mode that isn't offered fails the call itself.
TEST(Modes, VesaModeInformation) {
    Rig r(std::make_unique<emu::VesaCard>(2048, 4));
    // The direct colour fields: red size and place, green, blue, reserved.
    using Fields = std::array<uint8_t, 8>;
    // Each pair is a bit count and the lowest bit's place. In c15 red is 5 bits from bit 10 and
    // one reserved bit sits at 15; c16 gives that bit to green, which moves red up to 11.
    const Fields none{}, c15{5, 10, 5, 5, 5, 0, 1, 15}, c16{5, 11, 6, 5, 5, 0, 0, 0}, c24{8, 16, 8, 8, 8, 0, 0, 0};
    const struct {
        uint16_t mode, width, height, pitch;
        uint8_t bpp, model;
        bool supported;
        Fields fields;
    } cases[] = {
        {0x100, 640, 400, 640, 8, 4, true, none},      {0x101, 640, 480, 640, 8, 4, true, none},
        {0x103, 800, 600, 800, 8, 4, true, none},      {0x105, 1024, 768, 1024, 8, 4, true, none},
        {0x107, 1280, 1024, 1280, 8, 4, true, none},   {0x10D, 320, 200, 640, 15, 6, true, c15},
        {0x10E, 320, 200, 640, 16, 6, true, c16},      {0x10F, 320, 200, 960, 24, 6, true, c24},
        {0x110, 640, 480, 1280, 15, 6, true, c15},     {0x111, 640, 480, 1280, 16, 6, true, c16},
        {0x112, 640, 480, 1920, 24, 6, true, c24},     {0x113, 800, 600, 1600, 15, 6, true, c15},
        {0x114, 800, 600, 1600, 16, 6, true, c16},     {0x115, 800, 600, 2400, 24, 6, true, c24},
        {0x116, 1024, 768, 2048, 15, 6, true, c15},    {0x117, 1024, 768, 2048, 16, 6, true, c16},
        {0x118, 1024, 768, 3072, 24, 6, false, c24},   {0x119, 1280, 1024, 2560, 15, 6, false, c15},
        {0x11A, 1280, 1024, 2560, 16, 6, false, c16},  {0x11B, 1280, 1024, 3840, 24, 6, false, c24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode);
        ASSERT_EQ(Rig::biosBuffer(0x4F01, 0, c.mode).ax, 0x004F);
        EXPECT_EQ(r.buf16(0x00) & 1, c.supported ? 1 : 0);
        EXPECT_EQ(r.buf16(0x00) & 0x18, 0x18);  // colour graphics
        // Window A exists and can be both read and written.
        EXPECT_EQ(r.buf8(0x02) & 0x07, 0x07);
        EXPECT_EQ(r.buf16(0x04), 4);
        EXPECT_EQ(r.buf16(0x06), 64);
        EXPECT_EQ(r.buf16(0x08), 0xA000);
        EXPECT_EQ(r.buf16(0x10), c.pitch);
        EXPECT_EQ(r.buf16(0x12), c.width);
        EXPECT_EQ(r.buf16(0x14), c.height);
        EXPECT_EQ(r.buf8(0x19), c.bpp);
        EXPECT_EQ(r.buf8(0x1B), c.model);
        Fields got;
        // The eight one-byte fields lie in a row from 1Fh to 26h, in the order of Fields.
        for (uint32_t i = 0; i < 8; ++i) got[i] = r.buf8(0x1F + i);
        EXPECT_EQ(got, c.fields);
    }
    EXPECT_EQ(Rig::biosBuffer(0x4F01, 0, 0x102).ax, 0x014F);

    // A pitch other than the width: reported, and used by the scanout.
    auto* vesa = static_cast<emu::VesaCard*>(r.vga);
    // The natural pitch is 640 * 2 = 1280. With 2048, row 2 starts at byte 4096 instead of 2560,
    // so a scanout that worked from the width would miss the pixel.
    vesa->setPitch(0x110, 2048);
    ASSERT_EQ(Rig::biosBuffer(0x4F01, 0, 0x110).ax, 0x004F);
    EXPECT_EQ(r.buf16(0x10), 2048);
    ASSERT_EQ(Rig::bios(0x4F02, 0x110).ax, 0x004F);
    EXPECT_EQ(Rig::bios(0x4F03).bx, 0x110);
    // Pixel (3, 2) is at 2 * 2048 + 6; green 31 there.
    Rig::bios(0x4F05, 0, 0, 1);  // 4 KB into memory
    // Byte 4102 of memory is 6 bytes into the window once that starts at 4096. The two bytes form
    // 03E0h, low byte first: bits 5 to 9 set, which is full green in 1:5:5:5.
    r.poke(0xA0000 + 2 * 2048 + 6 - 4096, 0xE0);
    r.poke(0xA0000 + 2 * 2048 + 7 - 4096, 0x03);
    emu::Picture p = r.vga->scanout();
    // The picture is packed by width, so the pitch has no part in this index.
    EXPECT_EQ(p.rgb[2 * 640 + 3], 0x00FF00u);
}

TEST(Modes, VesaInformationBlock) {
    Rig r("vesa", {});
    // The fill makes untouched bytes visible, and it also keeps a "VBE2" signature from standing
    // at the start of the buffer.
    for (uint32_t i = 0; i < 512; ++i) r.poke(Rig::kBuffer + i, 0xCC);
    ASSERT_EQ(Rig::biosBuffer(0x4F00).ax, 0x004F);
    EXPECT_EQ(r.buf8(0), 'V');
    EXPECT_EQ(r.buf8(3), 'A');
    EXPECT_EQ(r.buf16(0x04), 0x0200);
    // Memory in 64 KB blocks: 32 * 64 = 2048 KB.
    EXPECT_EQ(r.buf16(0x12), 32);
    EXPECT_EQ(r.buf8(256), 0xCC);  // a 256-byte block unless "VBE2" asks for more
    // The mode list, read through its far pointer, ends with FFFFh.
    uint32_t list = (uint32_t(r.buf16(0x10)) << 4) + r.buf16(0x0E);
    std::vector<uint16_t> modes;
    // The limit of 64 entries ends the loop if the terminator is missing.
    for (uint32_t a = list; r.m.read16(a) != 0xFFFF && modes.size() < 64; a += 2) modes.push_back(r.m.read16(a));
    // The list is not cut to what fits: 118h to 11Bh are here although this 2048 KB card reports
    // them as unsupported. A caller has to check the mode information too.
    EXPECT_EQ(modes, (std::vector<uint16_t>{0x100, 0x101, 0x103, 0x105, 0x107, 0x10D, 0x10E, 0x10F, 0x110, 0x111,
                                             0x112, 0x113, 0x114, 0x115, 0x116, 0x117, 0x118, 0x119, 0x11A, 0x11B}));
    const char vbe2[4] = {'V', 'B', 'E', '2'};
    for (uint32_t i = 0; i < 4; ++i) r.poke(Rig::kBuffer + i, uint8_t(vbe2[i]));
    ASSERT_EQ(Rig::biosBuffer(0x4F00).ax, 0x004F);
    EXPECT_EQ(r.buf8(256), 0x00);
    // The segment half of the far pointer at 16h; it points into the card's ROM.
    EXPECT_EQ(r.buf16(0x16 + 2), 0xC000);  // vendor name pointer
    // Other cards know no VESA call: the registers come back unchanged.
    Rig plain("vga", {});
    EXPECT_EQ(Rig::biosBuffer(0x4F00).ax, 0x4F00);
}

}  // namespace

namespace {

// One pixel of each direct colour layout, put at (5, 3) of the mode through
// the window, as the scanout shows it.
TEST(Modes, VesaDirectColourScanout) {
    // trueColour chooses how the 24-bit modes are stored: mode 10Fh has a pitch of 320 * 3 = 960
    // as Direct24 and 320 * 4 = 1280 as Direct32. The fourth byte must not show in the colour.
    const struct {
        emu::BiosMode::Kind trueColour;
        uint16_t mode;
        uint32_t bytes, pitch;
        std::vector<uint8_t> pixel;
        uint32_t rgb;
    } cases[] = {
        {emu::BiosMode::Direct24, 0x10D, 2, 640, {0x1F, 0x7C}, 0xFF00FFu},        // 1:5:5:5 red and blue
        {emu::BiosMode::Direct24, 0x10E, 2, 640, {0xE0, 0x07}, 0x00FF00u},        // 5:6:5 green 63
        {emu::BiosMode::Direct24, 0x10E, 2, 640, {0x20, 0x00}, 0x000400u},        // 5:6:5 green 1
        {emu::BiosMode::Direct24, 0x10F, 3, 960, {0x12, 0x34, 0x56}, 0x563412u},  // blue, green, red
        {emu::BiosMode::Direct32, 0x10F, 4, 1280, {0x12, 0x34, 0x56, 0x99}, 0x563412u},
        {emu::BiosMode::Direct32, 0x112, 4, 2560, {0x01, 0x02, 0x03, 0x04}, 0x030201u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode << " " << c.rgb);
        // The layout is fixed when the card is built, so each case needs its own rig, which also
        // starts without the last case's pixel.
        Rig r(std::make_unique<emu::VesaCard>(2048, 64, c.trueColour));
        ASSERT_EQ(Rig::biosBuffer(0x4F01, 0, c.mode).ax, 0x004F);
        EXPECT_EQ(r.buf16(0x10), c.pitch);
        // Modes 10Dh and 10Eh both use two bytes, so only the mode number tells 15 bits from 16.
        EXPECT_EQ(r.buf8(0x19), c.bytes == 4 ? 32 : c.bytes == 3 ? 24 : c.mode == 0x10D ? 15 : 16);
        ASSERT_EQ(Rig::bios(0x4F02, c.mode).ax, 0x004F);
        // The largest offset is 3 * 2560 + 5 * 4 = 7700 in mode 112h, well within the first 64 KB,
        // so the window needn't be moved.
        const uint32_t at = 3 * c.pitch + 5 * c.bytes;
        for (size_t i = 0; i < c.pixel.size(); ++i) r.poke(0xA0000 + at + uint32_t(i), c.pixel[i]);
        emu::Picture p = r.vga->scanout();
        ASSERT_TRUE(p.graphics);
        const uint32_t width = c.mode == 0x112 ? 640 : 320;
        ASSERT_EQ(p.width, width);
        EXPECT_EQ(p.rgb[3 * width + 5], c.rgb);
        // Black neighbours show that the pixel was read at its right size and did not spill over.
        EXPECT_EQ(p.rgb[3 * width + 4], 0u);
        EXPECT_EQ(p.rgb[3 * width + 6], 0u);
    }
}

}  // namespace
