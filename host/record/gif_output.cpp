// --export=NAME.gif: one pass of the play as an animated GIF.  In the
// looping play the frame that leads back to the first frame only ends the
// pass's last frame, and the GIF loops for ever; a play of n passes gives
// a GIF shown n times.  --aspect=4:3 stretches 320x200 and 640x400
// frames; --scale scales every frame whole.
#include "emu/host_run.h"
#include "host/record/recording.h"
#include "host/replaced_file.h"

namespace recording {

namespace {

class GifExport : public Output {
public:
    explicit GifExport(const Options& o) : o_(o) {}

    bool begin(std::string& error) { return file_.begin(o_.exportPath, o_.overwrite, "--export: ", error); }

    void frame(const Shown& s) override {
        loops_ = s.passes;
        size_t perPass = s.framesPerPass ? s.framesPerPass : 1;
        if (s.number <= perPass) {
            pass_.shown(s.cycles);
            if (s.number > 1) writePending(0);
            const bool stretch =
                o_.aspect == Aspect::FourThree && tallPixels(s.picture.width, s.picture.height);
            emu::Picture p;
            if (stretch) p = shaped(s.picture, o_.aspect);
            const emu::Picture& shape = stretch ? p : s.picture;
            if (scale_ == 0) scale_ = o_.scale > 0 ? o_.scale : autoScale(shape.width, shape.height);
            if (scale_ > 1) {
                pending_ = scaled(shape, scale_);
            } else {
                // Into the pixels of the frame before: no new buffer a frame.
                pending_.width = shape.width, pending_.height = shape.height,
                pending_.graphics = shape.graphics;
                pending_.rgb.assign(shape.rgb.begin(), shape.rgb.end());
                pending_.values.assign(shape.values.begin(), shape.values.end());
                pending_.palette.assign(shape.palette.begin(), shape.palette.end());
            }
            frames_ = s.number;
            ++written_;
        } else if (s.number == perPass + 1 && s.passes == 0) {
            pass_.shown(s.cycles);  // back to the first frame: the end of the pass
        }
        shown_ = s.number;
    }

    void finish(uint64_t cycles, End end) override {
        if (!failed_ && frames_ == 0) fail("--export: no frame was shown; no GIF written");
        // Cut short within the first pass: its last frame was shown until
        // now.
        if (end == End::At && frames_ == pass_.size() && shown_ <= frames_ && frames_ > 0) pass_.shown(cycles);
        if (!failed_) writePending(cycles);
        std::string error;
        if (gif_ && !gif_->close(error) && !failed_) fail("--export: " + error);
        gif_.reset();
        if (!failed_ && !file_.commit(error)) fail(error);
        if (failed_) file_.abandon();
    }

private:
    // The frame whose length is known now: the last of those kept.
    void writePending(uint64_t playEnd) {
        if (failed_) return;
        size_t i = frames_ - 1;
        uint32_t delay = uint32_t(unitsAt(pass_.end(i, playEnd), 100) - unitsAt(pass_.start(i), 100));
        std::string error;
        if (!gif_) {
            gif_ = openGif(file_.path(), o_.exportPath, loops_, o_.dither, error);
            if (!gif_) return fail(error);
        }
        if (!gif_->add(pending_, delay, error)) fail("--export: " + error);
    }

    Options o_;
    files::ReplacedFile file_;  // before gif_: closed after it
    Timeline pass_;      // the GIF's frames, and the frame that ends the pass
    size_t frames_ = 0;  // frames of pass_ that go into the GIF
    unsigned long shown_ = 0;
    int loops_ = 1;
    int scale_ = 0;  // 0 until the first frame
    emu::Picture pending_;  // the frame whose length is not known yet
    std::unique_ptr<GifWriter> gif_;
};

}  // namespace

std::unique_ptr<Output> openGifExport(const Options& o, std::string& error) {
    std::string missing = gifMissing();
    if (!missing.empty()) {
        error = "--export: " + missing;
        return nullptr;
    }
    // The frames' colours are numbered by the card's own values where it
    // has them (gif_export.cpp).
    hostrun::scanPixelValues();
    auto gif = std::make_unique<GifExport>(o);
    if (!gif->begin(error)) return nullptr;
    return gif;
}

}  // namespace recording
