#include "play/playback.h"

#include "anim/format.h"
#include "anim/records.h"
#include "anim/source.h"
#include "driver/driver.h"
#include "play/clock.h"
#include "play/dispatch.h"
#include "play/sound.h"
#include "play/speed.h"

uint16_t lastKey;
bool speedChanged;

void resetPlayback() {
    lastKey = 0;
    speedChanged = false;
}

uint16_t keyWaiting() {
    Regs r = {};
    r.ax = 0x0100;
    softInt(0x16, r);
    if (r.flags & FLAG_ZERO) return 0;
    return r.ax;
}

uint8_t readKey() {
    Regs r = {};
    r.ax = 0x0700;
    softInt(0x21, r);
    return lo(r.ax);
}

int16_t keyControl(uint16_t, uint16_t, uint16_t) {
    if (keyWaiting() == 0) return 1;
    lastKey = readKey();
    // A key without a character comes as 0 and then its scan code: take the
    // scan code too, or the next key read would be that byte.
    if (lastKey == 0) readKey();
    if (lastKey >= '1' && lastKey <= '9') {
        speedChanged = true;
        playOptions.speedOverride = speed::stepsOfDigit(animHeader.magic, int16_t(lastKey - '1'));
        return 1;
    }
    if (playOptions.stopKey == 0) return 0;
    return lastKey == uint16_t(playOptions.stopKey) ? 0 : 1;
}

int16_t frameLimit(uint16_t frameNumber, uint16_t frameCount, uint16_t) {
    return int16_t(frameNumber) < int16_t(frameCount) ? 1 : 0;
}

namespace {

// The loop's view of time.  Across midnight the BIOS count starts again
// from 0; the day's worth of units is added back so that a due time taken
// before midnight still comes due after it.
struct LoopClock {
    uint32_t last;
    uint32_t dayOffset;

    uint32_t read() {
        uint32_t raw = readFrameClock();
        // Readings may fall back by up to a tick; a fall of more than half a
        // day is midnight.
        if (raw < last && last - raw > CLOCK_UNITS_PER_DAY / 2) dayOffset += CLOCK_UNITS_PER_DAY;
        last = raw;
        return raw + dayOffset;
    }
};

}  // namespace

int16_t playAnimation(FarPtr name, ContinueTest test) {
    static AnimHeader header;  // the loop's own copy, outside the stack
    uint16_t pass = 0;
    startFrameClock();
    int16_t handle = openAnimation(name, nearToFar(&header, sizeof header));
    if (handle < 0) return handle;

    int16_t steps = speed::stepsOfSpeed(header.magic,
                                        playOptions.speedOverride != -1 ? playOptions.speedOverride : header.speed);

    // A header count of 0: the frames are the frame records of the file,
    // counted once when the play sequence opened it.  A file without any
    // would leave nothing to show in a pass: the play ends at once, with
    // the error the walk met where the frames should have been.
    if (header.frames == 0 && !animRecords.scanned) scanRecords(uint16_t(handle), header, animRecords);
    uint16_t frameCount = framesPerPass(header, animRecords);
    if (frameCount == 0) {
        closeAnimation(uint16_t(handle));
        return animRecords.stop < 0 ? animRecords.stop : int16_t(AE_TOO_SHORT);
    }
    uint16_t frameNumber = 0;
    if (!test(0, frameCount, 0)) {
        closeAnimation(uint16_t(handle));
        return 0;
    }
    uint32_t firstFrame = 0;
    int16_t status = showFirstFrame(uint16_t(handle), firstFrame);
    if (status < 0) {
        closeAnimation(uint16_t(handle));
        return status;
    }
    frameShown();
    uint32_t loopPoint = tellAnimation(uint16_t(handle));
    LoopClock clock = {readFrameClock(), 0};
    uint32_t previous = clock.last;
    int16_t delay = speed::unitsOfSteps(steps);
    speedChanged = false;

    for (;;) {
        seekAnimation(uint16_t(handle), loopPoint);
        for (uint16_t i = 0; i < frameCount; ++i) {
            ++frameNumber;
            uint32_t due = previous + uint32_t(int32_t(delay));
            uint32_t now;
            // A frame with sound is shown when its sound begins.
            soundAhead(uint16_t(handle));
            int16_t sound;
            do {
                if (!test(frameNumber, frameCount, pass)) {
                    closeAnimation(uint16_t(handle));
                    return status;
                }
                if (speedChanged) {
                    steps = playOptions.speedOverride;
                    delay = speed::unitsOfSteps(steps);
                    due = previous + uint32_t(int32_t(delay));
                    speedChanged = false;
                }
                now = clock.read();
                sound = soundDue(now);
            } while (sound == 0 || (sound < 0 && int32_t(now - due) < 0));
            previous = now;
            // The last record of a pass is the ring frame; a file that ends
            // before it shows frame 1 in its place.
            if (i + 1u == frameCount)
                status = showRingFrame(uint16_t(handle), firstFrame);
            else
                status = showNextFrame(uint16_t(handle));
            if (status < 0) {
                closeAnimation(uint16_t(handle));
                return status;
            }
            frameShown();
        }
        ++pass;
    }
}

int16_t playUntilKey(FarPtr name) { return playAnimation(name, keyControl); }
int16_t playOnce(FarPtr name) { return playAnimation(name, frameLimit); }
