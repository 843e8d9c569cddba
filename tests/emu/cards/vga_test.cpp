// The plain VGA card: its rows of the shared tables.
#include "card_tables.h"

namespace cardtables {
namespace {

const Expect kOwnTest[] = {
    {"vga", -1, {}},
};

const NameCase kNames[] = {
    {"vga", {}, "UNKNOWN, 256k", 0, 64},
};

const HiColorCase kHiColorRows[] = {
    {"vga", false, false, false},
};

const ModeCase kModes[] = {
    {"vga", -1, 0x13, 320, 200, 320, 25, 8, false},
};

const RefusedCase kRefused[] = {
    {"vga", -1, 0x2E},
};

}  // namespace

const Rows<Expect> kVgaOwnTest{kOwnTest};
const Rows<NameCase> kVgaNames{kNames};
const Rows<HiColorCase> kVgaHiColor{kHiColorRows};
const Rows<ModeCase> kVgaModes{kModes};
const Rows<RefusedCase> kVgaRefused{kRefused};

}  // namespace cardtables
