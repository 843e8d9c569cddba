// The decoders that draw inside one 64 KB window: BYTE_RUN and DELTA_FLI of
// FLI animations, BLACK and FLI_COPY, on the plain VGA card's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bytes.h"
#include "decode/pixels.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"
#include "support/test_pc.h"
#include "svga/video_state.h"

namespace {

using decodetest::Bytes;
using decodetest::kBeyond;

constexpr uint8_t kInk = 0xCC;  // video memory no test writes

// Each test runs twice: with the window reached through the machine's
// block operations, and with the window as plain memory (as the play draws
// on a linear window), which the decoders then store into themselves.
class WindowDecoders : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        emu::setCurrent(&m);
        auto c = std::make_unique<emu::VgaCard>(256);
        card = c.get();
        ztest::plugTestCard(m, std::move(c));
        ASSERT_TRUE(card->setMode(0x13));  // chained 256 colours: A000:o is byte o
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        if (GetParam()) {
            screen.direct = directBytes(screen.window, 0x10000u);
            ASSERT_NE(screen.direct, nullptr);
        }
    }

    FarPtr place(const Bytes& b) { return decodetest::place(m, b); }
    // The line count of a BYTE_RUN chunk is not in its payload but comes from the surface, so it
    // is set here and stays set for later calls. The default length is cut down to the payload's
    // size.
    void byteRun(const Bytes& b, uint16_t lines, uint32_t length = ~0u) {
        decodetest::InMemory in(place(b), std::min<uint32_t>(length, uint32_t(b.size())));
        screen.height = lines;
        decodeByteRun(in.reader, screen);
    }
    // Unlike byteRun(), this leaves the height alone: the payload itself carries the first line
    // and the number of lines.
    void deltaFli(const Bytes& b, uint32_t length = ~0u) {
        decodetest::InMemory in(place(b), std::min<uint32_t>(length, uint32_t(b.size())));
        decodeDeltaFli(in.reader, screen);
    }
    std::vector<uint8_t> at(uint32_t off, size_t n) const {
        return std::vector<uint8_t>(card->vram.begin() + off, card->vram.begin() + off + n);
    }
    // Expands pairs of length and value into bytes: {2, 9}, {1, 7} gives 9, 9, 7.
    static std::vector<uint8_t> seq(std::initializer_list<std::pair<size_t, int>> runs) {
        std::vector<uint8_t> v;
        for (auto [n, value] : runs) v.insert(v.end(), n, uint8_t(value));
        return v;
    }
    static std::vector<uint8_t> ramp(size_t n, int first) { return Bytes().ramp(n, first).v; }
    static std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    emu::Machine m;
    emu::VgaCard* card = nullptr;
    // The 320x200 mode's window; FLI animations are 320 pixels wide.
    Surface screen = decodetest::surface(false, 320, 320, 200, 320, 256);
};

struct CountCase {
    const char* name;
    Bytes packets;  // the packets of one line
    uint8_t packetCount;
    std::vector<uint8_t> line;  // the line from column 0 on; what follows is ink
};

TEST_P(WindowDecoders, ByteRunCountBytes) {
    // Each line ends with a run of one 7 that shows where the position stood.
    const CountCase cases[] = {
        {"0x7F runs 127", Bytes().b({0x7F, 5, 0x01, 7}), 2, seq({{127, 5}, {1, 7}})},
        {"0x00 runs none and takes its value", Bytes().b({0x00, 9, 0x01, 7}), 2, seq({{1, 7}})},
        {"0xFF copies 1", Bytes().b({0xFF, 4, 0x01, 7}), 2, seq({{1, 4}, {1, 7}})},
        {"0x80 copies 128", Bytes().b({0x80}).ramp(128, 0).b({0x01, 7}), 2, cat(ramp(128, 0), seq({{1, 7}}))},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        Bytes b;
        b.b({c.packetCount});
        b.v.insert(b.v.end(), c.packets.v.begin(), c.packets.v.end());
        byteRun(b, 1);
        EXPECT_EQ(at(0, c.line.size() + 1), cat(c.line, {kInk}));
    }
}

TEST_P(WindowDecoders, DeltaFliCountBytes) {
    const CountCase cases[] = {
        {"0x00 copies none, the column skip counts", Bytes().b({3, 0x00, 2, 0xFF, 7}), 2,
         seq({{5, kInk}, {1, 7}})},
        {"0x7F copies 127", Bytes().b({0, 0x7F}).ramp(127, 1).b({0, 0xFF, 7}), 2,
         cat(ramp(127, 1), seq({{1, 7}}))},
        {"0xFF runs 1", Bytes().b({0, 0xFF, 4, 0, 0xFF, 7}), 2, seq({{1, 4}, {1, 7}})},
        {"0x80 runs 128", Bytes().b({0, 0x80, 5, 0, 0xFF, 7}), 2, seq({{128, 5}, {1, 7}})},
        {"column skips add up", Bytes().b({10, 3, 1, 2, 3, 5, 2, 4, 5}), 2,
         cat(seq({{10, kInk}}), cat(ramp(3, 1), cat(seq({{5, kInk}}), ramp(2, 4))))},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        Bytes b;
        b.w({0, 1}).b({c.packetCount});
        b.v.insert(b.v.end(), c.packets.v.begin(), c.packets.v.end());
        deltaFli(b);
        EXPECT_EQ(at(0, c.line.size() + 1), cat(c.line, {kInk}));
    }
}

TEST_P(WindowDecoders, ByteRunLinesCoverTheWidthWhateverTheirPacketCount) {
    // The count byte of a line is passed over: packets are taken until the
    // line covers the width, and one that runs past it is cut there.
    Bytes b;
    b.b({3, 127, 1, 127, 1, 76, 1});                  // 330 pixels: the last 10 are not drawn
    b.b({0, 0x80}).ramp(128, 10).b({127, 2, 65, 3});  // count 0 over three packets
    b.b({1, 127, 4, 127, 4, 66, 4});                  // count 1 over three packets
    b.b({0, 0x7F, 5, 0x7F, 5, 0x7F, 5});              // 381 pixels, a run cut at 320
    byteRun(b, 4);
    EXPECT_EQ(at(0, 320), seq({{320, 1}}));
    EXPECT_EQ(at(320, 320), cat(ramp(128, 10), seq({{127, 2}, {65, 3}})));
    EXPECT_EQ(at(640, 320), seq({{320, 4}}));
    EXPECT_EQ(at(960, 321), seq({{320, 5}, {1, kInk}}));
}

TEST_P(WindowDecoders, ByteRunOfANarrowAnimationLeavesTheRestOfEachLine) {
    screen.width = 100;
    Bytes b;
    for (int y = 0; y < 3; ++y) b.b({0, 90, y + 1, 0xF8}).ramp(8, 20).b({0x7F, 9});  // 90 + 8 + 127 pixels
    byteRun(b, 3);
    for (uint32_t y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(at(y * 320, 100), cat(seq({{90, int(y) + 1}}), cat(ramp(8, 20), seq({{2, 9}}))));
        EXPECT_EQ(at(y * 320 + 100, 220), seq({{220, kInk}}));
    }
}

TEST_P(WindowDecoders, NoLinesDrawNothing) {
    byteRun(Bytes().b({1, 5, 9}), 0);
    deltaFli(Bytes().w({0, 0}).b({1, 0, 0xFF, 9}));
    EXPECT_EQ(at(0, 64000), seq({{64000, kInk}}));
}

TEST_P(WindowDecoders, DeltaFliSkipsLinesAndWrapsInsideTheWindow) {
    // Skip 199: only the bottom line of the 320x200 screen.
    deltaFli(Bytes().w({199, 1}).b({2, 0, 0x80, 1, 0, 0x80, 1}).b({}));
    EXPECT_EQ(at(0, 63680), seq({{63680, kInk}}));
    EXPECT_EQ(at(63680, 257), seq({{256, 1}, {1, kInk}}));

    // Skip 204 starts at offset 65280; pixel 300 of the line lands at 43.
    std::fill(card->vram.begin(), card->vram.end(), kInk);
    deltaFli(Bytes().w({204, 1}).b({3, 0, 0x80, 1, 0, 0x80, 2, 0, 256 - 44, 3}));
    EXPECT_EQ(at(65280, 128), seq({{128, 1}}));
    EXPECT_EQ(at(65408, 128), seq({{128, 2}}));
    EXPECT_EQ(at(0, 45), seq({{44, 3}, {1, kInk}}));
    EXPECT_EQ(at(65536, 64), seq({{64, kInk}}));  // nothing left the window

    // A literal across the window's end: its first 6 bytes end the window,
    // the other 4 start it.
    std::fill(card->vram.begin(), card->vram.end(), kInk);
    deltaFli(Bytes().w({204, 1}).b({2, 0, 0x80, 1, 122, 10}).ramp(10, 20));
    EXPECT_EQ(at(65280, 256), cat(seq({{128, 1}, {122, kInk}}), ramp(6, 20)));
    EXPECT_EQ(at(0, 5), cat(ramp(4, 26), {kInk}));
    EXPECT_EQ(at(65536, 64), seq({{64, kInk}}));
}

TEST_P(WindowDecoders, DeltaFliUsesThePitchOfTheModeThatIsSet) {
    screen.pitch = 1024;
    deltaFli(Bytes().w({63, 2}).b({1, 2, 0xFF, 5}).b({1, 3, 0xFF, 6}));
    EXPECT_EQ(card->vram[63 * 1024 + 2], 5);
    EXPECT_EQ(card->vram[3], 6);  // line 64 wraps to the window's start
    EXPECT_EQ(card->vram[65536 + 3], kInk);
}

TEST_P(WindowDecoders, BlackAndCopyCoverTheFirst64000Bytes) {
    clearFrame(screen);
    EXPECT_EQ(at(0, 64000), seq({{64000, 0}}));
    EXPECT_EQ(at(64000, 1536), seq({{1536, kInk}}));

    Bytes picture;
    for (int i = 0; i < 64000; ++i) picture.v.push_back(uint8_t(i * 7 + i / 320));
    decodetest::InMemory in(place(picture), picture.size());
    copyFrame(in.reader, screen);
    EXPECT_EQ(at(0, 64000), picture.v);
    EXPECT_EQ(at(64000, 1536), seq({{1536, kInk}}));
}

TEST_P(WindowDecoders, CopyStopsWhereItsPayloadEnds) {
    Bytes picture = Bytes().ramp(100, 1);
    decodetest::InMemory in(place(picture), picture.size());
    copyFrame(in.reader, screen);
    EXPECT_EQ(at(0, 101), cat(picture.v, {kInk}));
}

// FLI_COPY is read by its payload's size: rows of the width, rows padded to
// a multiple of 4 bytes, or (any other size) the window's first bytes.
TEST_P(WindowDecoders, CopyIsLaidOutByItsPayloadsSize) {
    struct Case {
        const char* name;
        uint16_t width, height;
        uint32_t payload;
        uint32_t stride;  // bytes of the payload a line; 0: linear into the window
    } cases[] = {
        {"160x100 in rows", 160, 100, 16000, 160},
        {"63x40 in rows", 63, 40, 2520, 63},
        {"63x40 in padded rows", 63, 40, 2560, 64},
        {"63x41 in rows and a pad byte", 63, 41, 2584, 63},
        {"320x200 in rows", 320, 200, 64000, 320},
        {"320x200 two bytes short", 320, 200, 63998, 0},
        {"160x100 as the whole window", 160, 100, 64000, 0},
        {"63x40, another size", 63, 40, 2600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        Bytes picture;
        for (uint32_t i = 0; i < c.payload; ++i) picture.v.push_back(uint8_t(i * 7 + i / 251));
        std::vector<uint8_t> want(65536, kInk);
        for (uint32_t i = 0; i < c.payload; ++i) {
            if (!c.stride) {
                want[i] = picture.v[i];
            } else if (i % c.stride < c.width && i / c.stride < c.height) {
                want[i / c.stride * 320 + i % c.stride] = picture.v[i];
            }
        }
        screen.width = c.width;
        screen.height = c.height;
        decodetest::InMemory in(place(picture), picture.size());
        copyFrame(in.reader, screen);
        EXPECT_EQ(at(0, 65536), want);
    }
}

TEST_P(WindowDecoders, PayloadsCutShortDrawWhatFitsAndNeverReadBeyond) {
    struct Cut {
        const char* name;
        bool deltaFli;
        Bytes payload;
        uint16_t length;
        std::vector<uint8_t> drawn;  // from offset 0; the rest is ink
    } cases[] = {
        {"byte run: literal longer than the rest", false, Bytes().b({2, 2, 9, 0x80}).ramp(128, 0), 14,
         seq({{2, 9}})},
        {"byte run: run without its value", false, Bytes().b({2, 2, 9, 5, 8}), 4, seq({{2, 9}})},
        {"byte run: lines after the end", false, Bytes().b({1, 2, 9, 1, 2, 8}), 3, seq({{2, 9}})},
        {"delta: header cut", false, Bytes().w({0}), 2, {}},
        {"delta: literal longer than the rest", true, Bytes().w({0, 1}).b({2, 0, 1, 9, 0, 4, 1, 2, 3, 4}), 12,
         seq({{1, 9}})},
        {"delta: run without its value", true, Bytes().w({0, 1}).b({2, 0, 1, 9, 0, 0xFE, 8}), 10,
         seq({{1, 9}})},
    };
    for (const Cut& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        if (c.deltaFli)
            deltaFli(c.payload, c.length);
        else
            byteRun(c.payload, 2, c.length);
        EXPECT_EQ(at(0, c.drawn.size() + 1), cat(c.drawn, {kInk}));
        EXPECT_EQ(std::count(card->vram.begin(), card->vram.end(), kBeyond), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, WindowDecoders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Plain" : "Machine";
                         });

}  // namespace
