// --export=NAME.mp4, .mkv or .webm: every frame shown, each at its time
// and for its duration (host/record/video_export.cpp writes the file).
#include "host/replaced_file.h"
#include "host/record/recording.h"

namespace recording {

namespace {

class VideoExport : public Output {
public:
    VideoExport(const Options& o, VideoKind kind) : o_(o), kind_(kind) {}

    bool begin(std::string& error) { return file_.begin(o_.exportPath, o_.overwrite, "--export: ", error); }

    void frame(const Shown& s) override {
        all_.shown(s.cycles);
        if (havePending_) writePending(all_.size() - 2, all_.start(all_.size() - 1));
        pending_ = shaped(s.picture, o_.aspect);
        havePending_ = true;
        ++written_;
    }

    void finish(uint64_t cycles, End end) override {
        if (!failed_ && !havePending_ && !video_) fail("--export: no frame was shown; no video written");
        if (havePending_) {
            size_t i = all_.size() - 1;
            writePending(i, end == End::At ? all_.since(cycles) : all_.end(i, cycles));
        }
        std::string error;
        if (video_ && !video_->close(error) && !failed_) fail("--export: " + error);
        video_.reset();
        if (!failed_ && !file_.commit(error)) fail(error);
        if (failed_) file_.abandon();
    }

private:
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
            video_ = openVideo(file_.path(), o_.exportPath, kind_, o_.lossless, error);
            if (!video_) return fail("--export: " + error);
        }
        if (!video_->add(pending_, ms, duration, error)) return fail("--export: " + error);
        lastMs_ = ms;
    }

    Options o_;
    VideoKind kind_;
    files::ReplacedFile file_;  // before video_: closed after it
    Timeline all_;       // every frame shown
    emu::Picture pending_;  // the frame whose length is not known yet
    bool havePending_ = false;
    int64_t lastMs_ = -1;
    std::unique_ptr<VideoWriter> video_;
};

}  // namespace

std::unique_ptr<Output> openVideoExport(const Options& o, VideoKind kind, std::string& error) {
    std::string missing = videoMissing(kind, o.lossless);
    if (!missing.empty()) {
        error = "--export: " + missing;
        return nullptr;
    }
    auto video = std::make_unique<VideoExport>(o, kind);
    if (!video->begin(error)) return nullptr;
    return video;
}

}  // namespace recording
