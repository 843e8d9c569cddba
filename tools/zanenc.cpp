// zanenc: writes FLI, FLC and FLH animations from a folder of PNG frames or
// from a built-in generator, and the demo files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "encoder/progress_line.h"
#include "encoder/quantize.h"

#if __has_include(<png.h>)
#include <png.h>
#define ZANENC_PNG 1
#endif

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: zanenc [options] OUTPUT.fli|OUTPUT.flc|OUTPUT.flh\n"
    "       zanenc demo DIR\n"
    "\n"
    "  --from=DIR        frames from the PNG files in DIR, in name order\n"
    "  --gen=NAME        frames from a generator: plasma, sunset, render or balls\n"
    "                    (default: plasma for FLI, sunset for FLC, balls for FLH)\n"
    "  --size=WxH        generator picture size (default 320x200 for FLI, 640x480 otherwise)\n"
    "  --frames=N        generator frame count (default 48)\n"
    "  --speed=STEPS     delay between frames in steps of about 13.95 ms (default 4)\n"
    "  --speed-ms=MS     the delay in milliseconds (FLI and FLH: rounded to whole steps)\n"
    "  --flc-speed-field=ms|steps  what an FLC header's speed field holds: milliseconds\n"
    "                    (default; the published format, read so by other players and\n"
    "                    by zantor) or steps + 50 (the rule of ZANTOR.EXE)\n"
    "  --speed-raw=N     the header speed field exactly as written\n"
    "  --palette=per-frame|global  more than 256 colours in the PNG frames are reduced\n"
    "                    with libimagequant: the best palette for each frame, or one\n"
    "                    for the whole animation (default global)\n"
    "  --dither          dither the reduced colours\n"
    "  --no-ring         leave out the ring frame (players then loop back to frame 1)\n"
    "  --big-frames      FLI/FLC frames of any size (otherwise each frame body fits 64 KB)\n"
    "  --prefix          a prefix record (magic F100h) before frame 1\n"
    "  --byte-run-count-zero  BYTE_RUN lines with a packet count of 0\n"
    "  --short-last-record  the last record and the header's file size count a pad\n"
    "                    byte that is not written (as some editors write files)\n"
    "  --frame-count=N   the header's frame count as written (0: as some converters leave it)\n"
    "  --record=TYPE@N   a non-frame record of TYPE (hexadecimal: F100, F1E0, F1FB, F1FC,\n"
    "                    ...) before frame record N (the ring frame is the last; one more:\n"
    "                    after it); repeatable\n"
    "  --pitch=BYTES     FLH bytes per screen line (default 1280 up to width 640, else 2 x width)\n"
    "  --kind=fli|flc|flh  the kind of file (default: from OUTPUT's extension)\n"
    "  --preview=DIR     also write the frames as DIR/frame00001.png, ...\n"
    "  --version         the version\n"
    "\n"
    "'zanenc demo DIR' writes DIR/demo.fli (320x200), DIR/demo.flc (640x480),\n"
    "DIR/demo.flh (640x480, 15-bit) and DIR/render.flc (640x480, rendered frames\n"
    "of far more than 64 KB each).\n";

using Rgb24 = enc::RgbPicture;

#ifndef ZANTOR_VERSION
#define ZANTOR_VERSION "0.0"
#endif

bool fail(const std::string& msg) {
    std::fprintf(stderr, "zanenc: %s\n", msg.c_str());
    return false;
}

bool writeFile(const fs::path& path, const enc::Bytes& bytes) {
    return enc::saveFile(path.string(), bytes) || fail("cannot write " + path.string());
}

#ifdef ZANENC_PNG
bool readPng(const fs::path& path, Rgb24& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return fail(path.string() + ": " + img.message);
    img.format = PNG_FORMAT_RGB;
    out.width = int(img.width);
    out.height = int(img.height);
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        return fail(path.string() + ": " + img.message);
    }
    return true;
}

bool writePng(const fs::path& path, int w, int h, const std::vector<uint8_t>& rgb) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = uint32_t(w);
    img.height = uint32_t(h);
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr))
        return fail(path.string() + ": " + img.message);
    return true;
}
#else
bool readPng(const fs::path& path, Rgb24&) { return fail(path.string() + ": built without PNG support"); }
bool writePng(const fs::path& path, int, int, const std::vector<uint8_t>&) {
    return fail(path.string() + ": built without PNG support");
}
#endif

bool readFolder(const fs::path& dir, std::vector<Rgb24>& frames) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".png") names.push_back(e.path());
    }
    if (ec) return fail("cannot read folder " + dir.string());
    if (names.empty()) return fail("no PNG files in " + dir.string());
    std::sort(names.begin(), names.end());
    for (const fs::path& p : names) {
        Rgb24 f;
        if (!readPng(p, f)) return false;
        if (!frames.empty() && (f.width != frames[0].width || f.height != frames[0].height))
            return fail(p.string() + ": not the size of the first frame");
        frames.push_back(std::move(f));
    }
    return true;
}

std::vector<enc::FlhFrame> toHiColor(const std::vector<Rgb24>& in) {
    std::vector<enc::FlhFrame> out;
    for (const Rgb24& f : in) {
        enc::FlhFrame g;
        g.pixels.resize(size_t(f.width) * f.height);
        for (size_t i = 0; i < g.pixels.size(); ++i)
            g.pixels[i] = enc::rgb15(f.rgb[3 * i] >> 3, f.rgb[3 * i + 1] >> 3, f.rgb[3 * i + 2] >> 3);
        out.push_back(std::move(g));
    }
    return out;
}

struct Job {
    uint16_t magic = enc::kMagicFli;
    std::string gen, from, preview;
    int width = 0, height = 0, frames = 48;
    long steps = 4, raw = -1, ms = -1;  // ms: the delay given in milliseconds
    bool flcMilliseconds = true;        // FLC speed field in ms, else steps + 50
    enc::PaletteScope palette = enc::PaletteScope::Global;
    bool dither = false;
    uint32_t pitch = 0;
    bool ring = true;
    bool bigFrames = false, prefix = false, countZero = false;
    enc::FileShape shape;
};

bool preview(const Job& job, const std::vector<enc::Frame>* pal, const std::vector<enc::FlhFrame>* hi, int w,
             int h) {
    if (job.preview.empty()) return true;
    std::error_code ec;
    fs::create_directories(job.preview, ec);
    size_t n = pal ? pal->size() : hi->size();
    for (size_t i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05zu.png", i + 1);
        std::vector<uint8_t> rgb = pal ? enc::demo::toRgb((*pal)[i], false) : enc::demo::toRgb((*hi)[i]);
        if (!writePng(fs::path(job.preview) / name, w, h, rgb)) return false;
    }
    return true;
}

bool run(const Job& job, const fs::path& output) {
    const bool flh = job.magic == enc::kMagicFlh;
    int w = job.width, h = job.height;
    if (!w) {
        w = job.magic == enc::kMagicFli ? 320 : 640;
        h = job.magic == enc::kMagicFli ? 200 : 480;
    }
    std::string gen = job.gen;
    if (gen.empty() && job.from.empty()) gen = flh ? "balls" : job.magic == enc::kMagicFlc ? "sunset" : "plasma";
    std::vector<enc::Frame> pal;
    std::vector<enc::FlhFrame> hi;
    if (!job.from.empty()) {
        std::vector<Rgb24> rgb;
        if (!readFolder(job.from, rgb)) return false;
        w = rgb[0].width;
        h = rgb[0].height;
        if (flh)
            hi = toHiColor(rgb);
        else {
            enc::Quantized q = enc::toPaletteFrames(rgb, job.palette, job.dither);
            if (!q.ok) return fail(q.error);
            if (!q.exact)
                std::printf("%s: more than 256 colours, reduced to %s\n", output.string().c_str(),
                            job.palette == enc::PaletteScope::Global ? "one palette" : "a palette per frame");
            pal = std::move(q.frames);
        }
    } else if (gen == "balls") {
        if (!flh) return fail("the balls generator makes 15-bit frames: write an .flh file");
        hi = enc::demo::balls(w, h, job.frames);
    } else if (gen == "plasma" || gen == "sunset" || gen == "render") {
        if (flh) return fail("the " + gen + " generator makes palette frames: write an .fli or .flc file");
        pal = gen == "plasma"   ? enc::demo::plasma(w, h, job.frames)
              : gen == "sunset" ? enc::demo::sunset(w, h, job.frames)
                                : enc::demo::render(w, h, job.frames);
    } else {
        return fail("unknown generator '" + gen + "'");
    }
    if (w > 0xFFFF || h > 0xFFFF) return fail("frames are too large");
    enc::Encoded e;
    progress::Line line("zanenc");
    auto onFrame = [&line](size_t done) { line.update(done, "frames encoded"); };
    // The header's speed field and what it holds.
    uint32_t speed = 0;
    std::string holds;
    if (job.raw >= 0) {
        speed = uint32_t(job.raw);
        holds = "as given";
    } else if (job.magic == enc::kMagicFlc && job.flcMilliseconds) {
        speed = job.ms >= 0 ? uint32_t(job.ms) : enc::millisecondsForSteps(uint16_t(job.steps));
        holds = "milliseconds";
    } else {
        uint16_t steps = job.ms >= 0 ? enc::stepsForMilliseconds(uint32_t(job.ms)) : uint16_t(job.steps);
        speed = enc::speedFieldForSteps(job.magic, steps);
        holds = job.magic == enc::kMagicFlc ? "steps + 50" : "steps";
    }
    if (flh) {
        enc::FlhOptions o;
        o.width = uint16_t(w);
        o.height = uint16_t(h);
        o.pitch = job.pitch;
        o.speed = speed;
        o.ringFrame = job.ring;
        o.progress = onFrame;
        e = enc::encodeFlh(o, hi);
    } else {
        enc::FlicOptions o;
        o.magic = job.magic;
        o.width = uint16_t(w);
        o.height = uint16_t(h);
        o.speed = speed;
        o.ringFrame = job.ring;
        o.prefixChunk = job.prefix;
        o.byteRunCountZero = job.countZero;
        if (job.bigFrames) o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
        o.progress = onFrame;
        e = enc::encodeFlic(o, pal);
    }
    line.finish(flh ? hi.size() : pal.size(), "frames encoded");
    if (!e.ok) return fail(output.string() + ": " + e.error);
    std::string shapeError;
    if (!enc::reshapeFile(e, job.shape, shapeError)) return fail(output.string() + ": " + shapeError);
    if (!writeFile(output, e.file)) return false;
    if (!preview(job, flh ? nullptr : &pal, flh ? &hi : nullptr, w, h)) return false;
    std::printf("%s: %dx%d, %zu frames, %zu bytes, speed field %lu (%s)\n", output.string().c_str(), w, h,
                flh ? hi.size() : pal.size(), e.file.size(), static_cast<unsigned long>(speed), holds.c_str());
    return true;
}

bool number(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

uint16_t kindOf(const std::string& s) {
    std::string k = s;
    std::transform(k.begin(), k.end(), k.begin(), ::tolower);
    if (k == "fli" || k == ".fli") return enc::kMagicFli;
    if (k == "flc" || k == ".flc") return enc::kMagicFlc;
    if (k == "flh" || k == ".flh") return enc::kMagicFlh;
    return 0;
}

int demo(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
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
    render.bigFrames = true;
    bool ok = run(fli, dir / "demo.fli") && run(flc, dir / "demo.flc") && run(flh, dir / "demo.flh") &&
              run(render, dir / "render.flc");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "demo") == 0) return demo(argv[2]);
    Job job;
    std::string output, kind;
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
            return 0;
        } else if (a == "--version") {
            std::printf("zanenc %s\n", ZANTOR_VERSION);
            return 0;
        } else if (a == "--no-ring") {
            job.ring = false;
        } else if (a == "--big-frames") {
            job.bigFrames = true;
        } else if (a == "--prefix") {
            job.prefix = true;
        } else if (a == "--byte-run-count-zero") {
            job.countZero = true;
        } else if (a == "--short-last-record") {
            job.shape.shortLastRecord = true;
        } else if ((p = val("--frame-count="))) {
            if (!number(p, 0, 65535, v)) return fail("--frame-count wants 0 to 65535"), 1;
            job.shape.frameCount = int32_t(v);
        } else if ((p = val("--record="))) {
            char* end = nullptr;
            unsigned long type = std::strtoul(p, &end, 16);
            long before = 0;
            if (end == p || *end != '@' || type > 0xFFFF || !number(end + 1, 1, 65537, before))
                return fail("--record wants TYPE@N: a hexadecimal type and a frame record number"), 1;
            job.shape.records.push_back({uint16_t(type), uint32_t(before)});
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
                return fail("--size wants WxH, each 1 to 4096"), 1;
            job.width = w;
            job.height = h;
        } else if ((p = val("--frames="))) {
            if (!number(p, 1, 1000, v)) return fail("--frames wants 1 to 1000"), 1;
            job.frames = int(v);
        } else if ((p = val("--speed="))) {
            if (!number(p, 0, 32767, v)) return fail("--speed wants 0 to 32767 steps"), 1;
            job.steps = v;
            job.ms = -1;
        } else if ((p = val("--speed-ms="))) {
            if (!number(p, 0, 400000, v)) return fail("--speed-ms wants 0 to 400000"), 1;
            job.ms = v;
        } else if ((p = val("--flc-speed-field="))) {
            if (std::strcmp(p, "ms") != 0 && std::strcmp(p, "steps") != 0)
                return fail("--flc-speed-field is ms or steps"), 1;
            job.flcMilliseconds = std::strcmp(p, "ms") == 0;
        } else if ((p = val("--palette="))) {
            if (std::strcmp(p, "per-frame") != 0 && std::strcmp(p, "global") != 0)
                return fail("--palette is per-frame or global"), 1;
            job.palette = std::strcmp(p, "global") == 0 ? enc::PaletteScope::Global : enc::PaletteScope::PerFrame;
        } else if (a == "--dither") {
            job.dither = true;
        } else if ((p = val("--speed-raw="))) {
            if (!number(p, 0, 0x7FFFFFFF, v)) return fail("--speed-raw wants a number of 0 or more"), 1;
            job.raw = v;
        } else if ((p = val("--pitch="))) {
            if (!number(p, 2, 65536, v)) return fail("--pitch wants 2 to 65536 bytes"), 1;
            job.pitch = uint32_t(v);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zanenc: unknown option %s\n\n%s", a.c_str(), kUsage);
            return 1;
        } else if (output.empty()) {
            output = a;
        } else {
            return fail("only one output file"), 1;
        }
    }
    if (output.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    if (!job.from.empty() && !job.gen.empty()) return fail("give --from or --gen, not both"), 1;
    job.magic = kindOf(kind.empty() ? fs::path(output).extension().string() : kind);
    if (!job.magic) return fail("cannot tell the kind of file: name it .fli, .flc or .flh, or give --kind"), 1;
    return run(job, output) ? 0 : 1;
}
