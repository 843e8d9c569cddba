// Where frames are drawn.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

struct FrameTarget {
    uint16_t width;   // the animation's width; 320 until an animation is opened
    uint16_t height;  // the animation's height; 200 until an animation is opened
    FarPtr pixels;    // A000:0000
};

extern FrameTarget frameTarget;

void resetFrameTarget();
