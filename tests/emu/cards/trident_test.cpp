// The Trident 8800 and 8900 cards: their rows of the shared tables and the
// version read that switches the chip to its new mode.
#include <gtest/gtest.h>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Expect kOwnTest[] = {
    {"trident", TRIDENT, {}},
    {"trident8900", TRIDENT, {}},
};

const NameCase kNames[] = {
    {"trident", {}, "Trident, 512k", 1, 64},
    {"trident8900", {}, "Trident 8900, 1024k", 1, 64},
    {"trident8900", {false, 512}, "Trident 8900, 512k", 1, 64},
};

const HiColorCase kHiColorRows[] = {
    {"trident", false, false, false},
    {"trident8900", false, false, false},
};

const BankCase kWindows[] = {
    // Trident: new-mode SR0E with bit 1 inverted.
    {"trident", -1, [] { Rig::readIndexed(0x3C4, 0x0B); wr(0x3C4, 0x0E, 0x02); }, 0, 0},
    {"trident", -1, [] { Rig::readIndexed(0x3C4, 0x0B); wr(0x3C4, 0x0E, 0x00); }, 2 << 16, 2 << 16},
    {"trident8900", -1, [] { Rig::readIndexed(0x3C4, 0x0B); wr(0x3C4, 0x0E, 9 ^ 2); }, 9 << 16, 9 << 16},
};

const ModeCase kModes[] = {
    {"trident", -1, 0x5C, 640, 400, 640, 25, 16, false},
    {"trident", -1, 0x5D, 640, 480, 640, 30, 16, false},
    {"trident", -1, 0x5E, 800, 600, 800, 37, 16, false},
    {"trident8900", -1, 0x62, 1024, 768, 1024, 48, 16, false},
};

const RefusedCase kRefused[] = {
    {"trident", -1, 0x62},  // not a mode of the 8800 BIOS
};

}  // namespace

const Rows<Expect> kTridentOwnTest{kOwnTest};
const Rows<NameCase> kTridentNames{kNames};
const Rows<HiColorCase> kTridentHiColor{kHiColorRows};
const Rows<BankCase> kTridentWindows{kWindows};
const Rows<ModeCase> kTridentModes{kModes};
const Rows<RefusedCase> kTridentRefused{kRefused};

}  // namespace cardtables

namespace {

using namespace cardtest;

TEST(Detection, TridentVersionReadSwitchesToNewMode) {
    Rig r("trident", {});
    wr(0x3C4, 0x0B, 0x00);  // old mode
    wr(0x3C4, 0x0E, 0x55);  // old-mode control register, not the bank
    EXPECT_EQ(rd(0x3C4, 0x0E), 0x55);
    rd(0x3C4, 0x0B);  // new mode
    wr(0x3C4, 0x0E, 0x02 ^ 0x03);
    EXPECT_EQ(rd(0x3C4, 0x0E), 0x03);
    wr(0x3C4, 0x0B, 0x00);
    EXPECT_EQ(rd(0x3C4, 0x0E), 0x55);
}

}  // namespace
