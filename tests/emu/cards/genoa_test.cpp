// The Genoa card: its rows of the shared tables.
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    {"genoa", -1, 1, "Genoa, 512k", 64, 512, bankGenoa, {&VideoState::isGenoa}, 0},
};

const ChipTestCase kChipTests[] = {
    {"genoa", -1, {GENOA}},
};

// At 64 KB a bank, the 512 KB of the default card hold banks 0 to 7, so 7 is the last one.
const BankRow kBanks[] = {
    {"genoa", -1, AH00, 0x5C, bankGenoa, 64, {1, 5, 7}},
};

// Bank 9 lies past the eight banks of 512 KB and lands on bank 1: 9 - 8 = 1.
const FoldCase kFolds[] = {
    {"genoa", AH00, 0x5C, bankGenoa, 9, 1},
};

// Text rows are the height over the 16-line font, rounded down: 600 / 16 = 37.5 gives 37.
const ModeRow kModeRows[] = {
    {"genoa", -1, AH00, 0x7E, 640, 400, 640, 25, 16},
    {"genoa", -1, AH00, 0x5C, 640, 480, 640, 30, 16},
    {"genoa", -1, AH00, 0x5E, 800, 600, 800, 37, 16},
};

const SetModeCase kSetMode[] = {
    {"genoa", -1, 2, 2, 640, 480, 640, 640, 480},
};

}  // namespace

const Rows<Row> kGenoaFinds{kFinds};
const Rows<ChipTestCase> kGenoaChipTests{kChipTests};
const Rows<BankRow> kGenoaBanks{kBanks};
const Rows<FoldCase> kGenoaFolds{kFolds};
const Rows<ModeRow> kGenoaModeRows{kModeRows};
const Rows<SetModeCase> kGenoaSetMode{kSetMode};

}  // namespace cardtables
