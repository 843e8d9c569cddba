// Whole FLH files written by our encoder, read and drawn frame by frame on
// each HiColor card: the screen must show exactly the frames the file was
// made from, the ring frame bringing back the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/source.h"
#include "emu/card.h"
#include "emu/pc.h"
#include "encoder/encoder.h"
#include "hicolor/hicolor.h"
#include "emu/host_run.h"
#include "play/dispatch.h"
#include "play/frame_target.h"
#include "support/process.h"
#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;

// Frames with runs, fine detail (literals), a moving block, an unchanged
// frame and a frame that changes one pixel.
std::vector<enc::FlhFrame> makeFrames(int w, int h) {
    std::vector<enc::FlhFrame> frames;
    auto at = [w](std::vector<uint16_t>& p, int x, int y) -> uint16_t& { return p[size_t(y) * w + x]; };
    std::vector<uint16_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) at(p, x, y) = enc::rgb15(x * 31 / (w - 1), y * 31 / (h - 1), (x / 16) & 1 ? 31 : 0);
    frames.push_back({p});
    for (int step = 1; step <= 2; ++step) {
        for (int y = h / 4; y < h / 4 + h / 5; ++y)
            for (int x = step * w / 5; x < step * w / 5 + w / 6; ++x) at(p, x, y) = enc::rgb15(31, 31, 31);
        for (int y = h / 2; y < h; y += 3)
            for (int x = 0; x < w; x += 2) at(p, x, y) = uint16_t((x * 131 + y * 17 + step * 7919) & 0x7FFF);
        frames.push_back({p});
    }
    frames.push_back({p});  // nothing changed
    at(p, w - 1, h - 1) = enc::rgb15(31, 0, 0);
    frames.push_back({p});
    return frames;
}

uint32_t toRgb(uint16_t v) {
    auto x5 = [](int c) { return uint32_t((c << 3) | (c >> 2)); };
    return (x5((v >> 10) & 31) << 16) | (x5((v >> 5) & 31) << 8) | x5(v & 31);
}

// The number of pixels of the screen that differ from the frame drawn in
// its top left corner on black.
int wrongPixels(const emu::Picture& p, const std::vector<uint16_t>& frame, int w, int h) {
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t want = (x < w && y < h) ? toRgb(frame[size_t(y) * w + x]) : 0;
            if (p.rgb[size_t(y) * p.width + x] != want) ++wrong;
        }
    return wrong;
}

struct ScratchDir : ztest::ScratchDir {
    ScratchDir() : ztest::ScratchDir("zantor-flh") {}
};

TEST(FlhFile, DecodesIntoTheFramesItWasMadeFrom) {
    struct Size {
        int w, h;
    };
    struct Card {
        const char* name;
        bool dac;
    };
    const Size sizes[] = {{320, 200}, {640, 480}};
    const Card cards[] = {{"vesa", false}, {"tseng4000", true}, {"atixl", false}};
    for (const Size& s : sizes) {
        std::vector<enc::FlhFrame> frames = makeFrames(s.w, s.h);
        enc::FlhOptions o;
        o.width = uint16_t(s.w);
        o.height = uint16_t(s.h);
        enc::Encoded e = enc::encodeFlh(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        ScratchDir dir;
        ASSERT_TRUE(enc::saveFile((dir.path / "TEST.FLH").string(), e.file));

        for (const Card& c : cards) {
            for (int xmsKB : {0, 15360}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                             (xmsKB ? " from XMS" : " from disk"));
                emu::PcOptions po;
                po.card = c.name;
                po.hicolorDac = c.dac;
                po.xmsKB = xmsKB;
                po.driveC = dir.path.string();
                auto pc = ztest::startPc(po);
                ASSERT_TRUE(pc);
                pc->consoleOut = [](const char*, size_t) {};

                std::vector<int> wrong;
                int code = hostrun::runGuarded(*pc, [&] {
                    static const char name[] = "TEST.FLH";
                    int16_t handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&animHeader, sizeof animHeader));
                    ASSERT_GT(handle, 0);
                    ASSERT_EQ(animHeader.magic, MAGIC_FLH);
                    ASSERT_EQ(setHiColorMode(2, true), 1);
                    // Frames 1..N, then the ring frame back to frame 1.
                    for (size_t i = 0; i <= frames.size(); ++i) {
                        ASSERT_EQ(showNextFrame(uint16_t(handle)), 0) << "frame " << i + 1;
                        const auto& want = frames[i < frames.size() ? i : 0].pixels;
                        wrong.push_back(wrongPixels(pc->card()->scanout(), want, s.w, s.h));
                    }
                    closeAnimation(uint16_t(handle));
                });
                EXPECT_EQ(code, -1);
                EXPECT_EQ(wrong, std::vector<int>(frames.size() + 1, 0));
            }
        }
    }
}

}  // namespace
