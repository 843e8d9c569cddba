// Built-in picture generators: the demo animations and content for the
// zanenc command.  Every generator loops: frame `frames` would equal frame
// 0, so the ring frame closes the loop without a jump.
#pragma once

#include <stdint.h>

#include <vector>

#include "encoder/encoder.h"

namespace enc {
namespace demo {

// A plasma whose palette cycles, with two shaded balls bouncing over it.
std::vector<Frame> plasma(int width, int height, int frames);

// A sunset: sky gradient, a banded sun, two mountain ranges scrolling at
// different speeds and shimmering water (palette cycling).
std::vector<Frame> sunset(int width, int height, int frames);

// A rendered-looking scene: a smoothly shaded sphere over a dithered
// background that the camera pans across.  The dither makes every frame
// noisy, as rendered and photographic pictures are: at 640x480 the first
// frame and each panning delta take far more than 64 KB.
std::vector<Frame> render(int width, int height, int frames);

// 15-bit: three toon-shaded balls bouncing over a checkered floor under a
// gradient sky, with their shadows.
std::vector<FlhFrame> balls(int width, int height, int frames);

// 8-bit frame to 24-bit RGB (through its palette; 6-bit palettes scaled).
std::vector<uint8_t> toRgb(const Frame& f, bool sixBitPalette);
// 15-bit frame to 24-bit RGB.
std::vector<uint8_t> toRgb(const FlhFrame& f);

}  // namespace demo
}  // namespace enc
