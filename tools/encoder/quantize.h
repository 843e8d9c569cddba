// 24-bit pictures to palette frames.  Frames that hold at most 256 colours
// in all get those colours exactly, in one palette.  More colours are
// reduced with libimagequant to the best 256: one palette for each frame,
// or one for the whole animation (from the colours of every frame), with
// or without dithering.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "encoder/encoder.h"

namespace enc {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, row by row
};

enum class PaletteScope : uint8_t { PerFrame, Global };

// The palette frames of a stream of 24-bit pictures.  Global: two passes,
// look() at every picture, then make(), then convert() each in turn; the
// colours of all frames exactly when they are at most 256 (in colour
// order), else the best 256 for all of them.  Per frame: convert() alone,
// one pass; a frame's colours exactly when they are at most 256 (the
// palette of the frame before kept where it holds them), else the best 256
// for that frame.  Memory: a frame and the colours counted, whatever the
// number of frames.
class PaletteMaker {
public:
    PaletteMaker(PaletteScope scope, bool dither);
    ~PaletteMaker();
    PaletteMaker(const PaletteMaker&) = delete;
    PaletteMaker& operator=(const PaletteMaker&) = delete;

    bool twoPasses() const { return scope_ == PaletteScope::Global; }
    bool look(const RgbPicture& p, std::string& error);
    bool make(std::string& error);
    // f's pixels and palette (its plan is left as it is).
    bool convert(const RgbPicture& p, Frame& f, std::string& error);
    // True while no frame needed its colours reduced.
    bool exact() const { return exact_; }

private:
    struct Liq;
    PaletteScope scope_;
    bool dither_;
    bool exact_ = true;
    bool overflow_ = false;  // more than 256 colours seen by look()
    std::unordered_map<uint32_t, uint32_t> seen_;  // look(): each colour and its pixels, while at most 256
    Palette palette_{};
    std::unordered_map<uint32_t, uint8_t> index_;  // the exact palette's entries
    std::unique_ptr<Liq> liq_;
};

// True when this build can reduce colours (libimagequant was found).
bool canReduceColours();

}  // namespace enc
