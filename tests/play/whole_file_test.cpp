// Whole files made by our encoder, played frame by frame through the frame
// dispatch on emulated cards after the player's own mode setting: after
// every frame, video memory and the DAC hold exactly the encoder's frame,
// whatever the card's bank granularity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/format.h"
#include "anim/source.h"
#include "emu/cards/registry.h"
#include "emu/cards/vesa.h"
#include "emu/pc.h"
#include "emu/vga/vga_card.h"
#include "encoder/encoder.h"
#include "play/dispatch.h"
#include "play/frame_target.h"
#include "support/process.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace {

struct Folder : ztest::ScratchDir {
    Folder() : ztest::ScratchDir("zantor-wholefile") {}
};

enc::Palette palette(int seed) {
    enc::Palette p{};
    // A step of 11 between seeds is larger than the 4 levels lost when the DAC drops two bits.
    // Every component therefore still differs from one seed to the next after the shift, and a
    // missed palette change cannot go unnoticed.
    for (int i = 0; i < 768; ++i) p[i] = uint8_t((i * 37 + seed * 11) & 0xFF);
    return p;
}

// Plays the file on the card and compares each frame (frames 1..N, then
// the ring frame, which shows frame 1 again) with what the encoder meant.
void playAndCompare(const std::string& cardName, uint16_t vesaGranularityKB, const Folder& dir, int16_t mode,
                    const std::vector<enc::Frame>& frames, int width, int height, bool sixBit,
                    std::vector<std::vector<uint8_t>>* memory) {
    // A failed ASSERT leaves only this function, so the caller goes on with its next card and may
    // find fewer memory copies than frames.
    emu::PcOptions o;
    o.card = cardName;
    o.xmsKB = 0;
    o.driveC = dir.path.string();
    auto pc = ztest::startPc(o);
    ASSERT_NE(pc, nullptr);
    auto* card = dynamic_cast<emu::VgaCard*>(pc->card());
    ASSERT_NE(card, nullptr);
    // The granularity has to be changed before the mode is set, so that the player works with the
    // new value from the start. Asking for it on a card that is not VESA fails the test.
    if (vesaGranularityKB) {
        auto* vesa = dynamic_cast<emu::VesaCard*>(card);
        ASSERT_NE(vesa, nullptr);
        vesa->granularityKB = vesaGranularityKB;
    }
    ASSERT_EQ(setMode256(mode), mode);

    static char name[] = "WHOLE.FLC";
    const int16_t handle =
        openAnimation(nearToFar(name, sizeof name), nearToFar(&animHeader, sizeof animHeader));
    ASSERT_GT(handle, 0);
    // The pitch is read after the mode set because it belongs to the card's mode and may be wider
    // than the animation. Every position in video memory below is counted with it.
    const uint32_t pitch = videoState.bytesPerLine;
    // The loop runs once more than there are frames. With 4 frames, n = 4 gives 4 % 4 = 0, so the
    // fifth call is compared with frame 1.
    for (size_t n = 0; n <= frames.size(); ++n) {
        const enc::Frame& want = frames[n % frames.size()];  // the ring frame ends on frame 1
        ASSERT_EQ(showNextFrame(uint16_t(handle)), AE_OK) << "frame " << n + 1;
        // Video memory is read straight through, not through the bank window, so a line written to
        // the wrong bank shows up as wrong pixels. The count goes up only on a mismatch, and first
        // is set when it was still 0.
        size_t wrong = 0, first = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (card->vram[y * pitch + x] != want.pixels[size_t(y) * width + x] && wrong++ == 0)
                    first = size_t(y) * width + x;
        EXPECT_EQ(wrong, 0u) << "frame " << n + 1 << ": first wrong pixel at x " << first % width << " y "
                             << first / width;
        // Nothing beside the animation: the mode set left it 0.
        if (pitch > uint32_t(width))
            for (int y = 0; y < height; ++y)
                for (uint32_t x = width; x < pitch; ++x)
                    ASSERT_EQ(card->vram[y * pitch + x], 0) << "x " << x << " y " << y;
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) {
                // The DAC holds 6 bits per component. A COLOR_64 palette must arrive unchanged,
                // while 8-bit values lose their two low bits: 255 becomes 63.
                int component = want.palette[i * 3 + c];
                ASSERT_EQ(card->dac.rgb[i][c], sixBit ? component : component >> 2) << "entry " << i;
            }
        // Whole lines are kept, including the bytes right of the picture, so that cards with the
        // same pitch can be compared byte for byte.
        if (memory)
            memory->push_back(std::vector<uint8_t>(card->vram.begin(), card->vram.begin() + pitch * height));
    }
    closeAnimation(uint16_t(handle));
}

bool cardKnown(const std::string& name) {
    return emu::makeCard(name, emu::CardOptions{}) != nullptr;
}

TEST(WholeFile, FlcFramesAreTheEncodersOnCardsOfEveryGranularity) {
    // An odd width (its last column goes through the last-pixel words) on a
    // 640x480 screen; lines cross the bank ends in every granularity.
    constexpr int kW = 637, kH = 480;
    std::vector<enc::Frame> frames(4);
    for (size_t n = 0; n < frames.size(); ++n) {
        frames[n].pixels.resize(size_t(kW) * kH);
        // Frames 1 and 2 share a palette, so the second differs in pixels alone; frames 3 and 4
        // each bring new colours.
        frames[n].palette = palette(int(n < 2 ? 0 : n));
    }
    // Blocks 29 pixels wide and 16 lines high give frame 1 long runs of equal bytes.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) frames[0].pixels[y * kW + x] = uint8_t(x / 29 + y / 16 * 21 + 1);
    frames[1].pixels = frames[0].pixels;
    // The step is 1, 2 or 3 depending on the line, so the changes range from solid stretches to
    // single pixels with gaps between them.
    for (int y = 90; y < 140; ++y)
        for (int x = 100; x < kW; x += (y % 3) + 1) frames[1].pixels[y * kW + x] = uint8_t(x ^ y);
    frames[2].pixels = frames[1].pixels;
    // The width is odd, so column 636 has no partner to form a pixel pair. Changing it on every
    // second line forces the delta to treat that pixel by itself.
    for (int y = 0; y < kH; y += 2) frames[2].pixels[y * kW + kW - 1] = uint8_t(200 + y % 50);
    for (int y = 300; y < 320; ++y)
        for (int x = 0; x < 400; ++x) frames[2].pixels[y * kW + x] = 77;
    frames[3].pixels.assign(size_t(kW) * kH, 0);
    for (int x = 0; x < kW; ++x) frames[3].pixels[200 * kW + x] = uint8_t(x);

    enc::FlicOptions opt;
    opt.magic = enc::kMagicFlc;
    opt.width = kW;
    opt.height = kH;
    const enc::Encoded file = enc::encodeFlic(opt, frames);
    ASSERT_TRUE(file.ok) << file.error;
    // This pins the encoder's choice: if frame 3 were stored any other way, the last-pixel case
    // would go untested without a sign.
    ASSERT_EQ(file.frames[2].chunkTypes, (std::vector<uint16_t>{COLOR_256, DELTA_FLC}));
    Folder dir;
    ASSERT_TRUE(enc::saveFile((dir / "WHOLE.FLC").string(), file.file));

    struct Card {
        const char* name;
        uint16_t vesaGranularityKB;  // 0: the card as it comes
    } cards[] = {{"paradise", 0}, {"compaq", 0}, {"ncr", 0},       {"chipstech", 0},
                 {"vesa", 4},     {"vesa", 0},   {"tseng4000", 0}, {"trident", 0}};
    // Video memory after each frame, for each line pitch the cards' modes have.
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> reference;
    std::vector<uint16_t> granularities;
    for (const Card& c : cards) {
        SCOPED_TRACE(std::string(c.name) + (c.vesaGranularityKB ? " with a 4 KB window unit" : ""));
        // A card the emulator does not offer is skipped; the count of granularities at the end
        // keeps the test from passing with too few cards.
        if (!cardKnown(c.name)) continue;
        std::vector<std::vector<uint8_t>> memory;
        playAndCompare(c.name, c.vesaGranularityKB, dir, 2, frames, kW, kH, false, &memory);
        // videoState still describes the mode the play has just used. The first card with a given
        // pitch supplies the reference and so matches itself; each later one must match it.
        auto& same = reference[videoState.bytesPerLine];
        if (same.empty()) same = memory;
        EXPECT_EQ(memory, same);  // the same bytes wherever the banks split the lines
        uint16_t g = c.vesaGranularityKB ? c.vesaGranularityKB : videoState.granularityKB;
        if (std::find(granularities.begin(), granularities.end(), g) == granularities.end())
            granularities.push_back(g);
    }
    EXPECT_GE(granularities.size(), 3u);
}

TEST(WholeFile, FliFramesAreTheEncodersInTheVgaMode) {
    constexpr int kW = 320, kH = 200;
    for (bool sixBit : {false, true}) {
        SCOPED_TRACE(sixBit ? "COLOR_64" : "COLOR_256");
        std::vector<enc::Frame> frames(4);
        for (size_t n = 0; n < frames.size(); ++n) {
            frames[n].pixels.assign(size_t(kW) * kH, 0);  // frame 1 black: a BLACK chunk
            frames[n].palette = palette(int(n));
            // The mask keeps components within 0 to 63, the range a COLOR_64 chunk stores, so the
            // comparison with the DAC needs no shift.
            if (sixBit)
                for (auto& c : frames[n].palette) c &= 63;
        }
        // The largest product, 63999 * 7919, is about 507 million and still fits an int.
        for (int i = 0; i < kW * kH; ++i) frames[1].pixels[i] = uint8_t((i * 7919) >> 5);  // noise: FLI_COPY
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                frames[2].pixels[y * kW + x] = uint8_t(x / 40 + y / 25 * 8);  // BYTE_RUN
        frames[3].pixels = frames[2].pixels;
        // The new values, 150 to 199, lie above the 0 to 63 of the tiles, so every pixel touched
        // really changes: 97 on each of 50 lines, with two left alone between them.
        for (int y = 150; y < 200; ++y)
            for (int x = 10; x < 300; x += 3) frames[3].pixels[y * kW + x] = uint8_t(y);  // DELTA_FLI

        enc::FlicOptions opt;
        opt.magic = enc::kMagicFli;
        opt.sixBitPalette = sixBit;
        const enc::Encoded file = enc::encodeFlic(opt, frames);
        ASSERT_TRUE(file.ok) << file.error;
        std::vector<uint16_t> types;
        for (const enc::FrameInfo& f : file.frames)
            types.insert(types.end(), f.chunkTypes.begin(), f.chunkTypes.end());
        // The pictures are meant to lead the encoder to these four chunk types. Checking it here
        // keeps a change in the encoder from quietly narrowing what the playback covers.
        for (uint16_t t : {BLACK, FLI_COPY, BYTE_RUN, DELTA_FLI})
            EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << "chunk type " << t;
        Folder dir;
        ASSERT_TRUE(enc::saveFile((dir / "WHOLE.FLC").string(), file.file));
        // The file keeps the name WHOLE.FLC because that is what playAndCompare opens, even though
        // it holds an FLI.
        playAndCompare("vga", 0, dir, 0, frames, kW, kH, sixBit, nullptr);
    }
}

}  // namespace
