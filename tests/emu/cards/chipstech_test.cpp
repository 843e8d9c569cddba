// The Chips&Tech. card: its rows of the shared tables and its setup mode.
#include <gtest/gtest.h>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    {"chipstech", -1, 1, "Chips&Tech., 512k", 16, 512, bankChipsTech, {&VideoState::isChipsTech}, 0},
    {"chipstech", 256, 1, "Chips&Tech., 256k", 16, 256, bankChipsTech, {&VideoState::isChipsTech}, 0},
};

const ChipTestCase kChipTests[] = {
    {"chipstech", -1, {CHIPS}},
};

const BankRow kBanks[] = {
    {"chipstech", -1, AH00, 0x79, bankChipsTech, 16, {1, 4, 19, 31}},
};

const LockedCase kLocked[] = {
    {"chipstech", AH00, 0x79,
     [] {
         portOut(0x46E8, 0x1E);
         portOut(0x0103, 0x00);
         portOut(0x46E8, 0x0E);
         Rig::writeIndexed(0x3D6, 0x10, 0x04);
     }},
};

const ModeRow kModeRows[] = {
    {"chipstech", -1, AH00, 0x78, 640, 400, 640, 25, 16},
    {"chipstech", -1, AH00, 0x79, 640, 480, 640, 30, 16},
    {"chipstech", -1, AH00, 0x7B, 800, 600, 800, 37, 16},
};

const SetModeCase kSetMode[] = {
    {"chipstech", -1, 3, 3, 800, 600, 800, 800, 600},
};

}  // namespace

const Rows<Row> kChipsTechFinds{kFinds};
const Rows<ChipTestCase> kChipsTechChipTests{kChipTests};
const Rows<BankRow> kChipsTechBanks{kBanks};
const Rows<LockedCase> kChipsTechLocked{kLocked};
const Rows<ModeRow> kChipsTechModeRows{kModeRows};
const Rows<SetModeCase> kChipsTechSetMode{kSetMode};

}  // namespace cardtables

namespace {

using cardtest::Rig;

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

}  // namespace
