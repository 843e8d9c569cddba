#include "play/playback.h"

#include "anim/family.h"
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

// The frames of a pass of the open animation: the header's count, or, when
// it says 0, the frame records of the file, counted once when the play
// sequence opened it.  A file without any leaves nothing to show in a
// pass: 0, with status the error the walk met where the frames should
// have been.
[[gnu::always_inline]] inline uint16_t passFrames(uint16_t handle, const AnimHeader& header, int16_t& status) {
    if (header.frames == 0 && !animRecords.scanned) scanRecords(handle, header, animRecords);
    const uint16_t frameCount = framesPerPass(header, animRecords);
    if (frameCount == 0) status = animRecords.stop < 0 ? animRecords.stop : int16_t(AE_TOO_SHORT);
    return frameCount;
}

// Record i (from 0) of a pass after frame 1.  The last record of a pass
// is the ring frame; a file that ends before it shows frame 1 in its place.
[[gnu::always_inline]] inline int16_t showPassFrame(uint16_t handle, uint16_t i, uint16_t frameCount, uint32_t firstFrame,
                                                     bool draw) {
    return i + 1u == frameCount ? showRingFrame(handle, firstFrame, draw) : showNextFrame(handle, draw);
}

}  // namespace

int16_t walkPlay(uint16_t handle, const AnimHeader& header, bool once, uint32_t& shown) {
    shown = 0;
    int16_t status = AE_OK;
    const uint16_t frameCount = passFrames(handle, header, status);
    if (frameCount == 0) return status;
    if (once && !frameLimit(0, frameCount, 0)) return AE_OK;
    uint32_t firstFrame = 0;
    seekAnimation(handle, firstRecordOffset());
    status = showFirstFrame(handle, firstFrame, false);
    if (status < 0) return status;
    ++shown;
    // One pass with its ring frame: the passes after it read the same
    // records.
    uint16_t frameNumber = 0;
    for (uint16_t i = 0; i < frameCount; ++i) {
        ++frameNumber;
        if (once && !frameLimit(frameNumber, frameCount, 0)) return AE_OK;
        status = showPassFrame(handle, i, frameCount, firstFrame, false);
        if (status < 0) return status;
        ++shown;
    }
    return AE_OK;
}

int16_t playAnimation(FarPtr name, ContinueTest test) {
    static AnimHeader header;  // the loop's own copy, outside the stack
    uint16_t pass = 0;
    soundDrain();
    startFrameClock();
    int16_t handle = openAnimation(name, nearToFar(&header, sizeof header));
    if (handle < 0) return handle;

    int16_t steps = speed::stepsOfSpeed(header.magic,
                                        playOptions.speedOverride != -1 ? playOptions.speedOverride : header.speed);

    int16_t status = AE_OK;
    const uint16_t frameCount = passFrames(uint16_t(handle), header, status);
    if (frameCount == 0) {
        closeAnimation(uint16_t(handle));
        return status;
    }
    uint16_t frameNumber = 0;
    if (!test(0, frameCount, 0)) {
        closeAnimation(uint16_t(handle));
        return 0;
    }
    uint32_t firstFrame = 0;
    status = showFirstFrame(uint16_t(handle), firstFrame);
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
            status = showPassFrame(uint16_t(handle), i, frameCount, firstFrame, true);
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
