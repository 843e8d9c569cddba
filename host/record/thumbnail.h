// Thumbnails (--thumbnail=SIZE): a frame as the capture has it, in the
// shape of the screen (320x200 and 640x400 as 4:3, as --aspect=4:3 stores
// them), scaled down to fit a square of SIZE pixels.
#pragma once

#include <cstdint>

#include "emu/card.h"

namespace thumbnail {

// True when every pixel of the picture has the same colour (a blank frame
// makes no thumbnail).
bool oneColour(const emu::Picture& p);

// The width and height of a w x h picture fitted in size x size: the
// longer side becomes size, the other keeps the shape (rounded, at least
// 1); a picture that fits already keeps its size.
void fittedSize(uint32_t w, uint32_t h, uint32_t size, uint32_t& outW, uint32_t& outH);

// The screen's picture in its shape, scaled to fit size x size: each
// pixel the average of the screen's pixels it covers, weighted by how much
// of each it covers (a box filter).
emu::Picture fitted(const emu::Picture& screen, uint32_t size);

}  // namespace thumbnail
