// One 640x480 FLC file, made by our encoder, drawn after setMode256(2) on
// every adapter that can show it: the visible picture is the encoder's
// frame on each of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anim/format.h"
#include "anim/source.h"
#include "emu/pc.h"
#include "encoder/encoder.h"
#include "play/dispatch.h"
#include "play/frame_target.h"
#include "support.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace {

constexpr int kW = 640, kH = 480;

// Two frames: runs of 16 pixels that shift from line to line and cross the
// bank ends (a 64 KB bank ends 256 pixels into line 102), then a delta that
// touches a band crossing such an end.
std::vector<enc::Frame> frames() {
    std::vector<enc::Frame> f(2);
    for (auto& fr : f) {
        fr.pixels.resize(kW * kH);
        for (int i = 0; i < 256; ++i) {
            fr.palette[i * 3] = uint8_t(i);
            fr.palette[i * 3 + 1] = uint8_t(255 - i);
            fr.palette[i * 3 + 2] = uint8_t(i * 7);
        }
    }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) f[0].pixels[y * kW + x] = uint8_t((x + y) / 16 * 5 + y / 3);
    f[1].pixels = f[0].pixels;
    for (int y = 95; y < 110; ++y)
        for (int x = 200; x < 330; ++x) f[1].pixels[y * kW + x] = uint8_t(x + y);
    f[1].palette[5 * 3] = 40;
    return f;
}

std::vector<uint32_t> expectedRgb(const enc::Frame& f) {
    auto expand = [](uint8_t c8) {
        const uint32_t c = c8 >> 2;  // the DAC holds 6 bits
        return (c << 2) | (c >> 4);
    };
    std::vector<uint32_t> rgb(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        const uint8_t* p = &f.palette[f.pixels[i] * 3];
        rgb[i] = expand(p[0]) << 16 | expand(p[1]) << 8 | expand(p[2]);
    }
    return rgb;
}

TEST(SamePicture, OneFlcFileLooksTheSameOnEveryCardThatShows640x480) {
    const std::vector<enc::Frame> fr = frames();
    enc::FlicOptions opt;
    opt.magic = enc::kMagicFlc;
    opt.width = kW;
    opt.height = kH;
    opt.ringFrame = false;
    const enc::Encoded file = enc::encodeFlic(opt, fr);
    ASSERT_TRUE(file.ok) << file.error;
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "svga_same_picture";
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "SAME.FLC", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.file.data()), std::streamsize(file.file.size()));
    }
    const std::vector<std::vector<uint32_t>> expected = {expectedRgb(fr[0]), expectedRgb(fr[1])};

    struct Run {
        const char* card;
        int16_t mode;
    };
    // Every card that shows 640x480 in mode 2, and the two whose 640x480
    // mode also stands in for 800x600.
    const Run runs[] = {{"vesa", 2},      {"tseng3000", 2}, {"tseng4000", 2}, {"paradise", 2}, {"trident", 2},
                        {"trident8900", 2}, {"ati", 2},     {"atixl", 2},     {"everex", 2},   {"compaq", 2},
                        {"ncr", 2},       {"video7", 2},    {"genoa", 2},     {"chipstech", 2}, {"aheada", 2},
                        {"aheadb", 2},    {"oak", 2},       {"compaq", 3},    {"paradise", 3}};
    svgatest::MissingCards missing;
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.card) + " mode " + std::to_string(run.mode));
        if (missing.missing(run.card)) continue;
        emu::PcOptions o;
        o.card = run.card;
        o.xmsKB = 0;
        o.driveC = dir.string();
        auto pc = ztest::startPc(o);
        ASSERT_EQ(setMode256(run.mode), run.mode) << chipsetName();

        static char name[] = "SAME.FLC";
        // The frame reader takes the kind of file from the program-wide header.
        const int16_t handle =
            openAnimation(nearToFar(name, sizeof name), nearToFar(&animHeader, sizeof animHeader));
        ASSERT_GT(handle, 0);
        frameTarget.width = animHeader.width;
        frameTarget.height = animHeader.height;
        frameTarget.pixels = makeFar(0xA000, 0);
        ASSERT_EQ(seekAnimation(uint16_t(handle), 128), 128u);
        for (size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(showNextFrame(uint16_t(handle)), 0) << "frame " << n + 1;
            const emu::Picture pic = pc->card()->scanout();
            ASSERT_EQ(pic.width, kW);
            ASSERT_EQ(pic.height, kH);
            size_t wrong = 0, first = 0;
            for (size_t i = 0; i < pic.rgb.size(); ++i)
                if (pic.rgb[i] != expected[n][i] && wrong++ == 0) first = i;
            EXPECT_EQ(wrong, 0u) << chipsetName() << ", frame " << n + 1 << ": first wrong pixel at x "
                                 << first % kW << " y " << first / kW;
        }
        closeAnimation(uint16_t(handle));
    }
    REQUIRE_CARDS(missing);
}

}  // namespace
