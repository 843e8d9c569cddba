// The pace of a play, in one place: a header's speed field (or /SPEED=, or
// a digit key) to the steps the playback loop waits between frames, and
// steps to time.
//
// One step is 65/256 of a BIOS tick: 65 x 256 cycles of the 1,193,182 Hz
// timer, about 13.95 ms.  The loop keeps a wait as the 16-bit count of
// 1/256 ticks, steps x 65, taken as signed: a count of 0 or below is no
// wait.  FLI and FLH speed fields hold steps; the player takes 50 off an
// FLC's field (or its /SPEED=), never going below 0.  A digit key 1..9
// sets k = digit - 1 steps for FLH, 2k for FLC, 8k for FLI, without the 50.
//
// The playback loop uses the integer rules; the host (the launcher, the
// transport, the probe) and the encoder also convert to and from
// milliseconds, which the DOS build never compiles.
#pragma once

#include <stdint.h>

#include "anim/format.h"

namespace speed {

constexpr uint32_t kTimerHz = 1193182u;     // the timer's input clock
constexpr uint32_t kStepCycles = 65u * 256u;  // timer cycles a step
constexpr uint16_t kUnitsPerStep = 65;       // 1/256 BIOS ticks a step
constexpr int16_t kFlcBias = 50;             // an FLC's speed: steps + 50

// The steps between frames for a speed of the file's kind (the header's
// field, or /SPEED=): an FLC's less 50 in 16 bits, and 0 when that is
// below 0.
constexpr int16_t stepsOfSpeed(uint16_t magic, int16_t speed) {
    return magic != MAGIC_FLC ? speed : int16_t(speed - kFlcBias) < 0 ? int16_t(0) : int16_t(speed - kFlcBias);
}

// The speed of the file's kind (a header field, a /SPEED= value) that
// plays steps steps a frame.
constexpr int32_t speedOfSteps(uint16_t magic, int32_t steps) { return magic == MAGIC_FLC ? steps + kFlcBias : steps; }

// The loop's wait for steps: the 16-bit count of 1/256 BIOS ticks, signed.
constexpr int16_t unitsOfSteps(int16_t steps) { return int16_t(uint16_t(uint16_t(steps) * kUnitsPerStep)); }

// The steps a digit key sets: k = digit - 1, 0..8.
constexpr int16_t stepsOfDigit(uint16_t magic, int16_t k) {
    return magic == MAGIC_FLH ? k : magic == MAGIC_FLC ? int16_t(2 * k) : int16_t(8 * k);
}

#if !defined(ZANTOR_DOS_TARGET)
// Milliseconds, for the host and the encoder.

// The nearest whole number of steps to ms milliseconds.
constexpr uint64_t stepsForMilliseconds(uint64_t ms) {
    return (ms * kTimerHz + uint64_t(kStepCycles) * 1000 / 2) / (uint64_t(kStepCycles) * 1000);
}
// The nearest whole millisecond to steps steps.
constexpr uint64_t millisecondsForSteps(uint64_t steps) {
    return (steps * kStepCycles * 1000 + kTimerHz / 2) / kTimerHz;
}
// One step in milliseconds.
constexpr double kStepMs = double(kStepCycles) * 1000.0 / double(kTimerHz);
// The milliseconds the loop waits for steps (the 16-bit count, none when
// it is 0 or below).
constexpr double waitMsOfSteps(uint32_t steps) {
    return unitsOfSteps(int16_t(uint16_t(steps))) <= 0
               ? 0.0
               : double(unitsOfSteps(int16_t(uint16_t(steps)))) * 256.0 * 1000.0 / double(kTimerHz);
}
#endif

}  // namespace speed
