// The Everex card: its rows of the shared tables.
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    // Everex: its own chip, found by nothing after the BIOS, keeps the
    // Everex routine with result 0; on a Trident chip the Trident wins.
    {"everex", 256, 0, "Everex, 256k", 64, 256, bankEverex, {&VideoState::isEverex}, 0},
    {"everex",
     -1,
     1,
     "Trident, 512k",
     64,
     512,
     bankTrident,
     {&VideoState::isEverex, &VideoState::isTrident},
     0},
    {"everex",
     1024,
     1,
     "Trident 8900, 1024k",
     64,
     1024,
     bankTrident,
     {&VideoState::isEverex, &VideoState::isTrident, &VideoState::isTrident8900},
     0},
};

const ChipTestCase kChipTests[] = {
    {"everex", 256, {EVEREX}},
    {"everex", -1, {EVEREX, TRIDENT}},
    {"everex", 1024, {EVEREX, TRIDENT}},
};

const BankRow kBanks[] = {
    {"everex", 256, AH00, 0x13, bankEverex, 64, {1, 2, 3}},
    {"everex", 256, EVEREX70, 0x14, bankEverex, 64, {1, 2, 3}},
    {"everex", 1024, EVEREX70, 0x30, bankTrident, 64, {1, 2, 9, 15}},
};

const FoldCase kFolds[] = {
    {"everex", EVEREX70, 0x14, bankEverex, 4, 0},
    {"everex", EVEREX70, 0x14, bankEverex, 6, 2},
};

const ModeRow kModeRows[] = {
    {"everex", 256, EVEREX70, 0x14, 640, 400, 640, 25, 16},
    {"everex", -1, EVEREX70, 0x30, 640, 480, 640, 30, 16},
    {"everex", -1, EVEREX70, 0x31, 800, 600, 800, 37, 16},
};

const BiosRefusedCase kBiosRefused[] = {
    {"everex", 256, EVEREX70, 0x30},
    {"everex", -1, EVEREX70, 0x13},
};

const SetModeCase kSetMode[] = {
    {"everex", -1, 2, 2, 640, 480, 640, 640, 480},
    {"everex", -1, 1, 1, 640, 400, 640, 640, 400},
    {"everex", 256, 1, 0, 320, 200, 320, 320, 200},  // no SuperVGA chip found: the VGA mode
};

}  // namespace

const Rows<Row> kEverexFinds{kFinds};
const Rows<ChipTestCase> kEverexChipTests{kChipTests};
const Rows<BankRow> kEverexBanks{kBanks};
const Rows<FoldCase> kEverexFolds{kFolds};
const Rows<ModeRow> kEverexModeRows{kModeRows};
const Rows<BiosRefusedCase> kEverexBiosRefused{kBiosRefused};
const Rows<SetModeCase> kEverexSetMode{kSetMode};

}  // namespace cardtables
