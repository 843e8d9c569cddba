// zanenc: writes FLI, FLC and FLH animations from PNG frames (a folder or a
// numbered pattern), from a video file or from a built-in generator, and
// the demo files.  Here the command line; the runs in tools/zanenc/.  Real input goes through frame by frame: the memory of a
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

#include "encoder/encoder.h"
#include "encoder/input.h"
#include "host/licence.h"
#include "host/replaced_file.h"
#include "zanenc/job.h"

using namespace zanenc;

namespace {

// Turns the command line into a Job and hands it to run(), whose result becomes the exit status.
// main goes through the arguments once, storing each option in the Job or in a few locals, and
// checks how they go together only after the loop, so that their order does not matter to those
// checks. The helpers number, rate and kindOf tell failure by their return value and leave the
// message to the caller. The demo command takes a separate path with four fixed Jobs. A signal
// handler that removes temporary files is installed before any of this.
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

#ifndef ZANTOR_VERSION
// Used when the build sets no version. A definition from outside must be a string literal too,
// since --version prints it with %s.
#define ZANTOR_VERSION "0.0"
#endif

// Cleans up, then puts back the default action and raises the same signal again. The process so
// ends by the signal itself, which a shell reports as 128+n; a plain exit here would hide that
// from the caller.
void onSignal(int sig) {
    files::removeTemporaries();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Reads a whole decimal number from lo to hi, both included. out is written only on success, so a
// caller's default survives a failure.
bool number(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The empty text needs its own test: strtol gives 0 for it and leaves end at the terminator,
    // which would look like a valid 0. Any character after the digits is refused, so "12x" fails.
    if (!*text || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// N, N.M or N/M frames a second.
bool rate(const char* text, double& out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // Nothing was read as a number, as with an empty value or plain letters.
    if (end == text) return false;
    // The fraction form: "30000/1001" gives about 29.97. end is moved on by the second strtod, so
    // the test for trailing characters below covers both forms.
    if (*end == '/') {
        const char* d = end + 1;
        double den = std::strtod(d, &end);
        // A missing, zero or negative divisor is refused before the division.
        if (end == d || den <= 0) return false;
        v /= den;
    }
    // Written as !(v > 0) and not as v <= 0 so that a NaN, which strtod reads from "nan", is
    // refused as well.
    if (*end || !(v > 0) || v > 1000) return false;
    out = v;
    return true;
}

// Takes the kind with or without its dot, because main passes either the --kind value ("flc") or
// the extension of the output path (".flc"). 0 means unknown.
uint16_t kindOf(const std::string& s) {
    std::string k = s;
    // Lower case first, so that OUTPUT.FLC is recognised too.
    std::transform(k.begin(), k.end(), k.begin(), ::tolower);
    if (k == "fli" || k == ".fli") return enc::kMagicFli;
    if (k == "flc" || k == ".flc") return enc::kMagicFlc;
    if (k == "flh" || k == ".flh") return enc::kMagicFlh;
    if (k == "dta" || k == ".dta") return kKindDta;
    if (k == "flx" || k == ".flx") return kKindFlx;
    return 0;
}

// Writes the four demo files one after the other and stops at the first that fails, returning its
// status; those finished before it stay in the folder.
int demo(const fs::path& dir, bool overwrite) {
    std::error_code ec;
    // A folder that exists already is no error here; ec is set only when the path cannot be made
    // or is not a folder.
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
    // render is left out of the limit, since its frames are meant to be larger than 64 KB.
    fli.max64k = flc.max64k = true;  // the demos any player reads
    // The one setting that comes from the command line has to reach all four jobs.
    for (Job* j : {&fli, &flc, &flh, &render}) j->overwrite = overwrite;
    int rc = kDone;
    const std::pair<Job*, const char*> files[] = {
        {&fli, "demo.fli"}, {&flc, "demo.flc"}, {&flh, "demo.flh"}, {&render, "render.flc"}};
    // Each name is joined to dir here, so the table holds bare file names.
    for (const auto& f : files)
        if ((rc = run(*f.first, dir / f.second)) != kDone) return rc;
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any work starts, so an interrupt during the demo or a normal run finds the
    // handler in place.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, onSignal);
    // The word counts only as the first argument and with something after it; "zanenc demo" alone
    // goes on to the ordinary parsing, where demo is taken as the output name.
    if (argc >= 3 && std::strcmp(argv[1], "demo") == 0) {
        bool overwrite = argc == 4 && std::strcmp(argv[2], "--overwrite") == 0;
        // DIR is the last argument with or without --overwrite.
        if (argc == 3 || overwrite) return demo(argv[argc - 1], overwrite);
        return fail(kBadOption, "usage: zanenc demo [--overwrite] DIR");
    }
    Job job;
    std::string output, kind;
    bool bigFrames = false;
    // Remembers that --depth was typed, since the value in the Job alone cannot tell a given 16
    // from the default.
    bool depthGiven = false;
    // Counts the options that set the delay, so that two of them can be refused after the loop
    // whatever their order.
    int speeds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Gives the text after the prefix, or null when the argument does not begin with it. The
        // names include the "=", so "--frames=" and "--frame-count=" cannot be confused. An empty
        // value gives a pointer to an empty string, not null, so the option still matches. The
        // result points into argv and not into a, so it outlives this turn of the loop.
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
            // Takes effect at once instead of going through the Job.
            enc::showVideoLibraryLog(true);
        } else if (a == "--prefix") {
            job.prefix = true;
        } else if (a == "--byte-run-count-zero") {
            job.countZero = true;
        } else if (a == "--short-last-record" || a == "--short-last-record=record") {
            job.shape.shortLastRecord = true;
        } else if (a == "--short-last-record=chunk") {
            // When both forms are given, reshapeFile follows this one.
            job.shape.shortLastChunk = true;
        } else if ((p = val("--frame-count="))) {
            // The header field has 16 bits, hence the upper limit; 0 is allowed and differs from
            // not giving the option.
            if (!number(p, 0, 65535, v)) return fail(kBadOption, "--frame-count wants 0 to 65535");
            job.shape.frameCount = int32_t(v);
        } else if ((p = val("--frame-magic="))) {
            char* end = nullptr;
            // Base 16 takes the digits with or without 0x in front: F5FA and 0xF5FA are the same.
            unsigned long type = std::strtoul(p, &end, 16);
            if (end == p || *end || type > 0xFFFF) return fail(kBadOption, "--frame-magic wants a hexadecimal type");
            job.shape.frameMagic = uint16_t(type);
        } else if (a == "--short-header") {
            job.shape.shortHeader = true;
        } else if ((p = val("--header-size="))) {
            int w = -1, h = -1;
            char x = 0, extra = 0;
            // extra catches anything after the height: "320x200" gives exactly 3 conversions,
            // "320x200a" gives 4 and "320" only 1. 0 is accepted here, unlike for --size.
            if (std::sscanf(p, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 0 || h < 0 ||
                w > 65535 || h > 65535)
                return fail(kBadOption, "--header-size wants WxH, each 0 to 65535");
            job.shape.headerWidth = w;
            job.shape.headerHeight = h;
        } else if ((p = val("--record="))) {
            char* end = nullptr;
            unsigned long type = std::strtoul(p, &end, 16);
            long before = 0;
            // strtoul must stop right at the "@" and the rest must be a whole number: "F100@3"
            // gives type 0xF100 before frame record 3. How many frame records there are is not
            // known yet, so reshapeFile does the exact check.
            if (end == p || *end != '@' || type > 0xFFFF || !number(end + 1, 1, 65537, before))
                return fail(kBadOption, "--record wants TYPE@N: a hexadecimal type and a frame record number");
            // The option may be repeated; the order is kept, and records for the same frame are
            // written in it.
            job.shape.records.push_back({uint16_t(type), uint32_t(before)});
        } else if ((p = val("--copy="))) {
            using Layout = enc::FlicOptions::CopyLayout;
            const std::string layout(p);
            // Set before the layout is known to be valid, which does no harm because a bad one
            // ends the program below.
            job.copy = true;
            if (layout == "rows") {
                job.copyLayout = Layout::Rows;
            } else if (layout == "padded") {
                job.copyLayout = Layout::PaddedRows;
            } else if (layout.compare(0, 6, "window") == 0 &&
                       (layout.size() == 6 || (layout[6] == ':' && number(p + 7, 1, 64000, v)))) {
                job.copyLayout = Layout::Window;
                // 0 stands for "no BYTES given" and cannot be typed, since the number must be at
                // least 1. v was filled in by the condition above.
                job.copyBytes = layout.size() == 6 ? 0 : uint32_t(v);
            } else {
                return fail(kBadOption, "--copy is rows, padded, window or window:BYTES (1 to 64000)");
            }
        } else if ((p = val("--audio="))) {
            std::string error;
            // The file is read right here, so an unusable WAV ends the program before any frame is
            // made.
            if (!enc::readWav(p, job.shape.sound, error)) return fail(kBadOption, "--audio: " + error);
        } else if ((p = val("--from="))) {
            // Only stored; whether it clashes with --gen is checked after the loop.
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
            // The same parse as for --header-size, but each side must be at least 1 because
            // pictures are made in this size.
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
            // Giving the same speed option twice counts as two and is refused as well.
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
            // 25 frames a second give 40 ms. rate() accepts only values above 0 and up to 1000, so
            // there is no division by zero and the delay is never below 1 ms.
            job.ms = 1000.0 / fps;
            job.speedGiven = a;
            ++speeds;
            job.speedSet = true;
        } else if ((p = val("--flc-speed-field="))) {
            if (std::strcmp(p, "ms") != 0 && std::strcmp(p, "steps") != 0)
                return fail(kBadOption, "--flc-speed-field is ms or steps");
            // Only the two valid words get this far, so one comparison decides; the same holds for
            // --palette.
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
            // Not counted in speeds: it may stand beside one of the speed options.
            job.raw = v;
        } else if ((p = val("--depth="))) {
            // The range alone would let 17 to 23 through, so the three depths are compared as
            // well.
            if (!number(p, 15, 24, v) || (v != 15 && v != 16 && v != 24))
                return fail(kBadOption, "--depth wants 15, 16 or 24");
            job.depth = int(v);
            depthGiven = true;
        } else if (a == "--every-chunk") {
            job.everyChunk = true;
        } else if ((p = val("--pitch="))) {
            // The lower limit of 2 leaves 0 free, and the check for deep-colour files below relies
            // on that to tell whether a pitch was given.
            if (!number(p, 2, 65536, v)) return fail(kBadOption, "--pitch wants 2 to 65536 bytes");
            job.pitch = uint32_t(v);
        } else if (a.size() > 1 && a[0] == '-') {
            // Reached when no option above matched, also for one written without its "=", such as
            // "--frames". A lone "-" is not caught here and becomes the output name.
            std::fprintf(stderr, "zanenc: unknown option %s\n\n%s", a.c_str(), kUsage);
            return kBadOption;
        } else if (output.empty()) {
            // The first argument that is not an option is the output; a second one is an error.
            output = a;
        } else {
            return fail(kBadOption, "only one output file");
        }
    }
    // Without an output there is nothing to do: the usage goes to stderr with an error status,
    // while --help prints it to stdout and succeeds.
    if (output.empty()) {
        std::fputs(kUsage, stderr);
        return kBadOption;
    }
    // From here on the options are checked against each other, which needs the whole command line
    // to have been read.
    if (!job.from.empty() && !job.gen.empty()) return fail(kBadOption, "give --from or --gen, not both");
    if (speeds > 1) return fail(kBadOption, "give one of --speed, --speed-ms and --fps");
    if (bigFrames && job.max64k) return fail(kBadOption, "--big-frames and --max-frame-64k ask for opposite things");
    // --kind wins over the extension, so a file can have any name. A name without an extension
    // gives an empty string, and kindOf answers 0.
    job.magic = kindOf(kind.empty() ? fs::path(output).extension().string() : kind);
    if (!job.magic)
        return fail(kBadOption, "cannot tell the kind of file: name it .fli, .flc, .flh, .dta or .flx, or give --kind");
    const bool deep = job.magic == kKindDta || job.magic == kKindFlx;
    if ((depthGiven || job.everyChunk) && !deep) return fail(kBadOption, "--depth and --every-chunk are for .dta and .flx files");
    // Giving --depth=16 for an .flx file is allowed, as it changes nothing.
    if (depthGiven && job.magic == kKindFlx && job.depth != 16)
        return fail(kBadOption, "an .flx file has depth 16 (its pixels RGB555)");
    // These options belong to the palette and FLH formats, so they are refused for deep colour
    // instead of being silently ignored.
    if (deep && (job.copy || job.noPalette || job.prefix || job.countZero || job.pitch || job.max64k))
        return fail(kBadOption, "--copy, --no-palette, --prefix, --byte-run-count-zero, --pitch and --max-frame-64k "
                                "are not for deep-colour files");
    // Deep-colour files leave main here. They may use all four generators and have no 320x200
    // limit, so the checks further down must not see them.
    if (deep) {
        if (!job.gen.empty() && job.gen != "balls" && job.gen != "plasma" && job.gen != "sunset" && job.gen != "render")
            return fail(kBadOption, "unknown generator '" + job.gen + "'");
        return run(job, output);
    }
    // An FLH file holds 15-bit pixels and no palette, so neither this option nor the next applies
    // to it.
    if (job.copy && job.magic == enc::kMagicFlh) return fail(kBadOption, "--copy is for .fli and .flc files");
    if (job.noPalette && job.magic == enc::kMagicFlh) return fail(kBadOption, "--no-palette is for .fli and .flc files");
    if (job.shape.shortHeader && job.magic != enc::kMagicFlc) return fail(kBadOption, "--short-header is for .flc files");
    // These checks concern generated pictures only; with --from, job.gen is known to be empty by
    // now.
    if (job.from.empty()) {
        const bool flh = job.magic == enc::kMagicFlh;
        // An empty name passes this and the next two checks: no generator was asked for, and the
        // choice is left to run().
        if (job.gen == "balls" && !flh)
            return fail(kBadOption, "the balls generator makes 15-bit frames: write an .flh file");
        if ((job.gen == "plasma" || job.gen == "sunset" || job.gen == "render") && flh)
            return fail(kBadOption, "the " + job.gen + " generator makes palette frames: write an .fli or .flc file");
        // The two checks before this one match known names only, so a misspelt name comes through
        // to here.
        if (!job.gen.empty() && job.gen != "balls" && job.gen != "plasma" && job.gen != "sunset" &&
            job.gen != "render")
            return fail(kBadOption, "unknown generator '" + job.gen + "'");
        // Either side alone is enough to refuse: 320x240 fails on its height, 320x200 passes.
        if (job.magic == enc::kMagicFli && (job.width > 320 || job.height > 200))
            return fail(kBadOption, "--size: FLI frames are at most 320x200");
    }
    return run(job, output);
}
