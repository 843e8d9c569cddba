// The SuperVGA chipsets, one row each: how detection finds the chip, what
// the report calls it, the VideoState flag that records it, the routine
// that moves its window, and how its BIOS sets modes 1 to 4.  Detection,
// chipsetName and setMode256 all walk the one table (chipsets.cpp).
#pragma once

#include <stdint.h>

#include "svga/video_state.h"

// How a chipset's BIOS is asked for a mode.
enum ModeCall : uint8_t {
    CALL_NONE,      // no 256-colour BIOS modes
    CALL_SET_MODE,  // INT 10h AH=00h, AL = mode
    CALL_VESA,      // INT 10h AX=4F01h for the mode information, then AX=4F02h
    CALL_EVEREX,    // INT 10h AX=0070h, BL = mode
    CALL_VIDEO7,    // INT 10h AX=6F05h, BL = mode
};

// One mode: the BIOS mode, and the width and bytes per line it has where
// they differ from the nominal ones (0: nominal).
struct ModeCell {
    uint16_t biosMode;
    uint16_t width;
    uint16_t bytesPerLine;
};

// Traits of a row.  A front BIOS (the Everex BIOS) is recognised without
// ending the search: the chip found after it moves the banks, and the two
// rows' traits settle which of them names the board and sets the modes.
enum : uint8_t {
    ROW_FRONT = 1,        // a front BIOS
    ROW_FRONT_NAMES = 2,  // behind a front BIOS the report gives the front's name
    ROW_OWN_MODES = 4,    // behind a front BIOS the chip's own BIOS still sets the modes
};

struct Chipset {
    // Sets the row's flag (and the memory size, and anything else the chip
    // tells) and returns true when the chip answers.  A probe that tells
    // several chips apart stands on the first of their rows; the rows after
    // it without a probe are the others it can find, and the first of the
    // group whose flag it set is the one installed.
    bool (*probe)();
    const char* name;  // in the report
    uint16_t VideoState::*flag;
    BankRoutine bank;
    uint8_t granularityKB;
    uint8_t traits;
    ModeCall call;
    ModeCell modes[4];  // modes 1 to 4: 640x400, 640x480, 800x600, 1024x768
};

// In the order detection tries them.
extern const Chipset kChipsets[];
extern const uint16_t kChipsetCount;

// From the flags in videoState: the row of the chip found (the first whose
// flag is set, front BIOSes aside), or null.
const Chipset* detectedChip();
// The row of the front BIOS whose flag is set, or null.
const Chipset* frontBios();
// The row whose BIOS sets modes 1 to 4, or null when there is none.
const Chipset* modeChipset();

// The probes (detect.cpp).
bool testVesa();
bool testAti();
bool testEverex();
bool testCompaq();
bool testNcr();
bool testTrident();
bool testVideo7();
bool testGenoa();
bool testCirrus();
bool testParadise();
bool testChipsTech();
bool testTseng();
bool testAhead();
bool testAcumos();
bool testOak();
