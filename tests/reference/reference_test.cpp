// The plain reference decoder of the benchmarks (bench/reference.h): it
// reads the encoder's files back to the encoder's frames through every
// chunk type and the loop, the player's captured frames of the benchmark
// files' kinds are its pictures, BYTE_RUN lines end by the width, and a
// damaged file stays inside the decoder's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "play/rig.h"
#include "reference.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    uint16_t magic;
    int w, h;
    bool sixBit;
    std::vector<enc::Frame> frames;  // FLI, FLC
    std::vector<enc::FlhFrame> flh;  // FLH
};

enc::Encoded encode(const Case& c) {
    if (c.magic == enc::kMagicFlh) {
        enc::FlhOptions o;
        o.width = uint16_t(c.w);
        o.height = uint16_t(c.h);
        return enc::encodeFlh(o, c.flh);
    }
    enc::FlicOptions o;
    o.magic = c.magic;
    o.width = uint16_t(c.w);
    o.height = uint16_t(c.h);
    o.sixBitPalette = c.sixBit;
    return enc::encodeFlic(o, c.frames);
}

size_t frameCount(const Case& c) { return c.magic == enc::kMagicFlh ? c.flh.size() : c.frames.size(); }

// What the screen shows for the encoder's frame i (0-based) of c.
std::vector<uint32_t> wanted(const Case& c, size_t i) {
    return c.magic == enc::kMagicFlh ? playrig::expectedRgb(c.flh[i]) : playrig::expectedRgb(c.frames[i], c.sixBit);
}

// Frames of a looping play: 1 .. N, the ring frame (frame 1's picture), 2 .. N.
size_t loopIndex(size_t shown, size_t n) { return shown <= n ? shown % n : (shown - n) % n; }

// The frames with their pixel chunks chosen one by one, then left to the encoder.
std::vector<enc::Frame> planned(std::vector<enc::Frame> frames, std::vector<enc::PixelPlan> plans,
                                enc::PalettePlan palette) {
    for (size_t i = 0; i < frames.size() && i < plans.size(); ++i) {
        frames[i].plan.pixels = plans[i];
        frames[i].plan.palette = palette;
    }
    return frames;
}

// Frame i with its upper half at colour 0, which only BLACK clears.
std::vector<enc::Frame> zeroTop(std::vector<enc::Frame> frames, size_t i) {
    std::fill(frames[i].pixels.begin(), frames[i].pixels.begin() + frames[i].pixels.size() / 2, 0);
    return frames;
}

std::vector<enc::Frame> sixBit(std::vector<enc::Frame> frames) {
    for (enc::Frame& f : frames)
        for (uint8_t& c : f.palette) c = uint8_t(c >> 2);
    return frames;
}

TEST(ReferenceDecoder, ReadsTheEncodersFramesThroughTheLoop) {
    using P = enc::PixelPlan;
    std::vector<Case> cases;
    cases.push_back({"FLI, every FLI chunk type, COLOR_64", enc::kMagicFli, 320, 200, true,
                     planned(zeroTop(sixBit(playrig::stripes(320, 200, 6)), 3), {P::ByteRun, P::DeltaFli, P::FliCopy, P::Black,
                                                                     P::DeltaFli, P::FlhCopy},
                             enc::PalettePlan::Color64),
                     {}});
    cases.push_back({"FLC, every FLC chunk type, COLOR_256", enc::kMagicFlc, 64, 40, false,
                     planned(zeroTop(playrig::stripes(64, 40, 6), 3), {P::ByteRun, P::DeltaFlc, P::DeltaFli, P::Black, P::FliCopy,
                                                           P::DeltaFlc},
                             enc::PalettePlan::Color256),
                     {}});
    cases.push_back({"FLC of odd width, last pixel words", enc::kMagicFlc, 301, 187, false, enc::demo::sunset(301, 187, 4),
                     {}});
    cases.push_back({"FLC 640x480", enc::kMagicFlc, 640, 480, false, enc::demo::sunset(640, 480, 3), {}});
    cases.push_back({"FLH 640x480", enc::kMagicFlh, 640, 480, false, {}, enc::demo::balls(640, 480, 3)});
    cases.push_back({"FLH 800x600", enc::kMagicFlh, 800, 600, false, {}, enc::demo::balls(800, 600, 3)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enc::Encoded e = encode(c);
        ASSERT_TRUE(e.ok) << e.error;
        reference::Animation a;
        std::string error;
        ASSERT_TRUE(a.open(e.file, error)) << error;
        const size_t n = frameCount(c);
        ASSERT_EQ(a.frames(), n);
        for (size_t shown = 0; shown < 2 * n + 1; ++shown) {
            ASSERT_TRUE(a.nextFrame()) << "frame " << shown + 1;
            EXPECT_EQ(playrig::compareScreen(a.rgb(), c.w, c.h, wanted(c, loopIndex(shown, n)), c.w, c.h), "")
                << "picture " << shown + 1;
        }
    }
}

TEST(ReferenceDecoder, ThePlayersCapturedFramesAreItsPictures) {
    // The kinds of file the benchmarks time, a few frames each, through
    // two passes (the ring frame and the loop back included).
    std::vector<Case> cases;
    cases.push_back({"plasma-320x200.fli", enc::kMagicFli, 320, 200, false, enc::demo::plasma(320, 200, 3), {}});
    cases.push_back({"sunset-320x200.fli", enc::kMagicFli, 320, 200, false, enc::demo::sunset(320, 200, 3), {}});
    cases.push_back({"sunset-320x200.flc", enc::kMagicFlc, 320, 200, false, enc::demo::sunset(320, 200, 3), {}});
    cases.push_back({"sunset-800x600.flc", enc::kMagicFlc, 800, 600, false, enc::demo::sunset(800, 600, 3), {}});
    cases.push_back({"sunset-1024x768.flc", enc::kMagicFlc, 1024, 768, false, enc::demo::sunset(1024, 768, 3), {}});
    cases.push_back({"balls-640x480.flh", enc::kMagicFlh, 640, 480, false, {}, enc::demo::balls(640, 480, 3)});

    ztest::ScratchDir dir{"zantor-reference"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enc::Encoded e = encode(c);
        ASSERT_TRUE(e.ok) << e.error;
        ASSERT_TRUE(enc::saveFile((dir / c.name).string(), e.file));
        const std::string sub = std::string("cap-") + c.name;
        ztest::RunResult r = ztest::runCaptured("cd " + ztest::shellQuoted(dir.path.string()) + " && timeout 120 " +
                                                    ztest::shellQuoted(ZANTOR_BIN) +
                                                    " --card=vesa --display=none --clock=virtual --capture=" + sub +
                                                    " " + c.name + " /N=2",
                                                dir);
        ASSERT_EQ(r.code, 0) << r.out << r.err;

        reference::Animation a;
        std::string error;
        ASSERT_TRUE(a.open(e.file, error)) << error;
        const size_t shown = 2 * frameCount(c);
        for (size_t i = 0; i < shown; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%05zu.png", i + 1);
            ztest::PngPicture png;
            ASSERT_TRUE(ztest::readPng((dir / sub / name).string(), png)) << name;
            ASSERT_TRUE(a.nextFrame()) << name;
            EXPECT_EQ(playrig::compareScreen(png.rgb, png.width, png.height, a.rgb(), c.w, c.h), "") << name;
        }
        char after[32];
        std::snprintf(after, sizeof after, "frame%05zu.png", shown + 1);
        EXPECT_FALSE(fs::exists(dir / sub / after));
    }
}

// A one-frame FLC of 8 x 3 pixels: a palette of 16 colours, then the given
// BYTE_RUN payload.
enc::Bytes byteRunFile(const enc::Bytes& payload, enc::Palette& palette) {
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i < 48 ? 16 + i * 5 : 0);
    enc::HeaderFields h;
    h.magic = enc::kMagicFlc;
    h.frames = 1;
    h.width = 8;
    h.height = 3;
    enc::Encoded e;
    enc::assembleFile(h,
                      {enc::frameRecord({enc::chunk(enc::kColor256, enc::palettePayload(nullptr, palette)),
                                         enc::chunk(enc::kByteRun, payload)})},
                      e);
    return e.file;
}

TEST(ReferenceDecoder, ByteRunLinesEndByTheWidth) {
    // Each line: a packet count byte the decoder passes over, then packets
    // (a count below 80h fills with the next byte, above copies 256 - count
    // bytes) until the line covers its 8 pixels.
    const struct {
        const char* what;
        enc::Bytes payload;
        uint8_t want[24];
    } cases[] = {
        {"counts right",
         {2, 4, 1, 0xFC, 2, 3, 4, 5, /**/ 1, 8, 6, /**/ 1, 8, 7},
         {1, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"counts of 0 and one wrapped",
         {0, 4, 1, 0xFC, 2, 3, 4, 5, /**/ 0, 8, 6, /**/ 0xFF, 2, 9, 6, 7},
         {1, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 9, 9, 7, 7, 7, 7, 7, 7}},
        {"packets past the width are cut, their bytes taken",
         {1, 10, 3, /**/ 1, 6, 4, 0xFC, 10, 11, 12, 13, /**/ 1, 8, 5},
         {3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 10, 11, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"a payload that ends inside a line leaves the rest",
         {1, 8, 2, /**/ 1, 3, 15},
         {2, 2, 2, 2, 2, 2, 2, 2, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enc::Palette palette;
        enc::Bytes file = byteRunFile(c.payload, palette);
        reference::Animation a;
        std::string error;
        ASSERT_TRUE(a.open(file, error)) << error;
        ASSERT_TRUE(a.nextFrame());
        enc::Frame want;
        want.pixels.assign(c.want, c.want + 24);
        want.palette = palette;
        EXPECT_EQ(playrig::compareScreen(a.rgb(), 8, 3, playrig::expectedRgb(want, false), 8, 3), "");
    }
}

TEST(ReferenceDecoder, DamagedFilesAreToldAndStayInsideItsBuffers) {
    // Every cut of small files of each kind: the frames before the cut are
    // drawn as in the whole file and the frame it falls in is reported.
    // Then bytes changed throughout them: anything may be drawn, but only
    // into the decoder's own buffers (the sanitizer build tells).
    std::vector<Case> cases;
    cases.push_back({"FLI", enc::kMagicFli, 320, 200, false, playrig::stripes(320, 200, 3), {}});
    cases.push_back({"FLC", enc::kMagicFlc, 37, 30, false, playrig::stripes(37, 30, 3), {}});
    cases.push_back({"FLH", enc::kMagicFlh, 40, 20, false, {}, playrig::flhFrames(40, 20, 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enc::Encoded e = encode(c);
        ASSERT_TRUE(e.ok) << e.error;
        const size_t records = e.frames.size();  // frames 1 .. N and the ring frame
        for (size_t cut = 128 + 16; cut < e.file.size(); cut += 1 + cut / 97) {
            reference::Animation a;
            std::string error;
            ASSERT_TRUE(a.open(enc::Bytes(e.file.begin(), e.file.begin() + cut), error)) << cut;
            size_t whole = 0;  // frame records the cut leaves whole
            while (whole < records && e.frames[whole].offset + e.frames[whole].size <= cut) ++whole;
            for (size_t i = 0; i < whole; ++i) {
                ASSERT_TRUE(a.nextFrame()) << "cut " << cut << ", frame " << i + 1;
                EXPECT_EQ(playrig::compareScreen(a.rgb(), c.w, c.h, wanted(c, loopIndex(i, frameCount(c))), c.w, c.h),
                          "")
                    << "cut " << cut << ", frame " << i + 1;
            }
            EXPECT_FALSE(a.nextFrame()) << "cut " << cut << " in frame record " << whole + 1;
        }
        uint32_t seed = 12345;
        for (int round = 0; round < 300; ++round) {
            enc::Bytes bad = e.file;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1103515245u + 12345u;
                bad[128 + (seed >> 8) % (bad.size() - 128)] = uint8_t(seed >> 24);
            }
            reference::Animation a;
            std::string error;
            if (!a.open(bad, error)) continue;
            for (int i = 0; i < 8; ++i) a.nextFrame();
            EXPECT_EQ(a.rgb().size(), size_t(c.w) * c.h);
        }
    }
}

}  // namespace
