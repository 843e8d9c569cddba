// The NCR card: its rows of the shared tables.
#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    {"ncr", -1, 1, "NCR, 512k", 16, 512, bankNcr, {&VideoState::isNcr}, 0},
};

const ChipTestCase kChipTests[] = {
    {"ncr", -1, {NCR}},
};

// Banks are 16 KB here, so 512 KB end at bank 31 and 2048 KB at bank 127; both last banks are in
// the lists.
const BankRow kBanks[] = {
    {"ncr", -1, AH00, 0x5F, bankNcr, 16, {1, 4, 19, 31}},
    {"ncr", 2048, AH00, 0x5F, bankNcr, 16, {127}},
};

const LockedCase kLocked[] = {
    {"ncr", AH00, 0x5F,
     [] {
         // SR05 has to be cleared before SR18 is written: the row is about a bank write that
         // arrives while the extensions are locked.
         Rig::writeIndexed(0x3C4, 0x05, 0x00);
         Rig::writeIndexed(0x3C4, 0x18, 0x04);
     }},
};

// Mode numbers do not follow the size on this card: 5Ch is the largest of the three.
const ModeRow kModeRows[] = {
    {"ncr", -1, AH00, 0x5E, 640, 400, 640, 25, 16},
    {"ncr", -1, AH00, 0x5F, 640, 480, 640, 30, 16},
    {"ncr", -1, AH00, 0x5C, 800, 600, 800, 37, 16},
};

const SetModeCase kSetMode[] = {
    {"ncr", -1, 3, 3, 800, 600, 800, 800, 600},
};

}  // namespace

const Rows<Row> kNcrFinds{kFinds};
const Rows<ChipTestCase> kNcrChipTests{kChipTests};
const Rows<BankRow> kNcrBanks{kBanks};
const Rows<LockedCase> kNcrLocked{kLocked};
const Rows<ModeRow> kNcrModeRows{kModeRows};
const Rows<SetModeCase> kNcrSetMode{kSetMode};

}  // namespace cardtables
