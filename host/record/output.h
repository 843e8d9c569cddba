// One output of a recording (the PNG capture, an export, the thumbnail):
// fed with every frame the player shows, then finished once.
//
// Each output lives in a file of its own (capture_output.cpp,
// gif_output.cpp, video_output.cpp, thumbnail_output.cpp); the exports are
// chosen by the name's ending from the list in formats.cpp.  A new kind of
// export is one new file with its open function and one line in that list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "emu/card.h"
#include "emu/sound_blaster.h"

namespace recording {

// The shape of 320x200 and 640x400 pictures, whose pixels a 4:3 screen
// shows taller than wide (5:6).
enum class Aspect {
    Auto,       // a video carries the 4:3 shape as its pixels' aspect (SAR 5:6); PNGs and GIFs stay square
    Square,     // every pixel square
    FourThree,  // PNGs and GIFs stretched to 4:3 (every fifth row twice); a video as Auto
};

// What a frame recorded holds.
enum class Framing {
    Animation,  // the animation's own picture: its width x height from the screen's corner, clipped to the screen
    Screen,     // the whole screen the mode shows
};

struct Options {
    std::string captureDir;  // empty: no capture
    std::string exportPath;  // empty: no export (one of the endings in formats.cpp)
    Framing framing = Framing::Animation;
    Aspect aspect = Aspect::Auto;
    int scale = 1;           // exports: whole-number nearest-neighbour scale; 0: autoScale()
    bool chroma444 = false;  // video: full colour resolution (VP9 profile 1, WebM only)
    bool overwrite = false;  // old frame files or an old export may go
    bool dither = false;
    bool lossless = false;   // video: exact pixels
    // Every frame recorded lasts fpsDen / fpsNum seconds (--fps), whatever
    // the play's pace; fpsNum 0: the play's own times.
    uint64_t fpsNum = 0, fpsDen = 1;
};

// How the last frame recorded ends.
enum class End {
    Paced,  // the play ended: it lasts as long as the one before it
    At,     // it was shown until the moment given
};

// A frame as the player showed it.
struct Shown {
    const emu::Picture& picture;  // what is recorded: the animation's own picture or the screen
    uint64_t cycles;              // when, on the interval timer's clock
    unsigned long number;         // 1 for the first frame shown
    uint32_t framesPerPass;       // the frames of one pass as the player counts them
    int passes;                   // 0: the play loops until a key; else the passes played
    bool wholeScreen = true;      // the picture is the whole screen of the mode
};

class Output {
public:
    virtual ~Output() = default;
    // Not called once the output has failed.
    virtual void frame(const Shown& s) = 0;
    // The recording ended at `cycles`: the last frames go out and the file
    // is completed.  Called once, also after a failure.
    virtual void finish(uint64_t cycles, End end) = 0;
    // What the Sound Blaster played: unsigned 8-bit mono samples at rate,
    // the first due at `cycles`.  Outputs without sound pass it by.
    virtual void sound(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycles) {
        (void)samples, (void)count, (void)rate, (void)cycles;
    }

    unsigned long written() const { return written_; }
    bool failed() const { return failed_; }

protected:
    // Writes "zantor: message" and marks the output failed.
    void fail(const std::string& message);

    unsigned long written_ = 0;  // frames on disk
    bool failed_ = false;
};

// The capture of every frame into PNG files and a concat list in a
// folder: the folder made; refused when it holds frame files of an earlier
// run, unless overwrite, which removes them.  Null with a message.
std::unique_ptr<Output> openCapture(const Options& o, std::string& error);

// The export named by o.exportPath, of the kind its ending says.  Null
// with a message when the ending is not one we write, the support is not
// built in, or the file cannot be begun.
std::unique_ptr<Output> openExport(const Options& o, std::string& error);

}  // namespace recording
