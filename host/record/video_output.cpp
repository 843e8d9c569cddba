// --export=NAME.mp4, .mkv or .webm: every frame shown, each at its time
// and for its duration, and the sound the Sound Blaster played as a track
// that keeps the frames' time (host/record/video_export.cpp writes the
// file): it goes out with the frames, up to the end of each, and at the end
// it is cut or filled with silence to the end of the last frame.
// 320x200 and 640x400 screens carry the 4:3 screen's shape as the pixels'
// aspect (SAR 5:6) on their untouched pixels unless --aspect=square; the
// picture is scaled whole (--scale); H.264 4:2:0, which needs even sizes,
// gets an odd picture's last column or row twice.
#include <algorithm>
#include <cstdio>

#include "host/record/recording.h"
#include "host/replaced_file.h"

namespace recording {

namespace {

class VideoExport : public Output {
public:
    VideoExport(const Options& o, VideoKind kind) : o_(o), kind_(kind) {}

    bool begin(std::string& error) { return file_.begin(o_.exportPath, o_.overwrite, "--export: ", error); }

    void frame(const Shown& s) override {
        all_.shown(s.cycles);
        if (havePending_) writePending(all_.size() - 2, all_.start(all_.size() - 1));
        if (scale_ == 0) settle(s.picture, s.wholeScreen);
        pending_ = evened(scaled(s.picture, scale_));
        havePending_ = true;
        ++written_;
    }

    void sound(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycles) override {
        if (all_.size() == 0) return;  // before the first frame: nothing of the play to go with
        track_.add(samples, count, rate, all_.since(cycles));
    }

    void finish(uint64_t cycles, End end) override {
        if (!failed_ && !havePending_ && !video_) fail("--export: no frame was shown; no video written");
        if (havePending_) {
            size_t i = all_.size() - 1;
            writePending(i, end == End::At ? all_.since(cycles) : all_.end(i, cycles));
        }
        std::string error;
        if (video_ && !failed_ && !track_.empty()) {
            track_.endAt(lastEnd_);
            if (!writeSound(track_.samples().size(), error)) fail("--export: " + error);
        }
        if (video_ && !video_->close(error) && !failed_) fail("--export: " + error);
        video_.reset();
        if (!failed_ && !file_.commit(error)) fail(error);
        if (failed_) file_.abandon();
    }

private:
    // The scale, the pixels' aspect and the padding, from the first picture.
    // The pixels are 5:6 where the picture is the whole of a 320x200 or
    // 640x400 mode (a 320x200 animation in a 640x480 mode has square ones).
    void settle(const emu::Picture& p, bool wholeScreen) {
        scale_ = o_.scale > 0 ? o_.scale : autoScale(p.width, p.height);
        if (o_.aspect != Aspect::Square && wholeScreen && tallPixels(p.width, p.height))
            settings_.sarNum = 5, settings_.sarDen = 6;
        uint32_t w = p.width * uint32_t(scale_), h = p.height * uint32_t(scale_);
        padWidth_ = w, padHeight_ = h;
        bool h264 = kind_ != VideoKind::WebM && !o_.lossless && !o_.chroma444;
        if (h264 && (w % 2 || h % 2)) {
            padWidth_ = w + w % 2, padHeight_ = h + h % 2;
            std::fprintf(stderr,
                         "zantor: the %ux%u picture is stored as %ux%u (H.264 4:2:0 needs even sizes: the last %s "
                         "twice)\n",
                         unsigned(w), unsigned(h), unsigned(padWidth_), unsigned(padHeight_),
                         w % 2 && h % 2 ? "column and row" : w % 2 ? "column" : "row");
        }
    }

    emu::Picture evened(emu::Picture p) const {
        if (p.width == padWidth_ && p.height == padHeight_) return p;
        emu::Picture out;
        out.width = uint16_t(padWidth_);
        out.height = uint16_t(padHeight_);
        out.graphics = p.graphics;
        out.rgb.resize(size_t(padWidth_) * padHeight_);
        for (uint32_t y = 0; y < padHeight_; ++y) {
            const uint32_t* src = &p.rgb[size_t(y < p.height ? y : p.height - 1) * p.width];
            uint32_t* dst = &out.rgb[size_t(y) * padWidth_];
            for (uint32_t x = 0; x < padWidth_; ++x) dst[x] = src[x < p.width ? x : p.width - 1];
        }
        return out;
    }

    // The waiting frame, frame i of the play, which ends at endCycles from
    // the first frame.  Two frames within one millisecond keep their order:
    // the later one a millisecond on.
    void writePending(size_t i, uint64_t endCycles) {
        havePending_ = false;
        if (failed_) return;
        int64_t ms = int64_t(unitsAt(all_.start(i), 1000));
        if (ms <= lastMs_) ms = lastMs_ + 1;
        int64_t to = int64_t(unitsAt(endCycles, 1000));
        int64_t duration = to > ms ? to - ms : 1;
        std::string error;
        if (!video_) {
            settings_.lossless = o_.lossless;
            settings_.chroma444 = o_.chroma444;
            settings_.soundRate = track_.rate();
            video_ = openVideo(file_.path(), o_.exportPath, kind_, settings_, error);
            if (!video_) return fail("--export: " + error);
            soundRate_ = track_.rate();
        }
        if (!video_->add(pending_, ms, duration, error)) return fail("--export: " + error);
        lastMs_ = ms;
        lastEnd_ = endCycles;
        if (!writeSound(track_.samplesAt(endCycles), error)) return fail("--export: " + error);
    }

    // The track's samples up to `upTo` (as far as they have come).
    bool writeSound(size_t upTo, std::string& error) {
        if (!soundRate_) return true;
        upTo = std::min(upTo, track_.samples().size());
        if (upTo <= soundWritten_) return true;
        if (!video_->addSound(track_.samples().data() + soundWritten_, upTo - soundWritten_, error)) return false;
        soundWritten_ = upTo;
        return true;
    }

    Options o_;
    VideoKind kind_;
    files::ReplacedFile file_;  // before video_: closed after it
    Timeline all_;              // every frame shown
    int scale_ = 0;             // 0 until the first frame
    uint32_t padWidth_ = 0, padHeight_ = 0;
    VideoSettings settings_;
    emu::Picture pending_;  // the frame whose length is not known yet
    bool havePending_ = false;
    int64_t lastMs_ = -1;
    uint64_t lastEnd_ = 0;      // the end of the last frame written, from the first
    SoundTrack track_;
    uint32_t soundRate_ = 0;    // the writer's track (0: none)
    size_t soundWritten_ = 0;   // samples of track_ given to it
    std::unique_ptr<VideoWriter> video_;
};

}  // namespace

std::unique_ptr<Output> openVideoExport(const Options& o, VideoKind kind, std::string& error) {
    std::string missing = videoMissing(kind, o.lossless);
    if (!missing.empty()) {
        error = "--export: " + missing;
        return nullptr;
    }
    if (o.chroma444 && !o.lossless && kind != VideoKind::WebM) {
        error = "--chroma=444 goes into .webm (VP9 profile 1), the 4:4:4 video browsers play; not \"" +
                o.exportPath + "\"";
        return nullptr;
    }
    if (o.lossless && kind == VideoKind::Mp4)
        std::fprintf(stderr, "zantor: --lossless into .mp4 is H.264 in RGB, which browsers show in false colours; "
                             "lossless .webm keeps the exact pixels there\n");
    auto video = std::make_unique<VideoExport>(o, kind);
    if (!video->begin(error)) return nullptr;
    return video;
}

}  // namespace recording
