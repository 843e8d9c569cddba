// The Ahead A and B cards: their rows of the shared tables.
#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

// Expected answers of the two Ahead cards, which the shared loops check on a freshly started card
// for each case. Both pass the same chipset test, yet detection must tell them apart by name, flag
// and bank routine.
const Row kFinds[] = {
    {"aheada", -1, 1, "Ahead-A, 512k", 64, 512, bankAheadA, {&VideoState::isAheadA}, 0},
    {"aheadb", -1, 1, "Ahead-B, 512k", 64, 512, bankAheadB, {&VideoState::isAheadB}, 0},
};

const ChipTestCase kChipTests[] = {
    {"aheada", -1, {AHEAD}},
    {"aheadb", -1, {AHEAD}},
};

// Bank 15 starts at 15 * 64 = 960 KB, beyond the default 512 KB, hence the explicit 1024.
const BankRow kBanks[] = {
    {"aheada", 1024, AH00, 0x61, bankAheadA, 64, {1, 2, 5, 10, 15}},
    {"aheadb", 1024, AH00, 0x61, bankAheadB, 64, {1, 5, 10, 15}},
};

const LockedCase kLocked[] = {
    {"aheadb", AH00, 0x61,
     [] {
         // If the bank write that follows still took effect, the test's poke at A0123h would miss
         // byte 123h of video memory.
         Rig::writeIndexed(0x3CE, 0x0F, 0x00);
         Rig::writeIndexed(0x3CE, 0x0D, 0x11);
     }},
};

// Text rows are the height over 16, rounded down: 600 / 16 gives 37.
const ModeRow kModeRows[] = {
    {"aheada", -1, AH00, 0x60, 640, 400, 640, 25, 16},
    {"aheadb", -1, AH00, 0x61, 640, 480, 640, 30, 16},
    {"aheada", -1, AH00, 0x62, 800, 600, 800, 37, 16},
};

const SetModeCase kSetMode[] = {
    {"aheada", -1, 2, 2, 640, 480, 640, 640, 480},
    {"aheadb", -1, 1, 1, 640, 400, 640, 640, 400},
};

}  // namespace

const Rows<Row> kAheadFinds{kFinds};
const Rows<ChipTestCase> kAheadChipTests{kChipTests};
const Rows<BankRow> kAheadBanks{kBanks};
const Rows<LockedCase> kAheadLocked{kLocked};
const Rows<ModeRow> kAheadModeRows{kModeRows};
const Rows<SetModeCase> kAheadSetMode{kSetMode};

}  // namespace cardtables
