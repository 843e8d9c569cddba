// The OAK card: its rows of the shared tables.
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    {"oak", -1, 1, "OAK, 512k", 64, 512, bankOak, {&VideoState::isOak}, 0},
    {"oak", 256, 1, "OAK, 256k", 64, 256, bankOak, {&VideoState::isOak}, 0},
    {"oak", 1024, 1, "OAK, 1024k", 64, 1024, bankOak, {&VideoState::isOak}, 0},
};

const ChipTestCase kChipTests[] = {
    {"oak", -1, {OAK}},
    {"oak", 1024, {OAK}},
};

// With 1024 KB there are sixteen 64 KB banks, and 15 is the last.
const BankRow kBanks[] = {
    {"oak", 1024, AH00, 0x53, bankOak, 64, {1, 5, 10, 15}},
};

// The default 512 KB hold eight banks, so 17 goes round twice and lands on 1: 17 - 2 * 8.
const FoldCase kFolds[] = {
    {"oak", AH00, 0x53, bankOak, 17, 1},
};

const ModeRow kModeRows[] = {
    {"oak", -1, AH00, 0x53, 640, 480, 640, 30, 16},
    {"oak", -1, AH00, 0x54, 800, 600, 800, 37, 16},
};

// Mode 54h takes 800 * 600 = 480000 bytes, more than the 262144 of a 256 KB card.
const BiosRefusedCase kBiosRefused[] = {
    {"oak", 256, AH00, 0x54},
};

// The mode rows have neither 640x400 nor 800x480, so these rows end in the next larger size that
// is there, 640x480 and 800x600.
const SetModeCase kSetMode[] = {
    {"oak", -1, 1, 1, 640, 400, 640, 640, 480},
    {"oak", 1024, 4, 4, 800, 480, 800, 800, 600},
};

}  // namespace

const Rows<Row> kOakFinds{kFinds};
const Rows<ChipTestCase> kOakChipTests{kChipTests};
const Rows<BankRow> kOakBanks{kBanks};
const Rows<FoldCase> kOakFolds{kFolds};
const Rows<ModeRow> kOakModeRows{kModeRows};
const Rows<BiosRefusedCase> kOakBiosRefused{kBiosRefused};
const Rows<SetModeCase> kOakSetMode{kSetMode};

}  // namespace cardtables
