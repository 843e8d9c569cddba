// The Cirrus card: its rows of the shared tables and its key.
#include <gtest/gtest.h>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    // Cirrus: the memory and unit that stood before, no bank routine.
    {"cirrus", -1, 1, "Cirrus, 256k", 64, 256, bankNothing, {&VideoState::isCirrus}, 0},
    {"cirrus", 1024, 1, "Cirrus, 256k", 64, 256, bankNothing, {&VideoState::isCirrus}, 0},
};

const ChipTestCase kChipTests[] = {
    {"cirrus", -1, {CIRRUS}},
};

const BiosRefusedCase kBiosRefused[] = {
    {"cirrus", -1, AH00, 0x5F},
};

}  // namespace

const Rows<Row> kCirrusFinds{kFinds};
const Rows<ChipTestCase> kCirrusChipTests{kChipTests};
const Rows<BiosRefusedCase> kCirrusBiosRefused{kBiosRefused};

}  // namespace cardtables

namespace {

// The Cirrus key shows in CR1F only while CR0C is 0; a probe that leaves
// CR0C alone writes the wrong key and finds no Cirrus.
TEST(Detection, CirrusKeyDependsOnTheStartAddress) {
    using namespace cardtest;
    Rig rig("cirrus");
    wr(0x3D4, 0x0C, 0x21);
    const uint8_t shown = rd(0x3D4, 0x1F);
    wr(0x3C4, 0x06, shown);
    EXPECT_EQ(rd(0x3C4, 0x06), 0x00);
    wr(0x3D4, 0x0C, 0x00);
    const uint8_t key = rd(0x3D4, 0x1F);
    EXPECT_NE(key, shown);
    wr(0x3C4, 0x06, key);
    EXPECT_EQ(rd(0x3C4, 0x06), 0x01);
    wr(0x3C4, 0x06, uint8_t((key << 4) | (key >> 4)));
    EXPECT_EQ(rd(0x3C4, 0x06), 0x00);
    wr(0x3D4, 0x1F, 0x00);  // read only
    EXPECT_EQ(rd(0x3D4, 0x1F), key);
}

}  // namespace
