// The Tseng ET3000 and ET4000 cards: their rows of the shared tables, the
// ET4000's key and the ET4000 HiColor BIOS.
#include <gtest/gtest.h>

#include <algorithm>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

// The ET4000 has to be recognised with the HiColor DAC fitted as well as without it.
const Expect kOwnTest[] = {
    {"tseng3000", TSENG, {}},
    {"tseng4000", TSENG, {}},
    {"tseng4000", TSENG, {true, -1}},
};

const NameCase kNames[] = {
    {"tseng3000", {}, "Tseng 3000, 512k", 1, 64},
    {"tseng4000", {}, "Tseng 4000, 1024k", 1, 64},
    {"tseng4000", {false, 512}, "Tseng 4000, 512k", 1, 64},
};

// The ET4000 BIOS answers the HiColor call with either DAC, but reports HiColor only when that DAC
// is fitted; TsengHiColorBios checks the same split through BX.
const HiColorCase kHiColorRows[] = {
    {"tseng3000", false, false, false},
    {"tseng4000", false, true, false},
    {"tseng4000", true, true, true},
};

// The expected read start comes before the write start. 40h | 5 << 3 | 2 reads at segment 5 and
// writes at 2; 5Bh has 3 in both fields. On the ET4000 FFh selects segment 15, the last 64 KB of
// 1024 KB.
const BankCase kWindows[] = {
    // ET3000: 3CDh bits 0-2 write segment, 3-5 read segment.
    {"tseng3000", -1, [] { portOut(0x3CD, 0x40 | (5 << 3) | 2); }, 5 << 16, 2 << 16},
    {"tseng3000", -1, [] { portOut(0x3CD, 0x5B); }, 3 << 16, 3 << 16},
    // ET4000: bits 0-3 write segment, 4-7 read segment.
    {"tseng4000", -1, [] { portOut(0x3CD, 0x52); }, 5 << 16, 2 << 16},
    {"tseng4000", -1, [] { portOut(0x3CD, 0xFF); }, 15 << 16, 15 << 16},
};

// Mode 2Dh has a 14-line font, so its 350 lines still make 25 rows.
const ModeCase kModes[] = {
    {"tseng3000", -1, 0x2D, 640, 350, 640, 25, 14, false},
    {"tseng3000", -1, 0x2E, 640, 480, 640, 30, 16, false},
    {"tseng3000", -1, 0x30, 800, 600, 800, 37, 16, false},
    {"tseng4000", -1, 0x2F, 640, 400, 640, 25, 16, false},
    {"tseng4000", -1, 0x38, 1024, 768, 1024, 48, 16, false},
};

const RefusedCase kRefused[] = {
    {"tseng3000", -1, 0x38},  // 1024x768 needs more than its 512 KB
};

}  // namespace

const Rows<Expect> kTsengOwnTest{kOwnTest};
const Rows<NameCase> kTsengNames{kNames};
const Rows<HiColorCase> kTsengHiColor{kHiColorRows};
const Rows<BankCase> kTsengWindows{kWindows};
const Rows<ModeCase> kTsengModes{kModes};
const Rows<RefusedCase> kTsengRefused{kRefused};

}  // namespace cardtables

namespace {

using namespace cardtest;

TEST(Detection, Et4000ExtensionsNeedTheKey) {
    Rig r("tseng4000", {});
    portOut(0x3BF, 0x01);  // close the key
    portOut(0x3D8, 0x29);
    // With the key closed the probe cannot make the low four bits of CR33 hold a value, and the
    // register reads as FFh.
    EXPECT_FALSE(regBits(0x3D4, 0x33, 0x0F));
    EXPECT_EQ(rd(0x3D4, 0x33), 0xFF);
    // Opening takes both writes, 03h to 3BFh and then A0h to 3D8h.
    portOut(0x3BF, 0x03);
    portOut(0x3D8, 0xA0);
    EXPECT_TRUE(regBits(0x3D4, 0x33, 0x0F));
    // A mode set leaves the key open, as the chip's BIOS does.
    portOut(0x3BF, 0x01);
    // The test writes nothing more to the key ports here, so an open key can only come from the
    // mode set.
    Rig::bios(0x0013);
    EXPECT_TRUE(regBits(0x3D4, 0x33, 0x0F));
}

TEST(Modes, TsengHiColorBios) {
    {
        Rig r("tseng4000", {true, -1});
        Regs q = Rig::bios(0x10F1);
        // AX = 0010h is the success answer; BX = 1 reports the HiColor DAC.
        EXPECT_EQ(q.ax, 0x0010);
        EXPECT_EQ(q.bx, 0x0001);
        // Two bytes a pixel make the pitch twice the width, as in 640 * 2 = 1280.
        const struct {
            uint8_t bl;
            uint16_t width, height;
            uint32_t pitch;
            uint8_t rows;
        } cases[] = {{0x2D, 640, 350, 1280, 25}, {0x2E, 640, 480, 1280, 30}, {0x2F, 640, 400, 1280, 25},
                     {0x30, 800, 600, 1600, 37}};
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.bl));
            // Filling memory with 55h first makes the black corner pixel below proof that the mode
            // set cleared it.
            std::fill(r.vga->vram.begin(), r.vga->vram.end(), 0x55);
            EXPECT_EQ(Rig::bios(0x10F0, c.bl).ax, 0x0010);
            EXPECT_EQ(r.m.read8(0x449), c.bl);
            // The BIOS data area holds the number of rows minus one at 484h.
            EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
            // Pixel (10, 100) in segment select terms: byte 100 * pitch + 20.
            uint32_t at = 100 * c.pitch + 20;
            // Multiplying by 11h puts the segment in both nibbles, so reads and writes go to the
            // same place. For 800x600, 100 * 1600 + 20 = 160020 is 27114h: segment 2, register
            // value 22h, offset 7114h.
            portOut(0x3CD, uint8_t((at >> 16) * 0x11));
            r.poke(0xA0000 + (at & 0xFFFF), 0x21);  // components 1, 1, 1
            r.poke(0xA0000 + (at & 0xFFFF) + 1, 0x04);
            emu::Picture p = r.vga->scanout();
            ASSERT_EQ(p.width, c.width);
            ASSERT_EQ(p.height, c.height);
            // The word 0421h has a 1 in each 5-bit component, and 1 of 31 widens to 08h of FFh.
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
        // Mode 13h is set first so that the byte at 449h can show that the refused call left the
        // mode alone.
        Rig::bios(0x0013);
        EXPECT_EQ(Rig::bios(0x10F0, 0x2E).ax, 0x10F0);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
    }
    {
        Rig r("tseng3000", {true, -1});
        // The ET3000 BIOS lacks the call even with a HiColor DAC, so AX comes back as it went in.
        EXPECT_EQ(Rig::bios(0x10F1).ax, 0x10F1);
    }
}

}  // namespace
