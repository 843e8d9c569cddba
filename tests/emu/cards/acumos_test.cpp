// The Acumos card: its rows of the shared tables.
#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"

namespace cardtables {
namespace {

using namespace cardtest;

const Row kFinds[] = {
    {"acumos", -1, 1, "Acumos, 512k", 4, 512, bankAcumos, {&VideoState::isAcumos}, 0},
    {"acumos", 256, 1, "Acumos, 256k", 4, 256, bankAcumos, {&VideoState::isAcumos}, 0},
    {"acumos", 1024, 1, "Acumos, 1024k", 4, 1024, bankAcumos, {&VideoState::isAcumos}, 0},
    {"acumos", 2048, 1, "Acumos, 2048k", 4, 2048, bankAcumos, {&VideoState::isAcumos}, 0},
};

const ChipTestCase kChipTests[] = {
    {"acumos", -1, {ACUMOS}},
    {"acumos", 2048, {ACUMOS}},
};

// Bank 127 is the last 4 KB unit of 512 KB (127 * 4 = 508); 255 starts at 1020 KB, so it needs the
// larger card.
const BankRow kBanks[] = {
    {"acumos", -1, AH00, 0x13, bankAcumos, 4, {1, 16, 77, 127}},
    {"acumos", 2048, AH00, 0x13, bankAcumos, 4, {255}},
};

const LockedCase kLocked[] = {
    {"acumos", AH00, 0x13,
     [] {
         // The lock has to come before the bank write, or that write would move the window.
         Rig::writeIndexed(0x3C4, 0x06, 0x00);
         Rig::writeIndexed(0x3CE, 0x09, 0x10);
     }},
};

const BiosRefusedCase kBiosRefused[] = {
    {"acumos", -1, AH00, 0x5F},
};

}  // namespace

const Rows<Row> kAcumosFinds{kFinds};
const Rows<ChipTestCase> kAcumosChipTests{kChipTests};
const Rows<BankRow> kAcumosBanks{kBanks};
const Rows<LockedCase> kAcumosLocked{kLocked};
const Rows<BiosRefusedCase> kAcumosBiosRefused{kBiosRefused};

}  // namespace cardtables
