// The animation source: opening an animation file and reading it, from the
// disk or from its copy in extended memory; the error codes and messages.
#pragma once

#include <stdint.h>

#include "anim/format.h"
#include "platform/platform.h"

enum AnimError : int16_t {
    AE_OK = 0,
    AE_OTHER = -1,
    AE_NO_MEMORY = -2,
    AE_NOT_FOUND = -3,
    AE_CANT_CREATE = -4,
    AE_BAD_TYPE = -5,
    AE_DAMAGED = -6,
    AE_RESOLUTION = -7,
    AE_TOO_SHORT = -8,
    AE_WRITE = -9,
    AE_SEEK = -10,
};

// What a read, a tell, a seek or the length of the animation gives when it
// fails (a read of the copy also at its end, see readFoundEnd).
constexpr uint32_t kSourceFailed = 0xFFFFFFFFu;

// Set by openAnimation: the open animation is read from its XMS copy.
extern bool inExtendedMemory;

// name: zero-terminated file name; header: 128-byte record to fill.
// Returns the handle (> 0), AE_NOT_FOUND or AE_BAD_TYPE.
int16_t openAnimation(FarPtr name, FarPtr header);
// Returns the count read; callers treat any difference from count as short.
uint32_t readAnimation(uint16_t handle, FarPtr destination, uint32_t count);
uint32_t tellAnimation(uint16_t handle);
uint32_t seekAnimation(uint16_t handle, uint32_t position);
void closeAnimation(uint16_t handle);
// The length of the open animation's file, or 0xFFFFFFFF when it cannot be
// found; the read position is kept.
uint32_t animationLength(uint16_t handle);
// True when a read that returned got found the animation already at its
// end (no byte at all could be read), rather than failing or reading short.
bool readFoundEnd(uint32_t got);
// The bytes a read that came back short with got delivered when it stopped
// at the end of the file (a record that ends early), or 0xFFFFFFFF when it
// stopped before the end (a failed read): kSourceFailed.
uint32_t readToTheEnd(uint16_t handle, uint32_t got);
const char* errorMessage(int16_t code);

// Puts the source back into its program-start state (tests).
void resetAnimationSource();
