// 24-bit pictures to palette frames.  Frames that hold at most 256 colours
// in all get those colours exactly, in one palette.  More colours are
// reduced with libimagequant to the best 256: one palette for each frame,
// or one for the whole animation (from the colours of every frame), with
// or without dithering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/encoder.h"

namespace enc {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, row by row
};

enum class PaletteScope : uint8_t { PerFrame, Global };

struct Quantized {
    bool ok = false;
    bool exact = false;  // at most 256 colours: no reduction was needed
    std::string error;
    std::vector<Frame> frames;
};

Quantized toPaletteFrames(const std::vector<RgbPicture>& in, PaletteScope scope, bool dither);

// True when this build can reduce colours (libimagequant was found).
bool canReduceColours();

}  // namespace enc
