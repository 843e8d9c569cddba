// The playback loop: plays one animation file once through or until a key
// stops it, pacing the frames with the frame clock.
#pragma once

#include <stdint.h>

#include "anim/format.h"
#include "platform/platform.h"

// Asked before every frame and all the while the loop waits: non-zero to go
// on, 0 to stop.
typedef int16_t (*ContinueTest)(uint16_t frameNumber, uint16_t frameCount, uint16_t pass);

extern uint16_t lastKey;
extern bool speedChanged;

int16_t playAnimation(FarPtr name, ContinueTest test);

// What a play of the animation open as handle (its header as given)
// would meet, read as the play reads it with nothing drawn or paced: once,
// a play of one pass (/N=1); else the looping play, whose first pass and
// ring frame are read (the passes after read the same records).  AE_OK
// when the play ends after its pass (once) or goes on until a key, else
// the error it meets; shown: the frames it shows before it ends (or in its
// first pass and ring frame).  The read position is anywhere after.
int16_t walkPlay(uint16_t handle, const AnimHeader& header, bool once, uint32_t& shown);
int16_t playUntilKey(FarPtr name);
int16_t playOnce(FarPtr name);

int16_t keyControl(uint16_t frameNumber, uint16_t frameCount, uint16_t pass);
int16_t frameLimit(uint16_t frameNumber, uint16_t frameCount, uint16_t pass);

// The BIOS keyboard status: 0 when no key waits, else scan code * 256 +
// character code.  The key stays in the buffer.
uint16_t keyWaiting();
// One key from the keyboard without echo: its character code (0 for a key
// without one, whose scan code the next read gives).
uint8_t readKey();

void resetPlayback();
