// Frames served in pieces: with the frame buffer made small, every frame
// body goes through the refilling window, and refills fall inside chunk
// headers, packets and lines.  Every decoder must draw the same picture as
// from a frame read in one piece, on cards of 64, 4 and 16 KB banks, from the
// disk and from the extended-memory copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/frame_reader.h"
#include "encoder/demo.h"
#include "play/rig.h"

namespace {

using playrig::Player;
using playrig::Scratch;

struct Anim {
    const char* name;
    enc::FlicOptions options;
    std::vector<enc::Frame> frames;
};

std::vector<enc::Frame> planned(std::vector<enc::Frame> frames, const std::vector<enc::PixelPlan>& plans) {
    for (size_t i = 0; i < frames.size() && i < plans.size(); ++i) frames[i].plan.pixels = plans[i];
    return frames;
}

enc::FlicOptions options(uint16_t magic, int w, int h) {
    enc::FlicOptions o;
    o.magic = magic;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    return o;
}

std::vector<Anim> anims() {
    using P = enc::PixelPlan;
    std::vector<Anim> a;
    // The window writer: every FLI chunk type, with 6-bit palettes.
    Anim fli{"W.FLI", options(enc::kMagicFli, 320, 200), {}};
    fli.options.sixBitPalette = true;
    fli.frames = planned(playrig::stripes(320, 200, 5), {P::ByteRun, P::DeltaFli, P::FliCopy, P::Black, P::DeltaFlc});
    for (enc::Frame& f : fli.frames)
        for (uint8_t& c : f.palette) c = uint8_t(c >> 2);
    a.push_back(fli);
    // The banked writer: the FLI chunk types in an FLC, and DELTA_FLC.
    Anim flc{"B.FLC", options(enc::kMagicFlc, 320, 200), {}};
    flc.frames = planned(playrig::stripes(320, 200, 5), {P::ByteRun, P::DeltaFli, P::FliCopy, P::Black, P::DeltaFlc});
    a.push_back(flc);
    // Frames far larger than 64 KB with BYTE_RUN lines of packet count 0.
    Anim big{"R.FLC", options(enc::kMagicFlc, 640, 480), {}};
    big.options.maxFrameBodyBytes = big.options.maxChunkBytes = 0xFFFFFFFFu;
    big.options.byteRunCountZero = true;
    big.frames = planned(enc::demo::render(640, 480, 2), {P::ByteRun, P::DeltaFlc});
    a.push_back(big);
    return a;
}

TEST(FrameWindow, FramesInManyPiecesAreTheFramesInOne) {
    const uint16_t limits[] = {kFrameBufferMax, kLookAhead, 1000, 4099};
    for (const Anim& a : anims()) {
        enc::Encoded e = enc::encodeFlic(a.options, a.frames);
        ASSERT_TRUE(e.ok) << a.name << ": " << e.error;
        Scratch dir;
        dir.save(a.name, e.file);
        const bool sixBit = a.options.sixBitPalette;
        for (const char* card : {"vesa", "paradise", "ncr"})
            for (int xms : {0, 4096})
                for (uint16_t limit : limits) {
                    SCOPED_TRACE(std::string(a.name) + " on " + card + (xms ? " from the copy" : " from the disk") +
                                 ", frame buffer " + std::to_string(limit));
                    Player run(dir.path, card, xms);
                    run.keepPictures = true;
                    run.frameBufferLimit = limit;
                    ASSERT_EQ(run.play({a.name, "/N=1"}), 0) << run.out;
                    ASSERT_EQ(run.shown.size(), a.frames.size());
                    for (size_t n = 0; n < a.frames.size(); ++n)
                        EXPECT_EQ(playrig::compareScreen(run.shown[n].picture, playrig::expectedRgb(a.frames[n], sixBit),
                                                         a.options.width, a.options.height),
                                  "")
                            << "frame " << n + 1;
                    EXPECT_EQ(run.biosMode(), 3);
                }
    }
}

}  // namespace

namespace {

// The left width columns of frame f.
enc::Frame leftPart(const enc::Frame& f, int fullWidth, int width) {
    enc::Frame part = f;
    part.pixels.clear();
    for (size_t y = 0; y < f.pixels.size() / size_t(fullWidth); ++y)
        part.pixels.insert(part.pixels.end(), f.pixels.begin() + y * fullWidth,
                           f.pixels.begin() + y * fullWidth + width);
    return part;
}

TEST(FrameWindow, LinesWiderThanTheScreenAreCutAtItsEdge) {
    // 1000 pixels a line in the 320x200 mode (chosen by the height): every
    // packet from column 320 on is read and not drawn, and those across
    // the edge are drawn as far as it, whole frames or in pieces.
    using P = enc::PixelPlan;
    const int w = 1000, h = 200, shown = 320;
    const std::vector<enc::Frame> frames =
        planned(enc::demo::sunset(w, h, 4), {P::ByteRun, P::DeltaFlc, P::DeltaFlc, P::DeltaFlc});
    enc::Encoded e = enc::encodeFlic(options(enc::kMagicFlc, w, h), frames);
    ASSERT_TRUE(e.ok) << e.error;
    Scratch dir;
    dir.save("WIDE.FLC", e.file);
    for (uint16_t limit : {kFrameBufferMax, uint16_t(1000)}) {
        SCOPED_TRACE("frame buffer " + std::to_string(limit));
        Player run(dir.path, "vesa");
        run.keepPictures = true;
        run.frameBufferLimit = limit;
        ASSERT_EQ(run.play({"WIDE.FLC", "/N=1"}), 0) << run.out;
        ASSERT_EQ(run.shown.size(), frames.size());
        for (size_t n = 0; n < frames.size(); ++n)
            EXPECT_EQ(
                playrig::compareScreen(run.shown[n].picture,
                                       playrig::expectedRgb(leftPart(frames[n], w, shown), false), shown, h),
                "")
                << "frame " << n + 1;
    }
}

}  // namespace
