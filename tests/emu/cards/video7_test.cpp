// The Video7 card: its rows of the shared tables.
#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

// The last row fits 2048 KB but expects 1024k: that is the most reported for this card.
const Row kFinds[] = {
    {"video7", -1, 1, "Video7, 512k", 64, 512, bankVideo7, {&VideoState::isVideo7}, 0},
    {"video7", 256, 1, "Video7, 256k", 64, 256, bankVideo7, {&VideoState::isVideo7}, 0},
    {"video7", 1024, 1, "Video7, 1024k", 64, 1024, bankVideo7, {&VideoState::isVideo7}, 0},
    {"video7", 2048, 1, "Video7, 1024k", 64, 1024, bankVideo7, {&VideoState::isVideo7}, 0},
};

const ChipTestCase kChipTests[] = {
    {"video7", -1, {VIDEO7}},
};

// 1, 2, 4 and 8 try each of the four bank bits alone, 5 and 10 try them in alternation, and 15 is
// the last bank of 1024 KB.
const BankRow kBanks[] = {
    {"video7", 1024, VIDEO7_6F05, 0x67, bankVideo7, 64, {1, 2, 4, 5, 8, 10, 15}},
};

const LockedCase kLocked[] = {
    {"video7", VIDEO7_6F05, 0x67,
     [] {
         // The write to SR06 comes first, so that the one to SRF9 meets locked extensions.
         Rig::writeIndexed(0x3C4, 0x06, 0xAE);
         Rig::writeIndexed(0x3C4, 0xF9, 0x01);
     }},
};

// The default 512 KB hold eight banks: 21 - 2 * 8 = 5.
const FoldCase kFolds[] = {
    {"video7", VIDEO7_6F05, 0x67, bankVideo7, 21, 5},
};

const ModeRow kModeRows[] = {
    {"video7", 1024, VIDEO7_6F05, 0x66, 640, 400, 640, 25, 16},
    {"video7", 1024, VIDEO7_6F05, 0x67, 640, 480, 640, 30, 16},
    {"video7", 1024, VIDEO7_6F05, 0x69, 800, 600, 800, 37, 16},
    {"video7", 1024, VIDEO7_6F05, 0x6A, 1024, 768, 1024, 48, 16},
};

// Mode 6Ah takes 1024 * 768 = 786432 bytes, more than 512 KB. The second row asks through AH00 for
// 2Eh, a number that is not among this card's modes.
const BiosRefusedCase kBiosRefused[] = {
    {"video7", 512, VIDEO7_6F05, 0x6A},
    {"video7", -1, AH00, 0x2E},
};

// The same 786432 bytes are why this row fits 1024 KB.
const SetModeCase kSetMode[] = {
    {"video7", 1024, 4, 4, 1024, 768, 1024, 1024, 768},
};

}  // namespace

const Rows<Row> kVideo7Finds{kFinds};
const Rows<ChipTestCase> kVideo7ChipTests{kChipTests};
const Rows<BankRow> kVideo7Banks{kBanks};
const Rows<LockedCase> kVideo7Locked{kLocked};
const Rows<FoldCase> kVideo7Folds{kFolds};
const Rows<ModeRow> kVideo7ModeRows{kModeRows};
const Rows<BiosRefusedCase> kVideo7BiosRefused{kBiosRefused};
const Rows<SetModeCase> kVideo7SetMode{kSetMode};

}  // namespace cardtables
