// The families of files whose header is not read as the 128-byte one says,
// and the header as the play reads it (settled by openAnimation):
//   - the 12-byte header of a game's FLC files: file size, magic AF12h,
//     frames, width and height, then at once frame 1's record, so that
//     offset 16 holds a frame magic where the speed field would be.  Its
//     COLOR_256 chunks hold 6-bit values; with no speed field it plays
//     kShortHeaderSteps steps a frame (5/70 s).  Settled: depth 8, flags 0
//     and the FLC speed of those steps, the read position at offset 12.
//   - a width or height of 0 (as some converters leave it): an FLC is read
//     as 640x480, an FLI as 320x200.
#pragma once

#include <stdint.h>

#include "anim/format.h"
#include "anim/walk.h"

constexpr uint32_t kShortHeaderBytes = 12;
constexpr int16_t kShortHeaderSteps = 5;

// magic: the word at offset 4, at16: the word at offset 16.
inline bool isShortHeader(uint16_t magic, uint16_t at16) { return magic == MAGIC_FLC && isFrameRecord(at16); }

enum AnimFamily : uint8_t {
    AF_SHORT_HEADER = 1 << 0,  // the 12-byte header
    AF_ZERO_SIZE = 1 << 1,     // the header's width or height is 0
};

// The AnimFamily bits of the animation opened last.
extern uint8_t animFamily;

// Where the first record begins in a file of these AnimFamily bits (by
// default those of the animation opened last).
inline uint32_t firstRecordOffset(uint8_t family = animFamily) {
    return family & AF_SHORT_HEADER ? kShortHeaderBytes : uint32_t(sizeof(AnimHeader));
}
