// Deep-colour files (15-, 16- and 24-bit pixels) made by our encoder, played
// whole on the VESA card: every frame shown, the ring frame too, is the
// encoder's frame at the precision of the direct colour mode the player
// chose; the file told apart from an FLH file; cards without such a mode
// refuse.
#include "anim/deep_colour.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "anim/frame_reader.h"
#include "emu/cards/vesa.h"
#include "hicolor/direct_colour.h"
#include "play/rig.h"

namespace {

using playrig::Player;
using playrig::Scratch;

// The file's pixel format of a deep-colour header.
uint8_t fileFormat(uint16_t magic, int depth) {
    if (magic == enc::kMagicFlc || depth == 15) return PF_RGB555;
    return depth == 16 ? PF_RGB565 : PF_BGR24;
}

uint32_t widen5(uint32_t c) {
    return (c << 3) | (c >> 2);
}
uint32_t widen6(uint32_t c) {
    return (c << 2) | (c >> 4);
}

// What the screen shows of a file pixel: its 8-bit components, cut to the
// screen's bits and widened again as the scanout does.
uint32_t shownRgb(uint32_t p, uint8_t file, uint8_t screen) {
    uint32_t r, g, b;
    if (file == PF_RGB555) {
        r = widen5((p >> 10) & 31), g = widen5((p >> 5) & 31), b = widen5(p & 31);
    } else if (file == PF_RGB565) {
        r = widen5((p >> 11) & 31), g = widen6((p >> 5) & 63), b = widen5(p & 31);
    } else {
        r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    }
    if (screen == PF_RGB555) r = widen5(r >> 3), g = widen5(g >> 3), b = widen5(b >> 3);
    if (screen == PF_RGB565) r = widen5(r >> 3), g = widen6(g >> 2), b = widen5(b >> 3);
    return (r << 16) | (g << 8) | b;
}

// Frames that take every chunk type in turn: a byte run of pixels, deltas,
// copies, the byte run over bytes, black; each differs from the one before
// by runs, single pixels and a moving block.
std::vector<enc::DeepFrame> deepFrames(int w, int h, int depth) {
    const uint32_t mask = depth == 24 ? 0xFFFFFF : depth == 16 ? 0xFFFF : 0x7FFF;
    const enc::DeepPlan plans[] = {enc::DeepPlan::ByteRun, enc::DeepPlan::Delta,     enc::DeepPlan::Copy,
                                   enc::DeepPlan::Delta7,  enc::DeepPlan::ByteRun15, enc::DeepPlan::Copy16,
                                   enc::DeepPlan::Black};
    std::vector<enc::DeepFrame> frames;
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = ((x / 7) * 0x10203u + (y / 5) * 0x30201u) & mask;
    uint32_t seed = 12345;
    for (size_t n = 0; n < sizeof plans / sizeof plans[0]; ++n) {
        if (n) {
            for (int y = h / 5; y < h / 5 + h / 4; ++y)
                for (int x = int(n) * w / 9; x < int(n) * w / 9 + w / 5; ++x)
                    p[size_t(y) * w + x] = (n * 0x3F1F7u) & mask;
            for (int i = 0; i < w * h / 50; ++i) {
                seed = seed * 1103515245u + 12345u;
                p[(seed >> 8) % p.size()] = (seed * 2654435761u) & mask;
            }
            p[size_t(h - 1) * w + w - 1] = uint32_t(n) & mask;  // the last pixel
        }
        frames.push_back({p, plans[n], {}});
    }
    return frames;
}

struct Case {
    const char* name;
    uint16_t magic;
    int depth, w, h;
    int vramKB;
    bool pieces;  // from the extended-memory copy, every frame body served through a 256-byte window
    emu::BiosMode::Kind trueColour;
    std::vector<uint16_t> withdrawn;  // VESA modes the BIOS does not have
    uint16_t mode;                    // the mode the player sets
    uint8_t screen;
};

constexpr emu::BiosMode::Kind kThree = emu::BiosMode::Direct24, kFour = emu::BiosMode::Direct32;

TEST(DeepColour, EveryFrameIsTheEncodersAtTheModesPrecision) {
    // clang-format off
    const Case cases[] = {
        {"15-bit in its own mode", enc::kMagicFlh, 15, 300, 190, -1, false, kThree, {}, 0x10D, PF_RGB555},
        {"16-bit in its own mode", enc::kMagicFlh, 16, 320, 200, -1, false, kThree, {}, 0x10E, PF_RGB565},
        {"24-bit, three bytes a pixel across the banks", enc::kMagicFlh, 24, 640, 480, -1, false, kThree, {},
         0x112, PF_BGR24},
        {"16-bit, read in pieces from the copy", enc::kMagicFlh, 16, 640, 480, -1, true, kThree, {}, 0x111,
         PF_RGB565},
        {"24-bit, read in pieces from the copy", enc::kMagicFlh, 24, 320, 200, -1, true, kThree, {}, 0x10F,
         PF_BGR24},
        {"24-bit, four bytes a pixel", enc::kMagicFlh, 24, 333, 201, -1, false, kFour, {}, 0x112, PF_BGR32},
        {"RGB555 under AF12h", enc::kMagicFlc, 16, 320, 200, -1, false, kThree, {}, 0x10D, PF_RGB555},
        {"16-bit where only a 15-bit mode is", enc::kMagicFlh, 16, 320, 200, -1, false, kThree, {0x10E, 0x10F},
         0x10D, PF_RGB555},
        {"15-bit where only a 16-bit mode is", enc::kMagicFlh, 15, 320, 200, -1, false, kThree, {0x10D, 0x10F},
         0x10E, PF_RGB565},
        {"24-bit where memory has no room for it", enc::kMagicFlh, 24, 800, 600, 1024, false, kThree, {}, 0x114,
         PF_RGB565},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<enc::DeepFrame> frames = deepFrames(c.w, c.h, c.depth);
        enc::DeepOptions o;
        o.magic = c.magic;
        o.depth = int16_t(c.depth);
        o.width = uint16_t(c.w);
        o.height = uint16_t(c.h);
        const enc::Encoded e = enc::encodeDeep(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        std::set<uint16_t> types;
        for (const enc::FrameInfo& f : e.frames) types.insert(f.chunkTypes.begin(), f.chunkTypes.end());
        EXPECT_EQ(types, (std::set<uint16_t>{7, 13, 15, 16, 25, 26, 27}));
        Scratch dir;
        dir.save("DEEP.FLH", e.file);
        Player p(dir.path, "vesa", c.pieces ? 4096 : 0, false, c.vramKB);
        if (c.pieces) p.frameBufferLimit = kLookAhead;
        auto* vesa = dynamic_cast<emu::VesaCard*>(p.pc->card());
        ASSERT_NE(vesa, nullptr);
        vesa->setTrueColour(c.trueColour);
        for (uint16_t m : c.withdrawn) vesa->withdrawMode(m);
        p.keepPictures = true;
        const size_t n = frames.size();
        // Two passes and the first frame of a third, then a key.
        EXPECT_EQ(p.play({"DEEP.FLH"}, {{uint32_t(2 * n + 1), playrig::kEsc}}), 0) << p.out;
        EXPECT_EQ(directColourMode, c.mode);
        EXPECT_EQ(directColourScreen, c.screen);
        ASSERT_GE(p.shown.size(), 2 * n + 1);
        for (size_t i = 0; i < 2 * n + 1; ++i) {
            const enc::DeepFrame& f = frames[i % n];
            std::vector<uint32_t> want(f.pixels.size());
            for (size_t k = 0; k < want.size(); ++k)
                want[k] = shownRgb(f.pixels[k], fileFormat(c.magic, c.depth), c.screen);
            EXPECT_EQ(playrig::compareScreen(p.shown[i].picture, want, c.w, c.h), "") << "frame " << i + 1;
        }
    }
}

// The header and the first frame's chunks tell a deep-colour file from an
// FLH file (the same magic) and from the 12-byte game header (AF12h).
TEST(DeepColour, TheFileIsToldApartByItsChunks) {
    const std::vector<enc::DeepFrame> frames = deepFrames(64, 40, 16);
    auto deep = [&](uint16_t magic, int depth, enc::DeepPlan first) {
        std::vector<enc::DeepFrame> f = frames;
        for (auto& x : f)
            for (auto& v : x.pixels) v &= depth == 15 ? 0x7FFF : 0xFFFF;
        f[0].plan = first;
        enc::DeepOptions o;
        o.magic = magic;
        o.depth = int16_t(depth);
        o.width = 64;
        o.height = 40;
        enc::Encoded e = enc::encodeDeep(o, f);
        EXPECT_TRUE(e.ok) << e.error;
        return e.file;
    };
    const enc::Bytes flh = playrig::flh(playrig::flhFrames(64, 40, 3), 64, 40, 0);
    enc::Bytes flhAs16 = flh;
    flhAs16[12] = 16;
    enc::Bytes deepDepth8 = deep(enc::kMagicFlh, 16, enc::DeepPlan::ByteRun);
    deepDepth8[12] = 8;
    // A first frame record without chunks, then the frame that tells.
    enc::Bytes emptyFirst = deep(enc::kMagicFlh, 15, enc::DeepPlan::None);
    enc::Bytes gameHeader = deep(enc::kMagicFlc, 16, enc::DeepPlan::ByteRun);
    gameHeader[16] = 0xFA, gameHeader[17] = 0xF1, gameHeader[18] = 0, gameHeader[19] = 0;
    const struct {
        const char* name;
        enc::Bytes file;
        uint8_t format;
    } cases[] = {
        {"depth 15", deep(enc::kMagicFlh, 15, enc::DeepPlan::ByteRun), PF_RGB555},
        {"depth 16, a copy first", deep(enc::kMagicFlh, 16, enc::DeepPlan::Copy), PF_RGB565},
        {"depth 16, black first", deep(enc::kMagicFlh, 16, enc::DeepPlan::Black), PF_RGB565},
        {"depth 16 of AF12h", deep(enc::kMagicFlc, 16, enc::DeepPlan::Delta7), PF_RGB555},
        {"empty first frame", emptyFirst, PF_RGB555},
        {"our FLH", flh, PF_INDEXED},
        {"our FLH with depth 16", flhAs16, PF_INDEXED},
        {"depth 8", deepDepth8, PF_INDEXED},
        {"AF12h with a frame magic at 16", gameHeader, PF_INDEXED},
        {"an FLC", playrig::flic(enc::kMagicFlc, playrig::stripes(64, 40, 2), 64, 40, 50), PF_INDEXED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        dir.save("A.FLH", c.file);
        Player p(dir.path);
        uint8_t format = 0xFF;
        hostrun::runGuarded(*p.pc, [&] {
            resetPlayer();
            static char name[] = "A.FLH";
            AnimHeader header;
            const int16_t handle =
                openAnimation(nearToFar(name, sizeof name), nearToFar(&header, sizeof header));
            ASSERT_GT(handle, 0);
            format = detectDeepColour(uint16_t(handle), header);
            closeAnimation(uint16_t(handle));
        });
        EXPECT_EQ(format, c.format);
    }
}

TEST(DeepColour, CardsWithoutADirectColourModeRefuse) {
    enc::DeepOptions o;
    o.depth = 16;
    o.width = 320;
    o.height = 200;
    const enc::Encoded e = enc::encodeDeep(o, deepFrames(320, 200, 16));
    ASSERT_TRUE(e.ok) << e.error;
    Scratch dir;
    dir.save("DEEP.FLH", e.file);
    for (const char* card : {"paradise", "tseng4000", "vga"}) {
        SCOPED_TRACE(card);
        Player p(dir.path, card, 0, std::string(card) == "tseng4000");
        p.keepPictures = true;
        EXPECT_EQ(p.play({"DEEP.FLH"}), 1);
        EXPECT_NE(p.out.find("Can't set direct colour mode!  16-bit pixels at 320x200."), std::string::npos)
            << p.out;
        EXPECT_TRUE(p.shown.empty());
    }
}

}  // namespace

namespace {

// A ring frame whose last chunk (a line delta of one 24-bit pixel: odd
// content) counts a pad byte the file does not hold: the frame is whole and
// the looping play goes on; one byte less cuts the pixel, and the play ends
// with "File too short" without showing that frame.
TEST(DeepColour, ALastChunkCutOnlyInItsPadIsWhole) {
    const int w = 40, h = 30;
    std::vector<enc::DeepFrame> frames(2);
    frames[0].pixels.resize(size_t(w) * h);
    for (size_t i = 0; i < frames[0].pixels.size(); ++i) frames[0].pixels[i] = uint32_t(i * 0x010203u) & 0xFFFFFF;
    frames[1].pixels = frames[0].pixels;
    frames[1].pixels[size_t(7) * w + 9] = 0xFF00FF;
    enc::DeepOptions o;
    o.depth = 24;
    o.width = w;
    o.height = h;
    enc::Encoded e = enc::encodeDeep(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_EQ(e.frames.back().chunkTypes, (std::vector<uint16_t>{FLH_DELTA}));
    enc::FileShape pad;
    pad.shortLastChunk = true;
    std::string error;
    ASSERT_TRUE(enc::reshapeFile(e, pad, error)) << error;
    enc::Bytes cut = e.file;
    cut.pop_back();  // the ring frame's pixel loses its red byte

    auto want = [&](size_t n) {
        std::vector<uint32_t> rgb(frames[n].pixels.begin(), frames[n].pixels.end());
        return rgb;
    };
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "cut in the pad" : "cut in the pixel");
        Scratch dir;
        dir.save("PAD.FLH", whole ? e.file : cut);
        Player p(dir.path);
        p.keepPictures = true;
        const int code = p.play({"PAD.FLH"}, {{6, playrig::kEsc}});
        if (whole) {
            EXPECT_EQ(code, 0) << p.out;
            ASSERT_GE(p.shown.size(), 6u);
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(playrig::compareScreen(p.shown[i].picture, want(i % 2), w, h), "") << "frame " << i + 1;
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_NE(p.out.find("File too short"), std::string::npos) << p.out;
            EXPECT_EQ(p.shown.size(), 2u);  // frames 1 and 2, not the ring frame
        }
    }
}

}  // namespace
