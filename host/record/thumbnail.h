// Thumbnails (--thumbnail=SIZE): a frame as the capture has it, in the
// shape of the screen (320x200 and 640x400 as 4:3, as --aspect=4:3 stores
// them), scaled down to fit a square of SIZE pixels.
#pragma once

#include <cstdint>

#include "emu/card.h"
#include "host/record/output.h"
#include "host/replaced_file.h"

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

// --thumbnail=SIZE FILE OUT.png (thumbnail_output.cpp): the first frame
// shown that is not one colour (frame 1 as a rule), else the first frame,
// fitted and written as a PNG when the play ends.
class Output : public recording::Output {
public:
    Output(const std::string& path, uint32_t size) : path_(path), size_(size) {}
    // Holds the PNG's name for this run (another run writing it is
    // refused); false with a message.
    bool begin(std::string& error) { return file_.begin(path_, true, "", error); }
    void frame(const recording::Shown& s) override;
    // Writes the PNG; "cannot write OUT.png" when it cannot.
    void finish(uint64_t cycles, recording::End end) override;
    // The frame is chosen: the play need not go on.
    bool chosen() const { return !chosen_.rgb.empty(); }
    // No frame was shown at all.
    bool empty() const { return first_.rgb.empty(); }

private:
    std::string path_;
    uint32_t size_;
    files::ReplacedFile file_;
    emu::Picture first_, chosen_;
};

}  // namespace thumbnail
