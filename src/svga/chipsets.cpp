// The SuperVGA chipsets.  Adding one: its flag in VideoState, its row
// here, its probe in detect.cpp and its bank routine in bank.cpp.
#include "svga/chipset.h"

#include "svga/bank.h"

// Compaq has one 256-colour mode, 2Eh (640x480, lines 1024 bytes apart),
// which stands in for all four; its lines stay 1024 bytes apart whichever
// mode it stands in for.  A Trident 8900 has isTrident too, a Tseng 4000
// isTseng: their rows stand first in their groups.
const Chipset kChipsets[] = {
    {testVesa, "VESA", &VideoState::isVesa, bankVesa, 64, ROW_OWN_MODES, CALL_VESA,
     {{0x100, 0, 0}, {0x101, 0, 0}, {0x103, 0, 0}, {0x105, 0, 0}}},
    {testAti, "ATI", &VideoState::isAti, bankAti, 64, 0, CALL_SET_MODE,
     {{0x61, 0, 0}, {0x62, 0, 0}, {0x63, 0, 0}, {0x64, 0, 0}}},
    {testEverex, "Everex", &VideoState::isEverex, bankEverex, 64, ROW_FRONT, CALL_EVEREX,
     {{0x14, 0, 0}, {0x30, 0, 0}, {0x31, 0, 0}, {0x31, 800, 800}}},
    {testCompaq, "Compaq", &VideoState::isCompaq, bankCompaq, 4, ROW_OWN_MODES, CALL_SET_MODE,
     {{0x2E, 0, 1024}, {0x2E, 0, 1024}, {0x2E, 640, 1024}, {0x2E, 640, 1024}}},
    {testNcr, "NCR", &VideoState::isNcr, bankNcr, 16, ROW_OWN_MODES, CALL_SET_MODE,
     {{0x5E, 0, 0}, {0x5F, 0, 0}, {0x5C, 0, 0}, {0x5C, 800, 800}}},
    {testTrident, "Trident 8900", &VideoState::isTrident8900, bankTrident, 64, 0, CALL_SET_MODE,
     {{0x5C, 0, 0}, {0x5D, 0, 0}, {0x5E, 0, 0}, {0x62, 0, 0}}},
    {nullptr, "Trident", &VideoState::isTrident, bankTrident, 64, 0, CALL_SET_MODE,
     {{0x5C, 0, 0}, {0x5D, 0, 0}, {0x5E, 0, 0}, {0x5E, 800, 800}}},
    {testVideo7, "Video7", &VideoState::isVideo7, bankVideo7, 64, 0, CALL_VIDEO7,
     {{0x66, 0, 0}, {0x67, 0, 0}, {0x69, 0, 0}, {0x6A, 0, 0}}},
    {testGenoa, "Genoa", &VideoState::isGenoa, bankGenoa, 64, ROW_FRONT_NAMES | ROW_OWN_MODES, CALL_SET_MODE,
     {{0x7E, 0, 0}, {0x5C, 0, 0}, {0x5E, 0, 0}, {0x5E, 800, 800}}},
    {testCirrus, "Cirrus", &VideoState::isCirrus, bankNothing, 64, 0, CALL_NONE, {}},
    {testParadise, "Paradise", &VideoState::isParadise, bankParadise, 4, 0, CALL_SET_MODE,
     {{0x5E, 0, 0}, {0x5F, 0, 0}, {0x5F, 640, 640}, {0x5F, 640, 640}}},
    {testChipsTech, "Chips&Tech.", &VideoState::isChipsTech, bankChipsTech, 16, 0, CALL_SET_MODE,
     {{0x78, 0, 0}, {0x79, 0, 0}, {0x7B, 0, 0}, {0x7B, 800, 800}}},
    {testTseng, "Tseng 4000", &VideoState::isTseng4000, bankTseng4000, 64, 0, CALL_SET_MODE,
     {{0x2D, 0, 0}, {0x2E, 0, 0}, {0x30, 0, 0}, {0x38, 0, 0}}},
    {nullptr, "Tseng 3000", &VideoState::isTseng, bankTseng3000, 64, 0, CALL_SET_MODE,
     {{0x2D, 0, 0}, {0x2E, 0, 0}, {0x30, 0, 0}, {0x38, 0, 0}}},
    {testAhead, "Ahead-A", &VideoState::isAheadA, bankAheadA, 64, ROW_FRONT_NAMES | ROW_OWN_MODES, CALL_SET_MODE,
     {{0x60, 0, 0}, {0x61, 0, 0}, {0x62, 0, 0}, {0x62, 800, 800}}},
    {nullptr, "Ahead-B", &VideoState::isAheadB, bankAheadB, 64, ROW_FRONT_NAMES | ROW_OWN_MODES, CALL_SET_MODE,
     {{0x60, 0, 0}, {0x61, 0, 0}, {0x62, 0, 0}, {0x62, 800, 800}}},
    {testAcumos, "Acumos", &VideoState::isAcumos, bankAcumos, 4, ROW_FRONT_NAMES, CALL_NONE, {}},
    {testOak, "OAK", &VideoState::isOak, bankOak, 64, ROW_FRONT_NAMES | ROW_OWN_MODES, CALL_SET_MODE,
     {{0x53, 0, 0}, {0x53, 0, 0}, {0x54, 0, 0}, {0x54, 800, 800}}},
};

// The count is taken here because sizeof needs the complete array; the header declares kChipsets
// without a bound.
const uint16_t kChipsetCount = sizeof kChipsets / sizeof kChipsets[0];

namespace {

// Walks the table in order, so the first of several set flags wins: a Trident 8900 sets both
// Trident flags and gets the 8900 row because it stands first. frontTrait must be 0 or ROW_FRONT,
// since it is compared with the masked trait bit. Reads only flags, so the answer is null until a
// probe has set one.
const Chipset* firstFlagged(uint8_t frontTrait) {
    for (const Chipset& c : kChipsets)
        if ((c.traits & ROW_FRONT) == frontTrait && videoState.*c.flag) return &c;
    return nullptr;
}

}  // namespace

// An Everex BIOS with no chip recognised behind it gives null here, because its row is skipped.
const Chipset* detectedChip() { return firstFlagged(0); }

const Chipset* frontBios() { return firstFlagged(ROW_FRONT); }

// Examples behind an Everex BIOS: a Trident row lacks ROW_OWN_MODES, so the Everex row sets the
// modes; a Genoa row has it and keeps its own; Acumos has CALL_NONE, so the choice falls to
// Everex.
const Chipset* modeChipset() {
    const Chipset* chip = detectedChip();
    const Chipset* front = frontBios();
    // The CALL_NONE test applies even without a front BIOS, so a Cirrus alone never comes back as
    // a mode setter.
    if (chip && chip->call != CALL_NONE && (!front || (chip->traits & ROW_OWN_MODES))) return chip;
    // The conditional covers the whole && expression: without a front BIOS the result is null,
    // which callers must test before reading the modes.
    return front && front->call != CALL_NONE ? front : nullptr;
}
