/*
 * Turns the frames and sound of a play into what the outputs store. The Recorder's start() opens
 * the outputs, frame() crops and retimes each picture before passing it on, play() passes the
 * sound, and finish() ends them all once. The free functions hold the picture and time arithmetic,
 * while Timeline and SoundTrack measure from the first frame, so that moment is the zero of a
 * recording.
 */
#include "host/record/recording.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "emu/timer.h"

namespace recording {

emu::Picture shaped(const emu::Picture& p, Aspect a) {
    bool stretch = a == Aspect::FourThree &&
                   ((p.width == 320 && p.height == 200) || (p.width == 640 && p.height == 400));
    // The row copies below read width x height pixels, so a picture whose rgb has another size is
    // returned as it is.
    if (!stretch || p.rgb.size() != size_t(p.width) * p.height) return p;
    emu::Picture out;
    out.width = p.width;
    out.height = uint16_t(p.height * 6 / 5);
    out.graphics = p.graphics;
    out.rgb.resize(size_t(out.width) * out.height);
    // Output rows 0 to 5 take source rows 0, 0, 1, 2, 3, 4: the first row of each five is the one
    // doubled, and 200 rows become 240.
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(&out.rgb[size_t(y) * out.width], &p.rgb[size_t(y * 5 / 6) * p.width],
                    p.width * sizeof(uint32_t));
    return out;
}

emu::Picture framed(const emu::Picture& screen, uint32_t width, uint32_t height, bool& clipped) {
    clipped = false;
    if (width == 0 || height == 0 || screen.rgb.size() != size_t(screen.width) * screen.height) return screen;
    // Set before the early return: a 640x200 animation on a 320x200 screen gets the whole screen
    // back and still counts as clipped.
    clipped = width > screen.width || height > screen.height;
    uint32_t w = std::min<uint32_t>(width, screen.width), h = std::min<uint32_t>(height, screen.height);
    if (w == screen.width && h == screen.height) return screen;
    emu::Picture out;
    out.width = uint16_t(w);
    out.height = uint16_t(h);
    out.graphics = screen.graphics;
    out.rgb.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&out.rgb[size_t(y) * w], &screen.rgb[size_t(y) * screen.width], w * sizeof(uint32_t));
    return out;
}

emu::Picture scaled(const emu::Picture& p, int scale) {
    if (scale <= 1 || p.rgb.size() != size_t(p.width) * p.height) return p;
    emu::Picture out;
    out.width = uint16_t(p.width * scale);
    out.height = uint16_t(p.height * scale);
    out.graphics = p.graphics;
    out.rgb.resize(size_t(out.width) * out.height);
    // Each source row is widened once and then copied down scale - 1 times: at scale 2 the pixels
    // a b become a a b b, on two rows.
    for (uint32_t y = 0; y < p.height; ++y) {
        uint32_t* row = &out.rgb[size_t(y) * scale * out.width];
        const uint32_t* src = &p.rgb[size_t(y) * p.width];
        for (uint32_t x = 0; x < p.width; ++x)
            for (int k = 0; k < scale; ++k) row[x * scale + k] = src[x];
        for (int k = 1; k < scale; ++k) std::memcpy(row + size_t(k) * out.width, row, out.width * sizeof(uint32_t));
    }
    return out;
}

int autoScale(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || height > 400) return 1;
    // Rounded up: 200 lines give 919 / 200 = 4, so 800 lines. The loop then lowers the scale for
    // wide pictures: 1000x200 would be 4000 wide at 4 and gets 3.
    int s = int((720 + height - 1) / height);
    while (s > 1 && (width * uint32_t(s) > 3840 || height * uint32_t(s) > 2160)) --s;
    return s;
}

bool tallPixels(uint32_t width, uint32_t height) {
    return (width == 320 && height == 200) || (width == 640 && height == 400);
}

// At 60 frames a second and 100 units, the frames start at 0, 2, 3 and 5, so their lengths are 2,
// 1 and 2.
uint64_t unitsAt(uint64_t cycles, uint64_t unitsPerSecond) {
    const uint64_t hz = emu::Timer::kHz;
    // Split so that days of cycles times a million still fit in 64 bits.
    return cycles / hz * unitsPerSecond + ((cycles % hz) * unitsPerSecond + hz / 2) / hz;
}

// Frame i must exist. With frames shown at 0, 100 and 250, the last one ends at 250 + 150 = 400.
// The result counts from the first frame, but playEnd is a moment on the timer's clock, hence the
// subtraction for a single frame.
uint64_t Timeline::end(size_t i, uint64_t playEnd) const {
    if (i + 1 < times_.size()) return start(i + 1);
    if (i > 0) return start(i) + (times_[i] - times_[i - 1]);
    return playEnd > times_[0] ? playEnd - times_[0] : 0;
}

void Output::fail(const std::string& message) {
    std::fprintf(stderr, "zantor: %s\n", message.c_str());
    failed_ = true;
}

bool Recorder::start(const Options& o, std::string& error) {
    outputs_.clear();
    framing_ = o.framing;
    if (o.fpsNum) setFrameTime(o.fpsNum, o.fpsDen);
    if (!o.captureDir.empty()) {
        std::unique_ptr<Output> capture = openCapture(o, error);
        if (!capture) return false;
        // framesWritten() reads the front output, so the capture must go in before the export.
        outputs_.push_back(std::move(capture));
    }
    if (!o.exportPath.empty()) {
        std::unique_ptr<Output> exported = openExport(o, error);
        if (!exported) return false;
        outputs_.push_back(std::move(exported));
    }
    return true;
}

void Recorder::setFrameTime(uint64_t num, uint64_t den) {
    // Once a frame has gone out with the play's own time, a change would mix two clocks, so it is
    // ignored. A num of 0 would also make frameTimeAt() divide by zero.
    if (shown_ > 0 || num == 0 || den == 0) return;
    fpsNum_ = num;
    fpsDen_ = den;
}

// Counted from the first frame each time instead of adding to the last moment, so rounding errors
// do not pile up.
uint64_t Recorder::frameTimeAt(unsigned long n) const {
    // n - 1 frame times of den / num seconds, in timer cycles.
    return firstCycles_ + (uint64_t(n - 1) * fpsDen_ * emu::Timer::kHz + fpsNum_ / 2) / fpsNum_;
}

void Recorder::frame(const emu::Picture& p, uint64_t cycles, uint32_t framesPerPass, int passes, uint32_t width,
                     uint32_t height) {
    if (finished_) return;
    // The first frame's real moment anchors the whole recording, and frameTimeAt() needs it two
    // lines on.
    if (shown_ == 0) firstCycles_ = cycles;
    ++shown_;
    if (fpsNum_) cycles = frameTimeAt(shown_);
    bool clipped = false;
    // Declared out here because Shown only refers to the picture: the cropped copy must live until
    // the last output has had it.
    emu::Picture own;
    const emu::Picture* picture = &p;
    if (framing_ == Framing::Animation && width && height && (width != p.width || height != p.height)) {
        own = framed(p, width, height, clipped);
        picture = &own;
    }
    if (clipped && !toldClipped_) {
        std::fprintf(stderr, "zantor: the animation is %ux%u; the screen shows %ux%u of it, which the recording holds\n",
                     unsigned(width), unsigned(height), unsigned(own.width), unsigned(own.height));
        toldClipped_ = true;
    }
    Shown s{*picture, cycles, shown_, framesPerPass, passes, picture->width == p.width && picture->height == p.height};
    // One failed output does not stop the others.
    for (auto& out : outputs_)
        if (!out->failed()) out->frame(s);
}

void Recorder::play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycles) {
    if (finished_) return;
    // A frame time moves the frames from the moments they were shown: the
    // sound, which keeps its own, would not go with them.
    if (fpsNum_) {
        if (!toldSound_)
            std::fprintf(stderr, "zantor: the frames are recorded at a frame time of their own (--fps, or a file of "
                                 "speed 0): the sound is left out\n");
        toldSound_ = true;
        return;
    }
    for (auto& out : outputs_)
        if (!out->failed()) out->sound(samples, count, rate, cycles);
}

void SoundTrack::add(const uint8_t* samples, size_t count, uint32_t rate, uint64_t since) {
    if (count == 0 || rate == 0) return;
    if (rate_ == 0) rate_ = rate;
    if (rate != rate_) return;
    // A run that starts within two samples of the last one's end follows
    // it (the roundings of the card's times); one later, after silence.
    size_t at = samplesAt(since);
    // With 990 samples held, a run due at 1000 gets 10 samples of silence before it; one due at
    // 992 is appended directly.
    if (at > pcm_.size() + 2) pcm_.resize(at, 0x80);
    pcm_.insert(pcm_.end(), samples, samples + count);
}

// The product of a 64-bit time and a 32-bit rate can pass 64 bits, hence the wider type. Before
// the first sound there is no rate, and the answer is 0.
size_t SoundTrack::samplesAt(uint64_t since) const {
    return rate_ ? size_t((static_cast<unsigned __int128>(since) * rate_ + emu::Timer::kHz / 2) / emu::Timer::kHz) : 0;
}

void SoundTrack::endAt(uint64_t since) {
    if (rate_) pcm_.resize(samplesAt(since), 0x80);
}

bool Recorder::finish(uint64_t cycles, End end) {
    if (finished_) return result_;
    // Set first, so that later frames and sound are dropped and a second call returns the stored
    // result.
    finished_ = true;
    // With a frame time the last frame lasts its whole time, also when the
    // play was cut short.
    if (fpsNum_ && shown_ > 0) {
        // The moment the next frame would have started, so the last one gets a full frame time,
        // even when it is the only one.
        cycles = frameTimeAt(shown_ + 1);
        end = End::At;
    }
    // Failed outputs are finished too, which lets them drop their partial files. The result is
    // read afterwards because finishing can itself fail.
    for (auto& out : outputs_) out->finish(cycles, end);
    result_ = !failed();
    return result_;
}

bool Recorder::failed() const {
    for (const auto& out : outputs_)
        if (out->failed()) return true;
    return false;
}

}  // namespace recording
