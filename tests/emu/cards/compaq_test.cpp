// The Compaq card: its rows of the shared tables.
#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    {"compaq", -1, 1, "Compaq, 512k", 4, 512, bankCompaq, {&VideoState::isCompaq}, 0},
};

const ChipTestCase kChipTests[] = {
    {"compaq", -1, {COMPAQ}},
};

// With 4 KB units, 512 KB make 128 banks, so 127 is the last one.
const BankRow kBanks[] = {
    {"compaq", -1, AH00, 0x2E, bankCompaq, 4, {1, 16, 77, 127}},
};

const LockedCase kLocked[] = {
    {"compaq", AH00, 0x2E,
     [] {
         // Cleared first so that the write to 45h meets the lock; in the other order it would land
         // before the lock closed.
         Rig::writeIndexed(0x3CE, 0x0F, 0x00);
         Rig::writeIndexed(0x3CE, 0x45, 0x10);
     }},
};

const ModeRow kModeRows[] = {
    {"compaq", -1, AH00, 0x2E, 640, 480, 1024, 30, 16},
};

// Lines of 1024 bytes times 480 need 480 KB, which 256 KB cannot hold.
const BiosRefusedCase kBiosRefused[] = {
    {"compaq", 256, AH00, 0x2E},
};

// The two sizes in a row may differ: the first pairs 640x400 with 640x480.
const SetModeCase kSetMode[] = {
    {"compaq", -1, 1, 1, 640, 400, 1024, 640, 480},
    {"compaq", -1, 2, 2, 640, 480, 1024, 640, 480},
};

}  // namespace

const Rows<Row> kCompaqFinds{kFinds};
const Rows<ChipTestCase> kCompaqChipTests{kChipTests};
const Rows<BankRow> kCompaqBanks{kBanks};
const Rows<LockedCase> kCompaqLocked{kLocked};
const Rows<ModeRow> kCompaqModeRows{kModeRows};
const Rows<BiosRefusedCase> kCompaqBiosRefused{kBiosRefused};
const Rows<SetModeCase> kCompaqSetMode{kSetMode};

}  // namespace cardtables
