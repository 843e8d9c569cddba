// The Paradise card: its rows of the shared tables, its locked extensions
// and a 640x480 picture drawn through its 4 KB banks.
#include <gtest/gtest.h>

#include <algorithm>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Expect kOwnTest[] = {
    {"paradise", PARADISE, {}},
};

const NameCase kNames[] = {
    {"paradise", {}, "Paradise, 512k", 1, 4},
    {"paradise", {false, 256}, "Paradise, 256k", 1, 4},
};

const HiColorCase kHiColorRows[] = {
    {"paradise", false, false, false},
};

// The register value times 4096 is the expected start: 16 gives 64 KB, 3 gives 12 KB. With GR0F at
// 0 the write is lost and the window stays at 0. 7Fh would start at 508 KB, outside a 256 KB card,
// which the row marks with -1.
const BankCase kWindows[] = {
    // Paradise: GR09 in 4 KB units, once GR0F unlocks it.
    {"paradise", -1, [] { wr(0x3CE, 0x0F, 0x05); wr(0x3CE, 0x09, 16); }, 64 << 10, 64 << 10},
    {"paradise", -1, [] { wr(0x3CE, 0x0F, 0x05); wr(0x3CE, 0x09, 3); }, 12 << 10, 12 << 10},
    {"paradise", -1, [] { wr(0x3CE, 0x0F, 0x00); wr(0x3CE, 0x09, 3); }, 0, 0},
    {"paradise", 256, [] { wr(0x3CE, 0x0F, 0x05); wr(0x3CE, 0x09, 0x7F); }, -1, -1},
};

const ModeCase kModes[] = {
    {"paradise", -1, 0x5E, 640, 400, 640, 25, 16, false},
    {"paradise", -1, 0x5F, 640, 480, 640, 30, 16, false},
};

// 640 * 480 = 307200 bytes do not fit in 256 KB (262144).
const RefusedCase kRefused[] = {
    {"paradise", 256, 0x5F},
};

}  // namespace

const Rows<Expect> kParadiseOwnTest{kOwnTest};
const Rows<NameCase> kParadiseNames{kNames};
const Rows<HiColorCase> kParadiseHiColor{kHiColorRows};
const Rows<BankCase> kParadiseWindows{kWindows};
const Rows<ModeCase> kParadiseModes{kModes};
const Rows<RefusedCase> kParadiseRefused{kRefused};

}  // namespace cardtables

namespace {

using namespace cardtest;

TEST(Detection, ParadiseExtensionsAreLockedUntilUnlocked) {
    Rig r("paradise", {});
    wr(0x3CE, 0x09, 0x07);  // locked: lost
    EXPECT_EQ(rd(0x3CE, 0x09), 0x00);
    wr(0x3CE, 0x0F, 0x05);
    wr(0x3CE, 0x09, 0x07);
    EXPECT_EQ(rd(0x3CE, 0x09), 0x07);
    // Locking again hides GR09 but does not clear it: it reads 0 while locked and 07h once
    // unlocked.
    wr(0x3CE, 0x0F, 0x00);
    EXPECT_EQ(rd(0x3CE, 0x09), 0x00);
    wr(0x3CE, 0x0F, 0x05);
    EXPECT_EQ(rd(0x3CE, 0x09), 0x07);
}

TEST(Modes, Linear640x480ThroughBanksShowsThePattern) {
    // Paradise 5Fh: pixel (100, 200) is byte 128100, in 4 KB bank 31.
    Rig r("paradise", {});
    Rig::bios(0x5F);
    portOut(0x3C8, 9);
    // The DAC takes red, green and blue in turn, 6 bits each, so 63 is full blue and scans out as
    // 0000FFh.
    for (uint8_t v : {0, 0, 63}) portOut(0x3C9, v);
    wr(0x3CE, 0x0F, 0x05);
    wr(0x3CE, 0x09, 31);
    // Bank 31 starts at 31 * 4096 = 126976, which leaves offset 1124 in the window.
    r.poke(0xA0000 + (128100 - 31 * 4096), 9);
    wr(0x3CE, 0x09, 0);
    r.poke(0xA0000 + 639, 9);
    emu::Picture p = r.vga->scanout();
    EXPECT_EQ(p.rgb[200 * 640 + 100], 0x0000FFu);
    EXPECT_EQ(p.rgb[639], 0x0000FFu);
    // Exactly two blue pixels: neither write also landed elsewhere, as it would if the bank were
    // ignored.
    EXPECT_EQ(std::count(p.rgb.begin(), p.rgb.end(), 0x0000FFu), 2);
}

}  // namespace
