// zanenc's FLI, FLC and FLH files: the frames from the input or a
// generator, encoded and written as they come.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "encoder/input.h"
#include "encoder/quantize.h"
#include "host/progress_line.h"
#include "zanenc/job.h"
#include "zanenc/output.h"

namespace zanenc {

// The header's speed field and what it holds; a warning when the player
// will not show the delay asked.
uint32_t speedField(const Job& job, std::string& holds) {
    // A raw value overrides any delay or step count and goes into the header unconverted; a
    // negative one means none was given.
    if (job.raw >= 0) {
        holds = "as given";
        return uint32_t(job.raw);
    }
    // Here -1 means no delay in milliseconds was asked, and the step count of the job is used
    // instead.
    long ms = job.ms >= 0 ? std::lround(job.ms) : -1;
    uint16_t steps = ms >= 0 ? enc::stepsForMilliseconds(uint32_t(ms)) : uint16_t(job.steps);
    // The comparison uses the delay before rounding, so 33.33 ms is not mistaken for 33. A
    // difference below 0.05 ms, half of the last digit the message prints, passes without a
    // warning. The message guards its division because steps can be 0.
    if (job.ms >= 0 && std::fabs(steps * stepMs() - job.ms) >= 0.05) {
        std::fprintf(stderr,
                     "zanenc: warning: %s: the player shows frames in steps of %.2f ms: %u step%s, %.1f ms a "
                     "frame (%.2f frames a second)\n",
                     job.speedGiven.c_str(), stepMs(), unsigned(steps), steps == 1 ? "" : "s", steps * stepMs(),
                     steps ? 1000.0 / (steps * stepMs()) : 0.0);
    }
    if (job.magic == enc::kMagicFlc && job.flcMilliseconds) {
        holds = "milliseconds";
        // A delay asked in milliseconds is stored rounded to a whole millisecond but not snapped
        // to the player's steps: 33.33 is stored as 33. The warning above may still have named the
        // step the player will use.
        return ms >= 0 ? uint32_t(ms) : enc::millisecondsForSteps(steps);
    }
    holds = job.magic == enc::kMagicFlc ? "steps + 50" : "steps";
    return enc::speedFieldForSteps(job.magic, steps);
}

// The limit is recognised by the wording of the encoder's message, so a change to that wording
// must be made here too, or the advice is no longer added.
std::string frameLimitAdvice(const std::string& error) {
    if (error.find("a frame body may hold") == std::string::npos) return error;
    return error + " (--max-frame-64k: leave it out for frames of any size)";
}

namespace {

// Where the frames come from and where they go, frame by frame.
class Encoder {
public:
    // Both are kept as references and must outlive the Encoder. The order of calls is start(),
    // then add() for each frame, then finish(); add(), check() and finish() use the stream that
    // start() makes.
    Encoder(const Job& job, Output& out) : job_(job), out_(out) {}

    // Sets the size and the kind's options; false with a message.
    void start(int w, int h, uint32_t speed) {
        // The size is kept for the preview pictures. Just one of the two streams is made below,
        // and which one exists tells the other methods the kind of file.
        w_ = w, h_ = h;
        if (job_.magic == enc::kMagicFlh) {
            enc::FlhOptions o;
            o.width = uint16_t(w);
            o.height = uint16_t(h);
            o.pitch = job_.pitch;
            o.speed = speed;
            o.ringFrame = job_.ring;
            flh_ = std::make_unique<enc::FlhStream>(o);
        } else {
            enc::FlicOptions o;
            o.magic = job_.magic;
            o.width = uint16_t(w);
            o.height = uint16_t(h);
            o.speed = speed;
            o.ringFrame = job_.ring;
            o.prefixChunk = job_.prefix;
            o.byteRunCountZero = job_.countZero;
            o.copyLayout = job_.copyLayout;
            o.copyBytes = job_.copyBytes;
            // The ring frame is made by the stream in finish() and never passes through add(), so
            // its plan is set here to match what add() sets on the other frames.
            if (job_.copy) o.ringPlan.pixels = enc::PixelPlan::FliCopy;
            if (job_.noPalette) o.ringPlan.palette = enc::PalettePlan::None;
            o.sixBitPalette = job_.shape.shortHeader;  // COLOR_64 chunks, retyped COLOR_256 on the way out
            // Both limits are lifted to the largest 32-bit value unless --max-frame-64k was given,
            // in which case the defaults of FlicOptions stand.
            if (!job_.max64k) o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
            flic_ = std::make_unique<enc::FlicStream>(o);
        }
    }
    // The exit status (kDone when the frame went out).
    int add(const enc::Frame* pal, const enc::FlhFrame* hi) {
        enc::Bytes rec;
        enc::FrameInfo info;
        std::string error;
        bool first = frames() == 0;
        bool ok;
        if (pal && (job_.copy || job_.noPalette || job_.shape.shortHeader)) {
            // The changes go into a copy because the preview below draws from *pal. With the
            // palette already cut to six bits, 255 would be 63 and the picture would come out
            // dark.
            enc::Frame planned = *pal;
            if (job_.copy) planned.plan.pixels = enc::PixelPlan::FliCopy;
            if (job_.noPalette) planned.plan.palette = enc::PalettePlan::None;
            if (job_.shape.shortHeader)
                for (uint8_t& c : planned.palette) c = uint8_t(c >> 2);
            ok = flic_->add(planned, rec, info, error);
        } else {
            // The caller passes one of pal and hi and null for the other, and it must suit the
            // stream: pal for FLI and FLC, hi for FLH.
            ok = pal ? flic_->add(*pal, rec, info, error) : flh_->add(*hi, rec, info, error);
        }
        if (!ok) return fail(kWorkFailed, frameLimitAdvice(error));
        // The prefix goes out ahead of the first frame's record, and only once that frame has been
        // encoded, so a refused first frame sends nothing to the output. An FLH stream has no
        // prefix to send.
        if (first && flic_ && !out_.leading(flic_->prefix())) return out_.writeFailed();
        if (!out_.frame(rec)) return out_.writeFailed();
        if (!job_.preview.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%05zu.png", frames());
            std::vector<uint8_t> rgb = pal ? enc::demo::toRgb(*pal, false) : enc::demo::toRgb(*hi);
            if (!enc::writePng((fs::path(job_.preview) / name).string(), w_, h_, rgb, error))
                return fail(kBadOption, error);
        }
        return kDone;
    }
    int finish() {
        enc::Bytes rec;
        enc::FrameInfo info;
        std::string error;
        bool ok = flic_ ? flic_->finish(rec, info, error) : flh_->finish(rec, info, error);
        if (!ok) return fail(kWorkFailed, frameLimitAdvice(error));
        // An empty record means there is no closing frame to write.
        if (!rec.empty() && !out_.frame(rec)) return out_.writeFailed();
        // The header is asked for last, when the stream has taken in every frame and the ring
        // frame.
        return out_.finish(flic_ ? flic_->header() : flh_->header());
    }
    size_t frames() const { return flic_ ? flic_->frames() : flh_ ? flh_->frames() : 0; }
    bool started() const { return flic_ || flh_; }
    bool check(std::string& error) { return flic_ ? flic_->check(error) : flh_->check(error); }

private:
    const Job& job_;
    Output& out_;
    int w_ = 0, h_ = 0;
    std::unique_ptr<enc::FlicStream> flic_;
    std::unique_ptr<enc::FlhStream> flh_;
};

// Each channel loses its low three bits: 200, 100, 50 becomes 25, 12, 6.
enc::FlhFrame toHiColor(const enc::RgbPicture& f) {
    enc::FlhFrame g;
    g.pixels.resize(size_t(f.width) * f.height);
    for (size_t i = 0; i < g.pixels.size(); ++i)
        g.pixels[i] = enc::rgb15(f.rgb[3 * i] >> 3, f.rgb[3 * i + 1] >> 3, f.rgb[3 * i + 2] >> 3);
    return g;
}

// A negative count means the total is not known: "12 of 48" becomes just "12".
std::string ofCount(size_t done, long count) {
    return count >= 0 ? std::to_string(done) + " of " + std::to_string(count) : std::to_string(done);
}

// Frames from --from.  The exit status.
int fromInput(Job job, const fs::path& output, Output& out, progress::Line& line, int& w, int& h) {
    std::string error;
    std::unique_ptr<enc::FrameSource> src = enc::openFrames(job.from, error);
    if (!src) return fail(kWorkFailed, error);
    // The video's rate is used only when the user gave no speed of any sort. A rate of 25 sets ms
    // to 40, which then takes precedence over job.steps. The job is passed by value so that it can
    // be changed here.
    if (!job.speedSet && job.raw < 0 && src->rate() > 0) {
        job.ms = 1000.0 / src->rate();  // the video's own rate
        char said[64];
        std::snprintf(said, sizeof said, "the video's %.3g frames a second", src->rate());
        job.speedGiven = said;
    }
    const bool flh = job.magic == enc::kMagicFlh;
    enc::PaletteMaker colours(job.palette, job.dither);
    long count = src->count();
    enc::RgbPicture pic;
    std::string holds;
    uint32_t speed = 0;
    Encoder e(job, out);
    // Frame n read: the first sets the size, and what the kind of file
    // refuses of it is said now, before the rest is read.
    auto arrived = [&](size_t n) -> int {
        // With two passes frame 1 arrives twice. started() keeps the second arrival from setting
        // up the stream again, and it goes on to the size check like any later frame.
        if (n == 1 && !e.started()) {
            w = pic.width, h = pic.height;
            if (w > 0xFFFF || h > 0xFFFF) return fail(kWorkFailed, "frames are too large");
            speed = speedField(job, holds);
            // The sound is paced by the delay asked, or else by the step count turned into
            // milliseconds.
            out.soundPace(job.ms >= 0 ? job.ms : job.steps * stepMs());
            e.start(w, h, speed);
            if (!e.check(error)) return fail(kWorkFailed, frameLimitAdvice(error));
            return kDone;
        }
        if (pic.width == w && pic.height == h) return kDone;
        return fail(kWorkFailed, "frame " + std::to_string(n) + " of " + job.from + " is " +
                                     std::to_string(pic.width) + "x" + std::to_string(pic.height) +
                                     ", not the size of the first frame (" + std::to_string(w) + "x" +
                                     std::to_string(h) + ")");
    };
    // Where the input stopped short (a video cut, a gap in a pattern), said
    // once after the first pass.
    auto shortfall = [&] {
        std::string said = src->shortfall();
        if (!said.empty()) line.say("zanenc: warning: " + said);
    };
    int rc;
    // FLH pixels carry their own colours, so no palette is gathered for them and one pass is
    // enough.
    if (!flh && colours.twoPasses()) {
        // The first pass: the colours of every frame.
        size_t n = 0;
        while (src->next(pic, error)) {
            ++n;
            if ((rc = arrived(n)) != kDone) return rc;
            if (!colours.look(pic, error)) return fail(kWorkFailed, error);
            line.show("reading " + ofCount(n, count) + " frames");
        }
        if (!error.empty()) return fail(kWorkFailed, error);
        if (n == 0) return fail(kWorkFailed, "no frames in " + job.from);
        shortfall();
        // From here on count is the number of frames really read, not the source's estimate. The
        // progress line uses it, and the second pass is checked against it.
        count = long(n);
        line.show(colours.exact() ? "colours of " + std::to_string(n) + " frames"
                                  : "one palette for " + std::to_string(n) + " frames");
        // The palette must be made before the second pass, whose convert() calls depend on it, and
        // the source must be back at its first frame.
        if (!colours.make(error) || !src->rewind(error)) return fail(kWorkFailed, error);
    }
    size_t n = 0;
    while (src->next(pic, error)) {
        ++n;
        if ((rc = arrived(n)) != kDone) return rc;
        if (flh) {
            enc::FlhFrame f = toHiColor(pic);
            rc = e.add(nullptr, &f);
        } else {
            enc::Frame f;
            if (!colours.convert(pic, f, error)) return fail(kWorkFailed, error);
            rc = e.add(&f, nullptr);
        }
        if (rc != kDone) return rc;
        line.show("encoding " + ofCount(n, count) + " frames");
    }
    if (!error.empty()) return fail(kWorkFailed, error);
    if (n == 0) return fail(kWorkFailed, "no frames in " + job.from);
    // With two passes the shortfall was already reported after the first one.
    if (flh || !colours.twoPasses()) shortfall();
    // The palette was made from the first pass, so a second pass of another length is refused: 100
    // frames and then 98 is an error. In a single pass count is only what the source announced,
    // and a difference is let through.
    if (long(n) != count && count >= 0 && colours.twoPasses() && !flh)
        return fail(kWorkFailed, job.from + " gave " + std::to_string(n) + " frames the second time, not " +
                                     std::to_string(count));
    rc = e.finish();
    if (rc != kDone) return rc;
    line.done(std::to_string(n) + " frames encoded");
    if (!flh && !colours.exact())
        std::printf("%s: more than 256 colours, reduced to %s\n", output.string().c_str(),
                    job.palette == enc::PaletteScope::Global ? "one palette" : "a palette per frame");
    std::printf("%s: %dx%d, %zu frames, %zu bytes, speed field %lu (%s)\n", output.string().c_str(), w, h, n,
                out.bytes(), static_cast<unsigned long>(speed), holds.c_str());
    return kDone;
}

// Frames from a generator.  The exit status.
int fromGenerator(const Job& job, const fs::path& output, Output& out, progress::Line& line) {
    const bool flh = job.magic == enc::kMagicFlh;
    int w = job.width, h = job.height;
    // Without a width both sides are replaced: 320x200 for FLI, 640x480 for FLC and FLH.
    if (!w) {
        w = job.magic == enc::kMagicFli ? 320 : 640;
        h = job.magic == enc::kMagicFli ? 200 : 480;
    }
    // With no generator named, FLH gets balls, FLC gets sunset and FLI gets plasma.
    std::string gen = job.gen.empty() ? (flh ? "balls" : job.magic == enc::kMagicFlc ? "sunset" : "plasma") : job.gen;
    std::vector<enc::Frame> pal;
    std::vector<enc::FlhFrame> hi;
    if (gen == "balls")
        hi = enc::demo::balls(w, h, job.frames);
    else
        pal = gen == "plasma"   ? enc::demo::plasma(w, h, job.frames)
              : gen == "sunset" ? enc::demo::sunset(w, h, job.frames)
                                : enc::demo::render(w, h, job.frames);
    std::string holds;
    uint32_t speed = speedField(job, holds);
    Encoder e(job, out);
    out.soundPace(job.ms >= 0 ? job.ms : job.steps * stepMs());
    e.start(w, h, speed);
    size_t n = flh ? hi.size() : pal.size();
    for (size_t i = 0; i < n; ++i) {
        int rc = flh ? e.add(nullptr, &hi[i]) : e.add(&pal[i], nullptr);
        if (rc != kDone) return rc;
        line.show("encoding " + ofCount(i + 1, long(n)) + " frames");
    }
    // The file is complete only after this: it adds the closing record, if there is one, and hands
    // over the header.
    int rc = e.finish();
    if (rc != kDone) return rc;
    line.done(std::to_string(n) + " frames encoded");
    std::printf("%s: %dx%d, %zu frames, %zu bytes, speed field %lu (%s)\n", output.string().c_str(), w, h, n,
                out.bytes(), static_cast<unsigned long>(speed), holds.c_str());
    return kDone;
}

}  // namespace

int run(const Job& job, const fs::path& output) {
    if (!job.preview.empty()) {
        std::error_code ec;
        // A folder that already exists is not an error here. Making it before any encoding means a
        // bad path is reported at once.
        fs::create_directories(job.preview, ec);
        if (ec) return fail(kBadOption, "cannot make the folder " + job.preview + ": " + ec.message());
    }
    // A rate of 0 means no sound was asked for. The test comes before the deep-colour branch so
    // that those kinds are refused as well.
    if (job.shape.sound.rate && job.magic != enc::kMagicFli && job.magic != enc::kMagicFlc)
        return fail(kBadOption, "--audio: FLI and FLC files only");
    // deepFile checks for an existing file and saves the result itself, so it is called before an
    // Output is made for the same path.
    if (job.magic == kKindDta || job.magic == kKindFlx) return deepFile(job, output);
    Output out(output, job.shape);
    int rc = out.open(job.overwrite);
    if (rc != kDone) return rc;
    progress::Line line("zanenc");
    int w = 0, h = 0;
    return job.from.empty() ? fromGenerator(job, output, out, line) : fromInput(job, output, out, line, w, h);
}

}  // namespace zanenc
