// Where frames are drawn.
#pragma once

#include <stdint.h>

#include "decode/surface.h"
#include "platform/platform.h"

struct FrameTarget {
    uint16_t width;   // the animation's width; 320 until an animation is opened
    uint16_t height;  // the animation's height; 200 until an animation is opened
    FarPtr pixels;    // A000:0000
};

extern FrameTarget frameTarget;

// The largest frame body read into one buffer, and the size of the window
// that serves longer ones.  At most 65,533, so that a buffer with its two
// spare bytes is one block of DOS memory; tests make it small (no less than
// kLookAhead) to have bodies served in many pieces.
extern uint16_t frameBufferLimit;
constexpr uint16_t kFrameBufferMax = 65533;

// The surface of the next frame: frameTarget, the geometry of the mode that
// is set (VideoState, or the HiColor pitch for FLH animations), and the
// writer of the animation's kind.
Surface frameSurface();

void resetFrameTarget();
