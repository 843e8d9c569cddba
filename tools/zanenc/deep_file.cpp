// zanenc's deep-colour files (.dta, .flx).
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "encoder/input.h"
#include "zanenc/job.h"

namespace zanenc {

namespace {

// A picture in the pixels of a deep-colour file of the depth (depth 16 of
// an .flx file is RGB555), and those pixels as the screen shows them.
uint32_t deepPixel(const uint8_t* c, int depth) {
    // Low bits are cut off, not rounded. At depth 16 the colour 200, 100, 50 gives 25, 25 and 6,
    // packed as 25 << 11 | 25 << 5 | 6 = 0xCB26.
    if (depth == 24) return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    if (depth == 16) return uint32_t(c[0] >> 3) << 11 | uint32_t(c[1] >> 2) << 5 | (c[2] >> 3);
    // Five bits a channel with the top bit clear: 200, 100, 50 gives 25, 12, 6 and packs to
    // 0x6586.
    return uint32_t(c[0] >> 3) << 10 | uint32_t(c[1] >> 3) << 5 | (c[2] >> 3);
}
void deepRgb(uint32_t p, int depth, uint8_t* c) {
    // The top bits are repeated at the bottom, so 31 widens to 255 and 0 stays 0; a bare shift
    // would stop at 248. The bits deepPixel cut are not recovered: 200 packs to 25 and comes back
    // as 25 << 3 | 25 >> 2 = 206.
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

}  // namespace

// A deep-colour file, from the generator's frames or the input's, made
// whole in memory.  The exit status.
int deepFile(const Job& job, const fs::path& output) {
    std::error_code ec;
    if (fs::exists(output, ec) && !job.overwrite)
        return fail(kBadOption, output.string() + " already exists; --overwrite replaces it");
    const bool flx = job.magic == kKindFlx;
    // An .flx file ignores job.depth: its pixels are packed as RGB555, though the header is given
    // 16 further down.
    const int depth = flx ? 15 : job.depth;
    std::vector<enc::RgbPicture> pictures;
    std::string error;
    if (!job.from.empty()) {
        std::unique_ptr<enc::FrameSource> src = enc::openFrames(job.from, error);
        if (!src) return fail(kWorkFailed, error);
        enc::RgbPicture pic;
        while (src->next(pic, error)) {
            // Later steps take the size from the first picture and read 3 * w * h bytes of each
            // one, so a smaller picture would be read past its end.
            if (!pictures.empty() && (pic.width != pictures[0].width || pic.height != pictures[0].height))
                return fail(kWorkFailed, "the frames of " + job.from + " are not all of one size");
            pictures.push_back(pic);
        }
        // next() returns false both at the end of the input and on a failure; only the error text
        // tells them apart.
        if (!error.empty()) return fail(kWorkFailed, error);
        if (pictures.empty()) return fail(kWorkFailed, job.from + " holds no frames");
    } else {
        // The width decides for both: with width 0 the size is 640x480, whatever height the job
        // holds.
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
    // The header takes both as 16-bit values, and the casts below would turn 65536 into 0.
    if (w > 0xFFFF || h > 0xFFFF) return fail(kWorkFailed, "frames are too large");
    static const enc::DeepPlan kTurns[] = {enc::DeepPlan::Delta,     enc::DeepPlan::Copy,   enc::DeepPlan::Delta7,
                                           enc::DeepPlan::ByteRun15, enc::DeepPlan::Copy16, enc::DeepPlan::Black};
    std::vector<enc::DeepFrame> frames(pictures.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].pixels.resize(size_t(w) * h);
        for (size_t k = 0; k < frames[i].pixels.size(); ++k)
            frames[i].pixels[k] = deepPixel(&pictures[i].rgb[3 * k], depth);
        // The first frame is ByteRun, then the six turns repeat: frames[1] is Delta, frames[6] is
        // Black and frames[7] is Delta again. Without everyChunk the plan stays as DeepFrame sets
        // it.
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
    // This magic only steers speedField; the file's own magic is o.magic. The copy is needed
    // because job.magic holds a deep-colour kind here, which speedField does not test for.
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
            // The preview is drawn from the packed pixels, not from the source pictures, so it
            // shows what the depth lost.
            for (size_t k = 0; k < frames[i].pixels.size(); ++k) deepRgb(frames[i].pixels[k], depth, &rgb[3 * k]);
            char name[32];
            std::snprintf(name, sizeof name, "frame%05zu.png", i + 1);
            if (!enc::writePng((fs::path(job.preview) / name).string(), w, h, rgb, error)) return fail(kBadOption, error);
        }
    }
    // The output path is first written here, so a failure in reading, encoding, reshaping or the
    // preview leaves an existing file as it was.
    if (!enc::saveFile(output.string(), e.file)) return fail(kBadOption, "cannot write " + output.string());
    std::printf("%s: %dx%d, %zu frames, %d-bit pixels, %zu bytes, speed field %lu (%s)\n", output.string().c_str(), w,
                h, frames.size(), depth, e.file.size(), static_cast<unsigned long>(o.speed), holds.c_str());
    return kDone;
}

}  // namespace zanenc
