// Recording a play: the frames shown with their timing, as PNG files with
// an ffmpeg concat list beside them (--capture), as an animated GIF or as a
// video file (--export).  The Recorder feeds each output (output.h) every
// frame shown; what is common to them all is here.
//
// Time is the emulated PC's own clock (interval timer input cycles), the
// clock the player paces its frames by; with --clock=virtual it is the same
// on every run.  A frame lasts until the next one is shown.  The last frame
// shown has no next one: at the end of a play it lasts as long as the frame
// before it did (the play's pace), or, when it is the only frame, until the
// play ended; when the recording is cut short (a signal, a failed write) or
// its pass ends at the frame that leads back to the first, it lasts until
// that moment.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "emu/card.h"
#include "host/record/output.h"

namespace recording {

// The picture as it is stored: with Aspect::FourThree the 320x200 and
// 640x400 modes are stretched to 320x240 and 640x480 (every fifth row
// twice, so no new colours); every other picture is left as it is.
emu::Picture shaped(const emu::Picture& p, Aspect a);

// The animation's own picture on the screen: its width x height from the
// top left corner, clipped to the screen (clipped true when the screen
// cuts it).  A size of 0 (not known) or the screen's own gives the screen.
emu::Picture framed(const emu::Picture& screen, uint32_t width, uint32_t height, bool& clipped);

// Each pixel as a scale x scale square.
emu::Picture scaled(const emu::Picture& p, int scale);

// --scale=auto: the whole-number scale that brings a picture of 400 lines
// or fewer to at least 720 lines (1 for taller ones), no more than fits in
// 3840x2160.
int autoScale(uint32_t width, uint32_t height);

// The pixels of a 320x200 or 640x400 picture are shown 5:6 (wider than
// tall by that) on a 4:3 screen; every other picture's are square.
bool tallPixels(uint32_t width, uint32_t height);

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
    // The moment `cycles` from the first frame.
    uint64_t since(uint64_t cycles) const { return times_.empty() || cycles < times_[0] ? 0 : cycles - times_[0]; }

private:
    std::vector<uint64_t> times_;
};

// The sound of a recording as one track from the first frame on: unsigned
// 8-bit mono samples at the rate of the first sound, each run of them put
// at its time (the silence of 80h between), so that the track keeps the
// frames' time to the sample.  Sound of another rate than the first is left
// out.
class SoundTrack {
public:
    // count samples at rate, the first due `since` cycles after the first
    // frame.
    void add(const uint8_t* samples, size_t count, uint32_t rate, uint64_t since);
    uint32_t rate() const { return rate_; }
    bool empty() const { return rate_ == 0; }
    // The samples up to `since` cycles from the first frame.
    size_t samplesAt(uint64_t since) const;
    // Cut or filled with silence to end `since` cycles from the first frame.
    void endAt(uint64_t since);
    const std::vector<uint8_t>& samples() const { return pcm_; }

private:
    uint32_t rate_ = 0;
    std::vector<uint8_t> pcm_;
};

// One animated GIF being written (host/record/gif_export.cpp).
class GifWriter {
public:
    virtual ~GifWriter() = default;
    // A frame of delayCs hundredths of a second.  False with a message
    // when it cannot be written.  The writer may take p's pixels, leaving
    // others of the same count or none in their place.
    virtual bool add(emu::Picture& p, uint32_t delayCs, std::string& error) = 0;
    // Ends the file; false with a message when it cannot be finished.
    virtual bool close(std::string& error) = 0;
};
// Writes to path, names the file `name` in messages.  loops: 0 for ever,
// n: shown n times (1: no repeat).  dither: frames of more than 256 colours
// are dithered to their palette.  Null with a message when the file cannot
// be made or GIF support is not built in.
std::unique_ptr<GifWriter> openGif(const std::string& path, const std::string& name, int loops, bool dither,
                                   std::string& error);
// "" when GIFs can be written; else why not (built without giflib, or it
// cannot be loaded).
std::string gifMissing();
inline bool gifSupported() {
    return gifMissing().empty();
}

// The kinds of video file --export writes, by the name's ending.
enum class VideoKind { Mp4, Mkv, WebM };

// One video file being written (host/record/video_export.cpp).
class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // A frame shown at ms (from the first frame) for durationMs
    // milliseconds; times only grow.  False with a message.
    virtual bool add(const emu::Picture& p, int64_t ms, int64_t durationMs, std::string& error) = 0;
    // The sound track's next samples (unsigned 8-bit mono at the rate
    // openVideo was given), from where the last ones ended.
    virtual bool addSound(const uint8_t* samples, size_t count, std::string& error) = 0;
    // Ends the file; false with a message when it cannot be finished.
    virtual bool close(std::string& error) = 0;
};
struct VideoSettings {
    bool lossless = false;   // exact pixels (RGB)
    bool chroma444 = false;  // 4:4:4 (WebM: VP9 profile 1); else 4:2:0
    int sarNum = 1, sarDen = 1;  // the pixels' aspect, width : height
    // The sound track's rate, 0 for none: AAC in MP4, Opus in WebM, FLAC in
    // Matroska; with lossless FLAC in MP4 and PCM in Matroska.
    uint32_t soundRate = 0;
};
// The video encoders on one thread each, for a process that runs beside
// many others (a batch's child): their own threads would only add buffers,
// page faults and switching to a machine that is already busy.
void encodeOnOneThread();
// Writes to path, names the file `name` in messages.  Null with a message
// when the video libraries or the encoder are missing.
std::unique_ptr<VideoWriter> openVideo(const std::string& path, const std::string& name, VideoKind kind,
                                       const VideoSettings& settings, std::string& error);
// "" when such a file can be written; else why not.
std::string videoMissing(VideoKind kind, bool lossless);

// The export files (gif_output.cpp, video_output.cpp), begun: null with a
// message.
std::unique_ptr<Output> openGifExport(const Options& o, std::string& error);
std::unique_ptr<Output> openVideoExport(const Options& o, VideoKind kind, std::string& error);
// The endings --export takes, for messages: ".gif, .mp4, .mkv or .webm".
std::string exportEndings();
// The same as names without the dot, in that order: "gif", "mp4", ...
std::vector<std::string> exportKinds();

// The capture and the export of one run, fed with every frame shown.
class Recorder : public emu::AudioSink {
public:
    Recorder() = default;
    // An export that was not finished leaves no file behind.
    ~Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Checks and prepares the outputs: the capture folder made, the
    // export's file begun.  False with a message.
    bool start(const Options& o, std::string& error);
    bool active() const { return !outputs_.empty(); }

    // A frame shown at `cycles`.  framesPerPass is the animation's frame
    // count; passes 0 for the play that loops until a key, else the number
    // of passes; width x height the animation's (0: not known).  The GIF
    // holds one pass (gif_output.cpp); the capture and a video hold every
    // frame shown.
    void frame(const emu::Picture& p, uint64_t cycles, uint32_t framesPerPass, int passes, uint32_t width = 0,
               uint32_t height = 0);
    // Every frame from now lasts den / num seconds (the frame time of
    // --fps, or of a file that asks for no wait); before the first frame.
    void setFrameTime(uint64_t num, uint64_t den);
    bool hasFrameTime() const { return fpsNum_ != 0; }
    // The Sound Blaster's output, for the outputs that keep the sound
    // (the capture's audio.wav, a video's track).
    void play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycles) override;
    // The recording ends at `cycles`: the last frames are written out and
    // the export completed.  A second call does nothing.  False when any
    // output failed (the messages were printed).
    bool finish(uint64_t cycles, End end = End::Paced);

    // The frames on disk: the capture's when there is one, else the export's.
    unsigned long framesWritten() const { return outputs_.empty() ? 0 : outputs_.front()->written(); }
    bool failed() const;
    bool finished() const { return finished_; }

private:
    // The moment of frame n (from 1) with a frame time.
    uint64_t frameTimeAt(unsigned long n) const;

    std::vector<std::unique_ptr<Output>> outputs_;  // the capture first
    Framing framing_ = Framing::Animation;
    uint64_t fpsNum_ = 0, fpsDen_ = 1;
    uint64_t firstCycles_ = 0;
    bool toldClipped_ = false;
    bool toldSound_ = false;
    unsigned long shown_ = 0;
    bool finished_ = false;
    bool result_ = true;
};

}  // namespace recording
