// The fine frame clock: BIOS ticks since midnight in the high 24 bits, the
// elapsed part of the current tick in 1/256 in the low 8 bits.  One unit is
// 256 input cycles of the interval timer, about 214.6 microseconds.
#pragma once

#include <stdint.h>

// Units in one day of BIOS ticks (1,573,040 ticks of 256 units).
constexpr uint32_t CLOCK_UNITS_PER_DAY = 0x1800B0u << 8;

// Programs timer channel 0 as a rate generator with the BIOS's own period,
// the first time in a run; later calls find it counting and leave it.
void startFrameClock();
// The program-start state: the timer not yet programmed.
void resetFrameClock();
uint32_t readFrameClock();
