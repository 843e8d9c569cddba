// The ATI card: its rows of the shared tables.
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

// Expected answers of the ATI card for the shared loops, from detection through banks to mode
// setting. The last field is the register port detection must record; the loop compares it only
// when it is not zero.
const Row kFinds[] = {
    // ATI: an 18800 (revision 2, register BBh) up to 512 KB, a 28800
    // (revision 4, register B0h bit 3) with 1 MB.
    {"ati", -1, 1, "ATI, 512k", 64, 512, bankAti, {&VideoState::isAti}, 0x1CE},
    {"ati", 256, 1, "ATI, 256k", 64, 256, bankAti, {&VideoState::isAti}, 0x1CE},
    {"ati", 1024, 1, "ATI, 1024k", 64, 1024, bankAti, {&VideoState::isAti}, 0x1CE},
};

const ChipTestCase kChipTests[] = {
    {"ati", -1, {ATI}},
    {"ati", 1024, {ATI}},
};

const BankRow kBanks[] = {
    {"ati", 1024, AH00, 0x62, bankAti, 64, {1, 5, 10, 15}},
    {"ati", 512, AH00, 0x62, bankAti, 64, {3, 7}},
};

const ModeRow kModeRows[] = {
    {"ati", 1024, AH00, 0x61, 640, 400, 640, 25, 16},
    {"ati", 1024, AH00, 0x62, 640, 480, 640, 30, 16},
    {"ati", 1024, AH00, 0x63, 800, 600, 800, 37, 16},
    {"ati", 1024, AH00, 0x64, 1024, 768, 1024, 48, 16},
};

// 1024 * 768 takes 786,432 bytes, more than the 524,288 of a 512 KB card, so the earlier mode 13h
// must stay on screen.
const BiosRefusedCase kBiosRefused[] = {
    {"ati", 512, AH00, 0x64},
};

// 800 * 600 is 480,000 bytes and fits the default 512 KB; request 4 needs the 1 MB card.
const SetModeCase kSetMode[] = {
    {"ati", 1024, 4, 4, 1024, 768, 1024, 1024, 768},
    {"ati", -1, 3, 3, 800, 600, 800, 800, 600},
};

}  // namespace

const Rows<Row> kAtiFinds{kFinds};
const Rows<ChipTestCase> kAtiChipTests{kChipTests};
const Rows<BankRow> kAtiBanks{kBanks};
const Rows<ModeRow> kAtiModeRows{kModeRows};
const Rows<BiosRefusedCase> kAtiBiosRefused{kBiosRefused};
const Rows<SetModeCase> kAtiSetMode{kSetMode};

}  // namespace cardtables
