// zanenc: writes FLI, FLC and FLH animations from PNG frames (a folder or a
// numbered pattern), from a video file or from a built-in generator, and
// the demo files.  Real input goes through frame by frame: the memory of a
// few frames whatever its length (two passes over it when one palette is
// made for all frames).  The file is written beside OUTPUT and renamed
// when it is whole (host/replaced_file.h).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "encoder/input.h"
#include "host/licence.h"
#include "host/progress_line.h"
#include "host/replaced_file.h"
#include "play/speed.h"
#include "encoder/quantize.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: zanenc [options] OUTPUT.fli|OUTPUT.flc|OUTPUT.flh|OUTPUT.dta|OUTPUT.flx\n"
    "       zanenc demo [--overwrite] DIR\n"
    "\n"
    "Input (a generator when --from is not given):\n"
    "  --from=DIR        frames from the PNG files in DIR, numbered names in numeric\n"
    "                    order (f2 before f10)\n"
    "  --from=PATTERN    the PNG files a printf pattern names (f%04d.png, f%d.png),\n"
    "                    from the first of the numbers 0 to 4 that exists to the first\n"
    "                    number missing\n"
    "  --from=VIDEO      the frames of a video file (FFmpeg's libraries)\n"
    "  --gen=NAME        frames from a generator: plasma, sunset, render or balls\n"
    "                    (default: plasma for FLI, sunset for FLC, balls for FLH)\n"
    "  --size=WxH        generator picture size (default 320x200 for FLI, 640x480 otherwise)\n"
    "  --frames=N        generator frame count (default 48)\n"
    "Speed (one of them; a video's own rate when none is given):\n"
    "  --speed=STEPS     delay between frames in the player's steps of 13.95 ms (default 4)\n"
    "  --speed-ms=MS     the delay in milliseconds\n"
    "  --fps=N           N frames a second (29.97 or 30000/1001 too)\n"
    "                    The player shows frames in whole steps: a delay that is not\n"
    "                    one is rounded, with a warning that says the time it plays at.\n"
    "  --flc-speed-field=ms|steps  what an FLC header's speed field holds: milliseconds\n"
    "                    (default; the published format, read so by other players and\n"
    "                    by zantor) or steps + 50 (the rule of ZANTOR.EXE)\n"
    "  --speed-raw=N     the header speed field exactly as written\n"
    "Colours and frames:\n"
    "  --palette=per-frame|global  more than 256 colours in the input are reduced\n"
    "                    with libimagequant: the best palette for each frame, or one\n"
    "                    for the whole animation (default global)\n"
    "  --dither          dither the reduced colours\n"
    "  --no-palette      no palette chunk in any frame: the pictures show in the\n"
    "                    palette the video BIOS set (the preview keeps the frames' own)\n"
    "  --max-frame-64k   every FLI/FLC frame body within 64 KB, for players that read\n"
    "                    a frame into one 64 KB buffer (default: frames of any size)\n"
    "  --no-ring         leave out the ring frame (players then loop back to frame 1)\n"
    "  --pitch=BYTES     FLH bytes per screen line (default 1280 up to width 640, else 2 x width)\n"
    "  --kind=fli|flc|flh|dta|flx  the kind of file (default: from OUTPUT's extension)\n"
    "Deep colour (.dta: magic AF44h, 15-, 16- or 24-bit pixels; .flx: magic AF12h,\n"
    "depth 16, RGB555 pixels):\n"
    "  --depth=15|16|24  the pixels of a .dta file (default 16)\n"
    "  --every-chunk     frame 1 a byte run of pixels (25), then in turn a delta (27),\n"
    "                    a copy (26), a delta (7), a byte run (15), a copy (16) and\n"
    "                    black with a delta (13); otherwise later frames are deltas\n"
    "                    The speed field holds milliseconds, as an FLC's\n"
    "                    (--flc-speed-field=steps: steps, +50 for .flx)\n"
    "Files as other programs write them:\n"
    "  --prefix          a prefix record (magic F100h) before frame 1\n"
    "  --byte-run-count-zero  BYTE_RUN lines with a packet count of 0\n"
    "  --copy=rows|padded|window[:BYTES]  every frame's pixels as one FLI_COPY chunk:\n"
    "                    rows of the width (width x height bytes), rows padded to a\n"
    "                    multiple of 4 bytes, or the 64000-byte window (its first BYTES)\n"
    "  --short-last-record  the last record and the header's file size count a pad\n"
    "                    byte that is not written (as some editors write files)\n"
    "  --short-last-record=chunk  the same byte counted by the last chunk too: its\n"
    "                    size even, its content odd, the pad not written (the\n"
    "                    last chunk must have an odd content)\n"
    "  --frame-count=N   the header's frame count as written (0: as some converters leave it)\n"
    "  --frame-magic=TYPE  every frame record's type word (hexadecimal: F5FA as some\n"
    "                    files mark them; default F1FA)\n"
    "  --short-header    FLC: a 12-byte header (file size, magic, frames, width, height;\n"
    "                    no speed), frame 1 at offset 12, and COLOR_256 chunks holding\n"
    "                    6-bit values, as one game's files have them\n"
    "  --header-size=WxH  the header's width and height as written (0x0 as some\n"
    "                    converters leave them)\n"
    "  --record=TYPE@N   a non-frame record of TYPE (hexadecimal: F100, F1E0, F1FB, F1FC,\n"
    "                    ...) before frame record N (the ring frame is the last; one more:\n"
    "                    after it); repeatable\n"
    "  --audio=WAV       an audio record (AAAAh: unsigned 8-bit mono samples at the WAV's\n"
    "                    rate) before every frame record, each with its frame's time of\n"
    "                    the sound (FLI and FLC)\n"
    "Output:\n"
    "  --overwrite       replace OUTPUT when it exists (otherwise it is kept and refused)\n"
    "  --preview=DIR     also write the frames as DIR/frame00001.png, ...\n"
    "  --verbose         FFmpeg's own messages about a video input (kept off otherwise)\n"
    "  --version         the version\n"
    "\n"
    "'zanenc demo DIR' writes DIR/demo.fli (320x200), DIR/demo.flc (640x480),\n"
    "DIR/demo.flh (640x480, 15-bit) and DIR/render.flc (640x480, rendered frames\n"
    "of far more than 64 KB each).\n"
    "\n"
    "A video cut short or damaged gives the frames decoded before the fault, with a\n"
    "warning (exit 0); a pattern that stops at a missing number before others says so.\n"
    "\n"
    "Exit status: 0 done, 1 an error of the work (an input that cannot be read or\n"
    "encoded), 2 a bad option or a file that cannot be written, 128+n ended by\n"
    "signal n.\n";

enum Exit { kDone = 0, kWorkFailed = 1, kBadOption = 2 };

#ifndef ZANTOR_VERSION
#define ZANTOR_VERSION "0.0"
#endif

int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "zanenc: %s\n", msg.c_str());
    return code;
}

// ------------------------------------------------------------ the output file

void onSignal(int sig) {
    files::removeTemporaries();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The file being written beside OUTPUT (files::ReplacedFile), renamed at
// the end.  The records go out as they come; the header, which needs the
// whole file, last.  The shapes of --record, --short-last-record (=chunk)
// and --frame-count are applied on the way.
class Output {
public:
    Output(fs::path path, const enc::FileShape& shape) : path_(std::move(path)), shape_(shape), sound_(shape.sound) {}
    // The sound's samples a frame: those of ms milliseconds.
    void soundPace(double ms) { sound_.perFrame = uint32_t(std::lround(sound_.rate * ms / 1000.0)); }
    ~Output() {
        if (file_) std::fclose(file_);
    }

    int open(bool overwrite) {
        std::string error;
        if (!part_.begin(path_.string(), overwrite, "", error)) return fail(kBadOption, error);
        file_ = std::fopen(part_.path().c_str(), "wb");
        if (!file_) return writeFailed();
        enc::Bytes room(enc::headerLength(shape_), 0);  // the header's place
        return put(room) ? kDone : kBadOption;
    }
    // Records before the frames (the prefix record).
    bool leading(const enc::Bytes& b) { return b.empty() || (mark(b), put(b)); }
    // The next frame record, the non-frame records asked before it first.
    bool frame(const enc::Bytes& given) {
        ++frameRecords_;
        if (!extras(frameRecords_)) return false;
        if (sound_.rate && !put(enc::audioRecord(sound_, frameRecords_ - 1))) return false;
        enc::Bytes b = given;
        enc::shapeFrameRecord(b, shape_);
        mark(b);
        if (frameRecords_ <= 2) frameOffsets_[frameRecords_ - 1] = written_;
        return put(b);
    }
    // The header, the records asked after the last frame record, and the
    // file under its name.  The exit status.
    int finish(enc::HeaderFields h) {
        for (const enc::FileShape::Record& r : shape_.records)
            if (r.beforeFrame < 1 || r.beforeFrame > frameRecords_ + 1)
                return fail(kBadOption, "--record: a record before frame record " + std::to_string(r.beforeFrame) +
                                            " of " + std::to_string(frameRecords_) + " (at most " +
                                            std::to_string(frameRecords_ + 1) + ": after the last)");
        if (!extras(frameRecords_ + 1)) return writeFailed();
        uint32_t size = uint32_t(written_);
        if (shape_.shortLastChunk) {
            size_t chunk = 0;
            std::string error;
            if (!enc::lastChunkForPad(lastRecord_, 0, h.magic == enc::kMagicFlh, chunk, error))
                return fail(kWorkFailed, "--short-last-record=chunk: " + error);
            uint32_t chunkSize = uint32_t(lastRecord_[chunk]) | uint32_t(lastRecord_[chunk + 1]) << 8 |
                                 uint32_t(lastRecord_[chunk + 2]) << 16 | uint32_t(lastRecord_[chunk + 3]) << 24;
            if (!patch32(lastAt_ + long(chunk), chunkSize + 1)) return writeFailed();
        }
        if ((shape_.shortLastRecord || shape_.shortLastChunk) && lastAt_ > 0) {
            ++size;
            if (!patch32(lastAt_, lastSize_ + 1)) return writeFailed();
        }
        h.size = size;
        if (h.magic == enc::kMagicFlc && frameRecords_ > 0) {
            h.frame1Offset = uint32_t(frameOffsets_[0]);
            if (frameRecords_ > 1) h.frame2Offset = uint32_t(frameOffsets_[1]);
        }
        enc::Bytes head = enc::shapedHeader(h, shape_);
        if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(head.data(), 1, head.size(), file_) != head.size())
            return writeFailed();
        int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0) return writeFailed();
        std::string error;
        if (!part_.commit(error)) return fail(kBadOption, error);
        return kDone;
    }
    size_t bytes() const { return written_; }
    int writeFailed() const { return fail(kBadOption, "cannot write " + files::failure(path_.string(), errno)); }

private:
    bool extras(size_t before) {
        for (const enc::FileShape::Record& r : shape_.records)
            if (r.beforeFrame == before) {
                enc::Bytes b = enc::nonFrameRecord(r.type);
                mark(b);
                if (!put(b)) return false;
            }
        return true;
    }
    void mark(const enc::Bytes& b) {
        if (shape_.shortLastChunk) lastRecord_ = b;
        lastAt_ = long(written_);
        lastSize_ = b.size() >= 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }
    bool put(const enc::Bytes& b) {
        if (std::fwrite(b.data(), 1, b.size(), file_) != b.size()) return false;
        written_ += b.size();
        return true;
    }
    bool patch32(long at, uint32_t v) {
        uint8_t d[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return std::fseek(file_, at, SEEK_SET) == 0 && std::fwrite(d, 1, 4, file_) == 4 &&
               std::fseek(file_, 0, SEEK_END) == 0;
    }

    fs::path path_;
    const enc::FileShape& shape_;
    enc::FileShape::Sound sound_;
    files::ReplacedFile part_;
    std::FILE* file_ = nullptr;
    size_t written_ = 0;
    size_t frameRecords_ = 0;
    size_t frameOffsets_[2] = {0, 0};
    long lastAt_ = 0;
    uint32_t lastSize_ = 0;
    enc::Bytes lastRecord_;  // with --short-last-record=chunk
};

// ------------------------------------------------------------ the job

struct Job {
    uint16_t magic = enc::kMagicFli;
    std::string gen, from, preview;
    int width = 0, height = 0, frames = 48;
    long steps = 4, raw = -1;
    double ms = -1;                      // the delay asked in milliseconds (--speed-ms, --fps)
    std::string speedGiven;              // the option that gave it, for the warning
    bool speedSet = false;               // --speed, --speed-ms or --fps given
    bool flcMilliseconds = true;         // FLC speed field in ms, else steps + 50
    enc::PaletteScope palette = enc::PaletteScope::Global;
    bool dither = false;
    uint32_t pitch = 0;
    bool ring = true;
    bool max64k = false, prefix = false, countZero = false;
    bool copy = false;  // --copy: every frame's pixels in one FLI_COPY chunk
    bool noPalette = false;
    enc::FlicOptions::CopyLayout copyLayout = enc::FlicOptions::CopyLayout::Window;
    uint32_t copyBytes = 0;
    bool overwrite = false;
    enc::FileShape shape;
    int depth = 16;           // deep-colour files
    bool everyChunk = false;
};

constexpr uint16_t kKindDta = 1, kKindFlx = 2;  // kinds besides the three magics

double stepMs() { return speed::kStepMs; }

// The header's speed field and what it holds; a warning when the player
// will not show the delay asked.
uint32_t speedField(const Job& job, std::string& holds) {
    if (job.raw >= 0) {
        holds = "as given";
        return uint32_t(job.raw);
    }
    long ms = job.ms >= 0 ? std::lround(job.ms) : -1;
    uint16_t steps = ms >= 0 ? enc::stepsForMilliseconds(uint32_t(ms)) : uint16_t(job.steps);
    if (job.ms >= 0 && std::fabs(steps * stepMs() - job.ms) >= 0.05) {
        std::fprintf(stderr,
                     "zanenc: warning: %s: the player shows frames in steps of %.2f ms: %u step%s, %.1f ms a "
                     "frame (%.2f frames a second)\n",
                     job.speedGiven.c_str(), stepMs(), unsigned(steps), steps == 1 ? "" : "s", steps * stepMs(),
                     steps ? 1000.0 / (steps * stepMs()) : 0.0);
    }
    if (job.magic == enc::kMagicFlc && job.flcMilliseconds) {
        holds = "milliseconds";
        return ms >= 0 ? uint32_t(ms) : enc::millisecondsForSteps(steps);
    }
    holds = job.magic == enc::kMagicFlc ? "steps + 50" : "steps";
    return enc::speedFieldForSteps(job.magic, steps);
}

std::string frameLimitAdvice(const std::string& error) {
    if (error.find("a frame body may hold") == std::string::npos) return error;
    return error + " (--max-frame-64k: leave it out for frames of any size)";
}

// Where the frames come from and where they go, frame by frame.
class Encoder {
public:
    Encoder(const Job& job, Output& out) : job_(job), out_(out) {}

    // Sets the size and the kind's options; false with a message.
    void start(int w, int h, uint32_t speed) {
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
            if (job_.copy) o.ringPlan.pixels = enc::PixelPlan::FliCopy;
            if (job_.noPalette) o.ringPlan.palette = enc::PalettePlan::None;
            o.sixBitPalette = job_.shape.shortHeader;  // COLOR_64 chunks, retyped COLOR_256 on the way out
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
            enc::Frame planned = *pal;
            if (job_.copy) planned.plan.pixels = enc::PixelPlan::FliCopy;
            if (job_.noPalette) planned.plan.palette = enc::PalettePlan::None;
            if (job_.shape.shortHeader)
                for (uint8_t& c : planned.palette) c = uint8_t(c >> 2);
            ok = flic_->add(planned, rec, info, error);
        } else {
            ok = pal ? flic_->add(*pal, rec, info, error) : flh_->add(*hi, rec, info, error);
        }
        if (!ok) return fail(kWorkFailed, frameLimitAdvice(error));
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
        if (!rec.empty() && !out_.frame(rec)) return out_.writeFailed();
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

enc::FlhFrame toHiColor(const enc::RgbPicture& f) {
    enc::FlhFrame g;
    g.pixels.resize(size_t(f.width) * f.height);
    for (size_t i = 0; i < g.pixels.size(); ++i)
        g.pixels[i] = enc::rgb15(f.rgb[3 * i] >> 3, f.rgb[3 * i + 1] >> 3, f.rgb[3 * i + 2] >> 3);
    return g;
}

std::string ofCount(size_t done, long count) {
    return count >= 0 ? std::to_string(done) + " of " + std::to_string(count) : std::to_string(done);
}

// Frames from --from.  The exit status.
int fromInput(Job job, const fs::path& output, Output& out, progress::Line& line, int& w, int& h) {
    std::string error;
    std::unique_ptr<enc::FrameSource> src = enc::openFrames(job.from, error);
    if (!src) return fail(kWorkFailed, error);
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
        if (n == 1 && !e.started()) {
            w = pic.width, h = pic.height;
            if (w > 0xFFFF || h > 0xFFFF) return fail(kWorkFailed, "frames are too large");
            speed = speedField(job, holds);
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
        count = long(n);
        line.show(colours.exact() ? "colours of " + std::to_string(n) + " frames"
                                  : "one palette for " + std::to_string(n) + " frames");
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
    if (flh || !colours.twoPasses()) shortfall();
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
    if (!w) {
        w = job.magic == enc::kMagicFli ? 320 : 640;
        h = job.magic == enc::kMagicFli ? 200 : 480;
    }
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
    int rc = e.finish();
    if (rc != kDone) return rc;
    line.done(std::to_string(n) + " frames encoded");
    std::printf("%s: %dx%d, %zu frames, %zu bytes, speed field %lu (%s)\n", output.string().c_str(), w, h, n,
                out.bytes(), static_cast<unsigned long>(speed), holds.c_str());
    return kDone;
}

// A picture in the pixels of a deep-colour file of the depth (depth 16 of
// an .flx file is RGB555), and those pixels as the screen shows them.
uint32_t deepPixel(const uint8_t* c, int depth) {
    if (depth == 24) return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    if (depth == 16) return uint32_t(c[0] >> 3) << 11 | uint32_t(c[1] >> 2) << 5 | (c[2] >> 3);
    return uint32_t(c[0] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | (c[2] >> 3);
}
void deepRgb(uint32_t p, int depth, uint8_t* c) {
    auto w5 = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
    auto w6 = [](uint32_t v) { return uint8_t(v << 2 | v >> 4); };
    if (depth == 24) {
        c[0] = uint8_t(p >> 16), c[1] = uint8_t(p >> 8), c[2] = uint8_t(p);
    } else if (depth == 16) {
        c[0] = w5(p >> 11 & 31), c[1] = w6(p >> 5 & 63), c[2] = w5(p & 31);
    } else {
        c[0] = w5(p >> 10 & 31), c[1] = w5(p >> 5 & 31), c[2] = w5(p & 31);
    }
}

// A deep-colour file, from the generator's frames or the input's, made
// whole in memory.  The exit status.
int deepFile(const Job& job, const fs::path& output) {
    std::error_code ec;
    if (fs::exists(output, ec) && !job.overwrite)
        return fail(kBadOption, output.string() + " already exists; --overwrite replaces it");
    const bool flx = job.magic == kKindFlx;
    const int depth = flx ? 15 : job.depth;
    std::vector<enc::RgbPicture> pictures;
    std::string error;
    if (!job.from.empty()) {
        std::unique_ptr<enc::FrameSource> src = enc::openFrames(job.from, error);
        if (!src) return fail(kWorkFailed, error);
        enc::RgbPicture pic;
        while (src->next(pic, error)) {
            if (!pictures.empty() && (pic.width != pictures[0].width || pic.height != pictures[0].height))
                return fail(kWorkFailed, "the frames of " + job.from + " are not all of one size");
            pictures.push_back(pic);
        }
        if (!error.empty()) return fail(kWorkFailed, error);
        if (pictures.empty()) return fail(kWorkFailed, job.from + " holds no frames");
    } else {
        const int w = job.width ? job.width : 640, h = job.width ? job.height : 480;
        const std::string gen = job.gen.empty() ? "sunset" : job.gen;
        std::vector<std::vector<uint8_t>> rgb;
        if (gen == "balls") {
            for (const enc::FlhFrame& f : enc::demo::balls(w, h, job.frames)) rgb.push_back(enc::demo::toRgb(f));
        } else {
            std::vector<enc::Frame> pal = gen == "plasma"   ? enc::demo::plasma(w, h, job.frames)
                                          : gen == "render" ? enc::demo::render(w, h, job.frames)
                                                            : enc::demo::sunset(w, h, job.frames);
            for (const enc::Frame& f : pal) rgb.push_back(enc::demo::toRgb(f, false));
        }
        for (auto& r : rgb) pictures.push_back({w, h, std::move(r)});
    }
    const int w = pictures[0].width, h = pictures[0].height;
    if (w > 0xFFFF || h > 0xFFFF) return fail(kWorkFailed, "frames are too large");
    static const enc::DeepPlan kTurns[] = {enc::DeepPlan::Delta,     enc::DeepPlan::Copy,   enc::DeepPlan::Delta7,
                                           enc::DeepPlan::ByteRun15, enc::DeepPlan::Copy16, enc::DeepPlan::Black};
    std::vector<enc::DeepFrame> frames(pictures.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].pixels.resize(size_t(w) * h);
        for (size_t k = 0; k < frames[i].pixels.size(); ++k)
            frames[i].pixels[k] = deepPixel(&pictures[i].rgb[3 * k], depth);
        if (job.everyChunk) frames[i].plan = i ? kTurns[(i - 1) % 6] : enc::DeepPlan::ByteRun;
    }
    enc::DeepOptions o;
    o.magic = flx ? enc::kMagicFlc : enc::kMagicFlh;
    o.depth = int16_t(flx ? 16 : depth);
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    std::string holds;
    // Both kinds hold milliseconds, as an FLC's field does; with
    // --flc-speed-field=steps the DOS program's rule: steps for AF44h (as an
    // FLH's), steps + 50 for AF12h.
    Job pace = job;
    pace.magic = !flx && !job.flcMilliseconds ? enc::kMagicFlh : enc::kMagicFlc;
    o.speed = speedField(pace, holds);
    o.ringFrame = job.ring;
    enc::Encoded e = enc::encodeDeep(o, frames);
    if (!e.ok) return fail(kWorkFailed, e.error);
    std::string shapeError;
    if (!enc::reshapeFile(e, job.shape, shapeError)) return fail(kBadOption, shapeError);
    if (!job.preview.empty()) {
        for (size_t i = 0; i < frames.size(); ++i) {
            std::vector<uint8_t> rgb(size_t(w) * h * 3);
            for (size_t k = 0; k < frames[i].pixels.size(); ++k) deepRgb(frames[i].pixels[k], depth, &rgb[3 * k]);
            char name[32];
            std::snprintf(name, sizeof name, "frame%05zu.png", i + 1);
            if (!enc::writePng((fs::path(job.preview) / name).string(), w, h, rgb, error)) return fail(kBadOption, error);
        }
    }
    if (!enc::saveFile(output.string(), e.file)) return fail(kBadOption, "cannot write " + output.string());
    std::printf("%s: %dx%d, %zu frames, %d-bit pixels, %zu bytes, speed field %lu (%s)\n", output.string().c_str(), w,
                h, frames.size(), depth, e.file.size(), static_cast<unsigned long>(o.speed), holds.c_str());
    return kDone;
}

int run(const Job& job, const fs::path& output) {
    if (!job.preview.empty()) {
        std::error_code ec;
        fs::create_directories(job.preview, ec);
        if (ec) return fail(kBadOption, "cannot make the folder " + job.preview + ": " + ec.message());
    }
    if (job.shape.sound.rate && job.magic != enc::kMagicFli && job.magic != enc::kMagicFlc)
        return fail(kBadOption, "--audio: FLI and FLC files only");
    if (job.magic == kKindDta || job.magic == kKindFlx) return deepFile(job, output);
    Output out(output, job.shape);
    int rc = out.open(job.overwrite);
    if (rc != kDone) return rc;
    progress::Line line("zanenc");
    int w = 0, h = 0;
    return job.from.empty() ? fromGenerator(job, output, out, line) : fromInput(job, output, out, line, w, h);
}

bool number(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// N, N.M or N/M frames a second.
bool rate(const char* text, double& out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text) return false;
    if (*end == '/') {
        const char* d = end + 1;
        double den = std::strtod(d, &end);
        if (end == d || den <= 0) return false;
        v /= den;
    }
    if (*end || !(v > 0) || v > 1000) return false;
    out = v;
    return true;
}

uint16_t kindOf(const std::string& s) {
    std::string k = s;
    std::transform(k.begin(), k.end(), k.begin(), ::tolower);
    if (k == "fli" || k == ".fli") return enc::kMagicFli;
    if (k == "flc" || k == ".flc") return enc::kMagicFlc;
    if (k == "flh" || k == ".flh") return enc::kMagicFlh;
    if (k == "dta" || k == ".dta") return kKindDta;
    if (k == "flx" || k == ".flx") return kKindFlx;
    return 0;
}

int demo(const fs::path& dir, bool overwrite) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(kBadOption, "cannot make the folder " + dir.string() + ": " + ec.message());
    Job fli;
    fli.magic = enc::kMagicFli;
    fli.frames = 48;
    fli.steps = 5;
    Job flc;
    flc.magic = enc::kMagicFlc;
    flc.frames = 64;
    flc.steps = 4;
    Job flh;
    flh.magic = enc::kMagicFlh;
    flh.frames = 40;
    flh.steps = 5;
    // Rendered, dithered frames: each one far larger than 64 KB.
    Job render;
    render.magic = enc::kMagicFlc;
    render.gen = "render";
    render.frames = 24;
    render.steps = 4;
    fli.max64k = flc.max64k = true;  // the demos any player reads
    for (Job* j : {&fli, &flc, &flh, &render}) j->overwrite = overwrite;
    int rc = kDone;
    const std::pair<Job*, const char*> files[] = {
        {&fli, "demo.fli"}, {&flc, "demo.flc"}, {&flh, "demo.flh"}, {&render, "render.flc"}};
    for (const auto& f : files)
        if ((rc = run(*f.first, dir / f.second)) != kDone) return rc;
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, onSignal);
    if (argc >= 3 && std::strcmp(argv[1], "demo") == 0) {
        bool overwrite = argc == 4 && std::strcmp(argv[2], "--overwrite") == 0;
        if (argc == 3 || overwrite) return demo(argv[argc - 1], overwrite);
        return fail(kBadOption, "usage: zanenc demo [--overwrite] DIR");
    }
    Job job;
    std::string output, kind;
    bool bigFrames = false;
    bool depthGiven = false;
    int speeds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto val = [&](const char* name) -> const char* {
            size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        long v = 0;
        const char* p;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kDone;
        } else if (a == "--version") {
            std::printf("zanenc %s\n" ZANTOR_LICENCE_LINES, ZANTOR_VERSION);
            return kDone;
        } else if (a == "--no-ring") {
            job.ring = false;
        } else if (a == "--big-frames") {
            bigFrames = true;  // the default now; kept for the scripts that ask for it
        } else if (a == "--max-frame-64k") {
            job.max64k = true;
        } else if (a == "--overwrite") {
            job.overwrite = true;
        } else if (a == "--verbose") {
            enc::showVideoLibraryLog(true);
        } else if (a == "--prefix") {
            job.prefix = true;
        } else if (a == "--byte-run-count-zero") {
            job.countZero = true;
        } else if (a == "--short-last-record" || a == "--short-last-record=record") {
            job.shape.shortLastRecord = true;
        } else if (a == "--short-last-record=chunk") {
            job.shape.shortLastChunk = true;
        } else if ((p = val("--frame-count="))) {
            if (!number(p, 0, 65535, v)) return fail(kBadOption, "--frame-count wants 0 to 65535");
            job.shape.frameCount = int32_t(v);
        } else if ((p = val("--frame-magic="))) {
            char* end = nullptr;
            unsigned long type = std::strtoul(p, &end, 16);
            if (end == p || *end || type > 0xFFFF) return fail(kBadOption, "--frame-magic wants a hexadecimal type");
            job.shape.frameMagic = uint16_t(type);
        } else if (a == "--short-header") {
            job.shape.shortHeader = true;
        } else if ((p = val("--header-size="))) {
            int w = -1, h = -1;
            char x = 0, extra = 0;
            if (std::sscanf(p, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 0 || h < 0 ||
                w > 65535 || h > 65535)
                return fail(kBadOption, "--header-size wants WxH, each 0 to 65535");
            job.shape.headerWidth = w;
            job.shape.headerHeight = h;
        } else if ((p = val("--record="))) {
            char* end = nullptr;
            unsigned long type = std::strtoul(p, &end, 16);
            long before = 0;
            if (end == p || *end != '@' || type > 0xFFFF || !number(end + 1, 1, 65537, before))
                return fail(kBadOption, "--record wants TYPE@N: a hexadecimal type and a frame record number");
            job.shape.records.push_back({uint16_t(type), uint32_t(before)});
        } else if ((p = val("--copy="))) {
            using Layout = enc::FlicOptions::CopyLayout;
            const std::string layout(p);
            job.copy = true;
            if (layout == "rows") {
                job.copyLayout = Layout::Rows;
            } else if (layout == "padded") {
                job.copyLayout = Layout::PaddedRows;
            } else if (layout.compare(0, 6, "window") == 0 &&
                       (layout.size() == 6 || (layout[6] == ':' && number(p + 7, 1, 64000, v)))) {
                job.copyLayout = Layout::Window;
                job.copyBytes = layout.size() == 6 ? 0 : uint32_t(v);
            } else {
                return fail(kBadOption, "--copy is rows, padded, window or window:BYTES (1 to 64000)");
            }
        } else if ((p = val("--audio="))) {
            std::string error;
            if (!enc::readWav(p, job.shape.sound, error)) return fail(kBadOption, "--audio: " + error);
        } else if ((p = val("--from="))) {
            job.from = p;
        } else if ((p = val("--gen="))) {
            job.gen = p;
        } else if ((p = val("--preview="))) {
            job.preview = p;
        } else if ((p = val("--kind="))) {
            kind = p;
        } else if ((p = val("--size="))) {
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(p, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1 ||
                w > 4096 || h > 4096)
                return fail(kBadOption, "--size wants WxH, each 1 to 4096");
            job.width = w;
            job.height = h;
        } else if ((p = val("--frames="))) {
            if (!number(p, 1, 1000, v)) return fail(kBadOption, "--frames wants 1 to 1000");
            job.frames = int(v);
        } else if ((p = val("--speed="))) {
            if (!number(p, 0, 32767, v)) return fail(kBadOption, "--speed wants 0 to 32767 steps");
            job.steps = v;
            ++speeds;
            job.speedSet = true;
        } else if ((p = val("--speed-ms="))) {
            if (!number(p, 0, 400000, v)) return fail(kBadOption, "--speed-ms wants 0 to 400000");
            job.ms = double(v);
            job.speedGiven = a;
            ++speeds;
            job.speedSet = true;
        } else if ((p = val("--fps="))) {
            double fps = 0;
            if (!rate(p, fps)) return fail(kBadOption, "--fps wants frames a second, more than 0 and at most 1000");
            job.ms = 1000.0 / fps;
            job.speedGiven = a;
            ++speeds;
            job.speedSet = true;
        } else if ((p = val("--flc-speed-field="))) {
            if (std::strcmp(p, "ms") != 0 && std::strcmp(p, "steps") != 0)
                return fail(kBadOption, "--flc-speed-field is ms or steps");
            job.flcMilliseconds = std::strcmp(p, "ms") == 0;
        } else if ((p = val("--palette="))) {
            if (std::strcmp(p, "per-frame") != 0 && std::strcmp(p, "global") != 0)
                return fail(kBadOption, "--palette is per-frame or global");
            job.palette = std::strcmp(p, "global") == 0 ? enc::PaletteScope::Global : enc::PaletteScope::PerFrame;
        } else if (a == "--no-palette") {
            job.noPalette = true;
        } else if (a == "--dither") {
            job.dither = true;
        } else if ((p = val("--speed-raw="))) {
            if (!number(p, 0, 0x7FFFFFFF, v)) return fail(kBadOption, "--speed-raw wants a number of 0 or more");
            job.raw = v;
        } else if ((p = val("--depth="))) {
            if (!number(p, 15, 24, v) || (v != 15 && v != 16 && v != 24))
                return fail(kBadOption, "--depth wants 15, 16 or 24");
            job.depth = int(v);
            depthGiven = true;
        } else if (a == "--every-chunk") {
            job.everyChunk = true;
        } else if ((p = val("--pitch="))) {
            if (!number(p, 2, 65536, v)) return fail(kBadOption, "--pitch wants 2 to 65536 bytes");
            job.pitch = uint32_t(v);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zanenc: unknown option %s\n\n%s", a.c_str(), kUsage);
            return kBadOption;
        } else if (output.empty()) {
            output = a;
        } else {
            return fail(kBadOption, "only one output file");
        }
    }
    if (output.empty()) {
        std::fputs(kUsage, stderr);
        return kBadOption;
    }
    if (!job.from.empty() && !job.gen.empty()) return fail(kBadOption, "give --from or --gen, not both");
    if (speeds > 1) return fail(kBadOption, "give one of --speed, --speed-ms and --fps");
    if (bigFrames && job.max64k) return fail(kBadOption, "--big-frames and --max-frame-64k ask for opposite things");
    job.magic = kindOf(kind.empty() ? fs::path(output).extension().string() : kind);
    if (!job.magic)
        return fail(kBadOption, "cannot tell the kind of file: name it .fli, .flc, .flh, .dta or .flx, or give --kind");
    const bool deep = job.magic == kKindDta || job.magic == kKindFlx;
    if ((depthGiven || job.everyChunk) && !deep) return fail(kBadOption, "--depth and --every-chunk are for .dta and .flx files");
    if (depthGiven && job.magic == kKindFlx && job.depth != 16)
        return fail(kBadOption, "an .flx file has depth 16 (its pixels RGB555)");
    if (deep && (job.copy || job.noPalette || job.prefix || job.countZero || job.pitch || job.max64k))
        return fail(kBadOption, "--copy, --no-palette, --prefix, --byte-run-count-zero, --pitch and --max-frame-64k "
                                "are not for deep-colour files");
    if (deep) {
        if (!job.gen.empty() && job.gen != "balls" && job.gen != "plasma" && job.gen != "sunset" && job.gen != "render")
            return fail(kBadOption, "unknown generator '" + job.gen + "'");
        return run(job, output);
    }
    if (job.copy && job.magic == enc::kMagicFlh) return fail(kBadOption, "--copy is for .fli and .flc files");
    if (job.noPalette && job.magic == enc::kMagicFlh) return fail(kBadOption, "--no-palette is for .fli and .flc files");
    if (job.shape.shortHeader && job.magic != enc::kMagicFlc) return fail(kBadOption, "--short-header is for .flc files");
    if (job.from.empty()) {
        const bool flh = job.magic == enc::kMagicFlh;
        if (job.gen == "balls" && !flh)
            return fail(kBadOption, "the balls generator makes 15-bit frames: write an .flh file");
        if ((job.gen == "plasma" || job.gen == "sunset" || job.gen == "render") && flh)
            return fail(kBadOption, "the " + job.gen + " generator makes palette frames: write an .fli or .flc file");
        if (!job.gen.empty() && job.gen != "balls" && job.gen != "plasma" && job.gen != "sunset" &&
            job.gen != "render")
            return fail(kBadOption, "unknown generator '" + job.gen + "'");
        if (job.magic == enc::kMagicFli && (job.width > 320 || job.height > 200))
            return fail(kBadOption, "--size: FLI frames are at most 320x200");
    }
    return run(job, output);
}
