// Recording a play: the frames shown with their timing, as PNG files with
// an ffmpeg concat list beside them (--capture) and as an animated GIF
// (--export).
//
// Time is the emulated PC's own clock (interval timer input cycles), the
// clock the player paces its frames by; with --clock=virtual it is the same
// on every run.  A frame lasts until the next one is shown.  The last frame
// shown has no next one: it lasts as long as the frame before it did (the
// play's pace), or, when it is the only frame, until the play ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "emu/card.h"

namespace recording {

enum class Aspect { Square, FourThree };

// The picture as it is stored: with Aspect::FourThree the 320x200 and
// 640x400 modes are stretched to 320x240 and 640x480 (every fifth row
// twice, so no new colours); every other picture is left as it is.
emu::Picture shaped(const emu::Picture& p, Aspect a);

// Whole units (hundredths of a second, microseconds, ...) of the span from
// 0 to `cycles` of the interval timer, rounded to the nearest.  Durations
// are differences of these, so the rounding error of one frame is carried
// into the next and the sum stays exact.
uint64_t unitsAt(uint64_t cycles, uint64_t unitsPerSecond);

// When each frame was shown; what every output needs to know about time.
class Timeline {
public:
    void shown(uint64_t cycles) { times_.push_back(cycles); }
    size_t size() const { return times_.size(); }
    // The start of frame i (0-based) from the first frame, in cycles.
    uint64_t start(size_t i) const { return times_[i] - times_[0]; }
    // The end of frame i: the next frame's start; for the last frame, its
    // start plus the length of the frame before it, or `end` (the play's
    // end) when it is the only one.
    uint64_t end(size_t i, uint64_t playEnd) const;

private:
    std::vector<uint64_t> times_;
};

// One animated GIF being written (host/record/gif_export.cpp).
class GifWriter {
public:
    virtual ~GifWriter() = default;
    // A frame of delayCs hundredths of a second.  False with a message
    // when it cannot be written.
    virtual bool add(const emu::Picture& p, uint32_t delayCs, std::string& error) = 0;
    // Ends the file; false with a message when it cannot be finished.
    virtual bool close(std::string& error) = 0;
};
// loops: 0 for ever, n: shown n times (1: no repeat).  dither: frames of
// more than 256 colours are dithered to their palette.  Null with a
// message when the file cannot be made or GIF support is not built in.
std::unique_ptr<GifWriter> openGif(const std::string& path, int loops, bool dither, std::string& error);
// "" when GIFs can be written; else why not (built without giflib, or it
// cannot be loaded).
std::string gifMissing();
inline bool gifSupported() {
    return gifMissing().empty();
}

struct Options {
    std::string captureDir;  // empty: no capture
    std::string exportPath;  // empty: no GIF
    Aspect aspect = Aspect::Square;
    bool overwrite = false;  // old frame files or an old GIF may go
    bool dither = false;
};

// The capture and the export of one run, fed with every frame shown.
class Recorder {
public:
    Recorder() = default;
    // An export that was not finished leaves no file behind.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Checks and prepares the outputs: the capture folder made (refused
    // when it holds frame files of an earlier run, unless overwrite, which
    // removes them), the GIF's folder there.  False with a message.
    bool start(const Options& o, std::string& error);
    bool active() const { return !o_.captureDir.empty() || !o_.exportPath.empty(); }

    // A frame shown at `cycles`.  framesPerPass is the animation's frame
    // count; passes 0 for the play that loops until a key, else the number
    // of passes.  The GIF holds one pass: in the looping play the frame that
    // leads back to the first frame only ends the pass's last frame, and
    // the GIF loops for ever; a play of n passes gives a GIF shown n times.
    void frame(const emu::Picture& p, uint64_t cycles, uint32_t framesPerPass, int passes);
    // The play has ended at `cycles`: the last frames are written out.
    // False when any output failed (the messages were printed).
    bool finish(uint64_t cycles);

    unsigned long framesWritten() const { return written_; }
    bool failed() const { return captureFailed_ || exportFailed_; }

private:
    void writeConcatLine(size_t i, uint64_t playEnd);
    void exportPending(uint64_t playEnd);
    void fail(bool& flag, const std::string& message);

    Options o_;
    unsigned long shown_ = 0;
    Timeline all_;          // every frame shown (the capture)
    Timeline pass_;         // the GIF's frames, and the frame that ends the pass
    size_t gifFrames_ = 0;  // frames of pass_ that go into the GIF
    int loops_ = 1;
    emu::Picture pending_;  // the GIF's frame whose length is not known yet
    std::unique_ptr<GifWriter> gif_;
    std::string gifPart_;  // the GIF is written here and renamed at the end
    std::FILE* concat_ = nullptr;
    unsigned long written_ = 0;
    bool finished_ = false;
    bool captureFailed_ = false, exportFailed_ = false;
};

}  // namespace recording
