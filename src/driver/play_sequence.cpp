// The run for the one animation file named on the command line.
#include "anim/deep_colour.h"
#include "anim/records.h"
#include "anim/source.h"
#include "anim/xms.h"
#include "driver/driver.h"
#include "driver/report.h"
#include "hicolor/direct_colour.h"
#include "hicolor/hicolor.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "play/clock.h"
#include "play/playback.h"
#include "play/sound.h"
#include "svga/mode256.h"

namespace {

// BIOS ticks since midnight; the BIOS starts again from 0 at midnight.
int32_t tickCount() {
    Regs r = {};
    r.ax = 0x0000;
    softInt(0x1A, r);
    return int32_t((uint32_t(r.cx) << 16) | r.dx);
}

// BIOS ticks in a day: the frame clock's day without its 256 parts a tick.
constexpr int32_t kTicksPerDay = int32_t(CLOCK_UNITS_PER_DAY >> 8);

}  // namespace

int16_t modeIndexForHeight(int16_t width, int16_t height) {
    (void)width;
    if (height > 768) return 5;
    if (height > 600) return 4;
    if (height > 480) return 3;
    if (height > 400) return 2;
    if (height > 350) return 1;
    return 0;
}

void setDisplayMode(uint16_t magic) {
    if (deepColourFile != PF_INDEXED) {
        if (setDirectColourMode(deepColourFile, animHeader.width, animHeader.height) == 0) {
            static char message[80];
            formatText(message, sizeof message, "Can't set direct colour mode!  %s pixels at %ux%u.",
                       pixelFormatName(deepColourFile), unsigned(animHeader.width), unsigned(animHeader.height));
            fatalExit(message);
        }
        return;
    }
    if (magic == MAGIC_FLI) {
        if (setMode256(0) != 0) fatalExit("Can't set VGA mode!");
        setVga320x200();
        return;
    }
    if (magic == MAGIC_FLC) {
        int16_t index = modeIndexForHeight(int16_t(animHeader.width), int16_t(animHeader.height));
        if (playOptions.modeOverride != -1) index = playOptions.modeOverride;
        if (setMode256(index) != index) fatalExit("Can't set VGA/SuperVGA mode!");
        return;
    }
    if (magic == MAGIC_FLH) {
        uint16_t mode = 2;
        if (playOptions.modeOverride != -1) mode = uint16_t(playOptions.modeOverride);
        if (setHiColorMode(mode, playOptions.checkCard) == 0) {
            static char message[96];
            formatText(message, sizeof message, "Can't set HiColor mode!  Card detected: %s, mode %s.",
                       hiColorCardName(HiColorCard), hiColorModeName(HiColorCard, mode));
            fatalExit(message);
        }
        return;
    }
    fatalExit("Unknown animation type.");
}

void playSequence() {
    // The copy is kept from the first opening on, unless the report that
    // follows it shows the free extended memory: then from the first play.
    if (!playOptions.debugReport) xmsKeepCopies(true);
    FarPtr name = nearToFar(playOptions.fileName, sizeof playOptions.fileName);
    int16_t handle = openAnimation(name, nearToFar(&animHeader, sizeof animHeader));
    if (handle < 0) fatalExit("Can't open animation, or unrecognized type.");
    // The frames are counted here, once, by the walk over the record headers
    // (which steps over records by the rules of the file's family).
    deepColourFile = detectDeepColour(uint16_t(handle), animHeader);
    scanRecords(uint16_t(handle), animHeader, animRecords);
    closeAnimation(uint16_t(handle));

    printDiagnosticReport();
    xmsKeepCopies(true);
    setDisplayMode(animHeader.magic);

    int32_t start = tickCount();
    int16_t result = 0;
    name = nearToFar(playOptions.fileName, sizeof playOptions.fileName);
    if (playOptions.repeatCount == 0) {
        result = playUntilKey(name);
    } else {
        for (int16_t i = 0; i < playOptions.repeatCount; ++i) {
            name = nearToFar(playOptions.fileName, sizeof playOptions.fileName);
            result = playOnce(name);
        }
    }
    // A play to its end lets its last sound end; one ended by a key stops it.
    soundEnd(playOptions.repeatCount != 0 && result >= 0);
    xmsKeepCopies(false);
    if (result < 0) fatalExit(errorMessage(result));
    if (playOptions.restoreText) restoreTextMode();
    if (playOptions.reportTime) {
        int32_t elapsed = tickCount() - start;
        // A play that ran past midnight: the count began again from 0.
        if (elapsed < 0) elapsed += kTicksPerDay;
        // elapsed / 18.2, cut toward zero: exactly elapsed * 5 / 91.  The
        // whole count is printed: a play of more than 32,767 seconds (nine
        // hours) must not show a negative time.
        int32_t seconds = elapsed * 5 / 91;
        printText("Time: %ld\n", long(seconds));
    }
}
