// The FLH_BYTE_RUN and FLH_DELTA decoders, on a card whose window follows
// the segment register that the Tseng 4000 path of selectHiColorBank writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/format.h"
#include "decode/flh.h"
#include "emu/machine.h"
#include "hicolor/hicolor.h"
#include "play/frame_target.h"
#include "segment_card.h"
#include "support/bytes.h"
#include "support/test_pc.h"

namespace {

using hicolortest::SegmentCard;

using ztest::Bytes;

constexpr uint16_t kDataSeg = 0x2000;

class FlhDecode : public ::testing::Test {
protected:
    void SetUp() override {
        emu::setCurrent(&m);
        auto c = std::make_unique<SegmentCard>();
        card = c.get();
        ztest::plugTestCard(m, std::move(c));
        HiColorCard = HICOLOR_TSENG4000;
        hiColorBytesPerLine = 1280;
        frameTarget.width = 640;
        animHeader.magic = MAGIC_FLH;
        // Ink that no test writes, so untouched memory shows.
        std::fill(card->vram.begin(), card->vram.end(), uint8_t(0xCC));
    }

    // Puts data at kDataSeg:0, followed by bytes a decoder must not read.
    FarPtr place(const Bytes& data) {
        for (size_t i = 0; i < data.v.size(); ++i) m.write8(kDataSeg * 16u + i, data.v[i]);
        for (size_t i = 0; i < 16; ++i) m.write8(kDataSeg * 16u + data.v.size() + i, 0x01);
        return makeFar(kDataSeg, 0);
    }
    // The data through a reader of exactly its bytes, on the surface the
    // play side makes of the HiColor mode and the animation's width.
    void byteRun(uint16_t lines, const Bytes& data) {
        FrameWindow w;
        windowInMemory(w, place(data), uint32_t(data.v.size()));
        Reader in = readerOf(w);
        decodeFlhByteRun(in, frameSurface(), lines);
    }
    void delta(uint16_t records, const Bytes& data) {
        FrameWindow w;
        windowInMemory(w, place(data), uint32_t(data.v.size()));
        Reader in = readerOf(w);
        decodeFlhDelta(in, frameSurface(), records);
    }
    uint16_t pixel(uint32_t bank, uint32_t offset) const {
        uint32_t a = bank * 65536 + offset;
        return uint16_t(card->vram[a] | (card->vram[a + 1] << 8));
    }
    std::vector<uint16_t> pixels(uint32_t bank, uint32_t first, uint32_t count) const {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < count; ++i) out.push_back(pixel(bank, (first + 2 * i) & 0xFFFF));
        return out;
    }
    int segmentWrites() const {
        int n = 0;
        for (const auto& e : m.events)
            if (e.kind == emu::Event::PortOut && e.port == 0x3CD) ++n;
        return n;
    }

    emu::Machine m;
    SegmentCard* card = nullptr;
};

constexpr uint16_t U = 0xCCCC;  // a pixel nobody wrote

TEST_F(FlhDecode, ByteRunPacketsRunsLiteralsAndEmptyLiteral) {
    // Bank 2, one line: run of 2, empty literal (only its count byte),
    // literal of 2, run of 1.
    byteRun(1, Bytes().b({2}).w({4}).b({2}).w({0x1234}).b({0}).b({0xFE}).w({0xAAAA, 0xBBBB}).b({1}).w({0x0042}));
    EXPECT_EQ(pixels(2, 0, 6), (std::vector<uint16_t>{0x1234, 0x1234, 0xAAAA, 0xBBBB, 0x0042, U}));
    EXPECT_EQ(mappedHiColorBank, 2);
    EXPECT_EQ(card->segment, 0x22);
    EXPECT_EQ(pixel(0, 0), U);
}

TEST_F(FlhDecode, ByteRunLiteralOf128Pixels) {
    Bytes d;
    d.b({0}).w({1}).b({0x80});
    for (int i = 0; i < 128; ++i) d.w({0x100 + i});
    byteRun(1, d);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(pixel(0, 2 * i), 0x100 + i) << i;
    EXPECT_EQ(pixel(0, 256), U);
}

TEST_F(FlhDecode, ByteRunLinesFollowThePitchNotTheWidth) {
    // 320-pixel lines on a 1280-byte pitch start 1280 bytes apart.
    frameTarget.width = 320;
    Bytes d;
    d.b({0});
    for (int line = 0; line < 2; ++line) d.w({3}).b({127}).w({0x111 * (line + 1)}).b({127}).w({0x0F0}).b({66}).w({0x00F});
    byteRun(2, d);
    EXPECT_EQ(pixel(0, 0), 0x111);
    EXPECT_EQ(pixel(0, 638), 0x00F);
    EXPECT_EQ(pixel(0, 640), U);
    EXPECT_EQ(pixel(0, 1278), U);
    EXPECT_EQ(pixel(0, 1280), 0x222);
    EXPECT_EQ(pixel(0, 1280 + 638), 0x00F);
    EXPECT_EQ(pixel(0, 1280 + 640), U);
}

TEST_F(FlhDecode, ByteRunWithoutLinesSelectsItsBankOnly) {
    m.recording = true;
    byteRun(0, Bytes().b({5}).w({1}).b({3}).w({0x7777}));
    EXPECT_EQ(segmentWrites(), 1);
    EXPECT_EQ(card->segment, 0x55);
    EXPECT_EQ(pixel(5, 0), U);
}

TEST_F(FlhDecode, ByteRunWrapsInsideItsBank) {
    // 320-pixel lines on a 1280-byte pitch: line 51 starts at 65280, and its
    // last two pixels land at offsets 0 and 2 of the same bank.
    frameTarget.width = 320;
    Bytes d;
    d.b({1});
    for (int line = 0; line < 51; ++line) d.w({3}).b({127}).w({0x0A0A}).b({127}).w({0x0A0A}).b({66}).w({0x0A0A});
    d.w({3}).b({127}).w({0x5A5A}).b({1}).w({0x1111}).b({2}).w({0x2222});
    byteRun(52, d);
    EXPECT_EQ(pixels(1, 65280 - 2, 2), (std::vector<uint16_t>{U, 0x5A5A}));
    EXPECT_EQ(pixels(1, 65532, 5), (std::vector<uint16_t>{0x5A5A, 0x1111, 0x2222, 0x2222, 0x0A0A}));
    EXPECT_EQ(pixel(2, 0), U);
}

TEST_F(FlhDecode, DeltaCountBytes) {
    struct Case {
        const char* what;
        Bytes packets;  // after the record word
        uint16_t packetCount;
        std::vector<uint16_t> expect;
    };
    const Case cases[] = {
        {"empty run consumes its pixel word", Bytes().b({0, 0}).w({0x1111}).b({1, 1}).w({0x2222}), 2,
         {U, 0x2222, U, U}},
        {"skip byte passes pixels", Bytes().b({2, 2}).w({0x3333}), 1, {U, U, 0x3333, 0x3333}},
        {"literal of one pixel (FFh)", Bytes().b({1, 0xFF}).w({0x4444}), 1, {U, 0x4444, U, U}},
        {"literal of three pixels (FDh)", Bytes().b({0, 0xFD}).w({1, 2, 3}), 1, {1, 2, 3, U}},
        {"run of 127", Bytes().b({3, 127}).w({0x5555}), 1, {U, U, U, 0x5555}},
    };
    for (const Case& c : cases) {
        SetUp();
        Bytes d;
        d.b({0}).w({c.packetCount});
        d.v.insert(d.v.end(), c.packets.v.begin(), c.packets.v.end());
        delta(1, d);
        EXPECT_EQ(pixels(0, 0, 4), c.expect) << c.what;
    }
}

TEST_F(FlhDecode, DeltaLiteralOf128PixelsAndLongRun) {
    Bytes d;
    d.b({0}).w({2}).b({0, 0x80});
    for (int i = 0; i < 128; ++i) d.w({i});
    d.b({0, 127}).w({0x7FFF});
    delta(1, d);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(pixel(0, 2 * i), i) << i;
    EXPECT_EQ(pixel(0, 256), 0x7FFF);
    EXPECT_EQ(pixel(0, 256 + 2 * 126), 0x7FFF);
    EXPECT_EQ(pixel(0, 256 + 2 * 127), U);
}

TEST_F(FlhDecode, DeltaRecordWords) {
    // Two records: the word under test, then one packet writing 0x0ABC.  A
    // third record (0x0EEE at the next pixel) is beyond the record count.
    struct Case {
        uint16_t word;
        uint32_t lands;  // byte offset of 0x0ABC
    };
    const Case cases[] = {{0x0000, 0}, {0xFFFF, 2}, {0xFFFD, 6}, {0x8000, 0}, {0x8001, 65534}};
    for (const Case& c : cases) {
        SetUp();
        delta(2, Bytes().b({0}).w({c.word}).w({1}).b({0, 1}).w({0x0ABC}).w({1}).b({0, 1}).w({0x0EEE}));
        EXPECT_EQ(pixel(0, c.lands), 0x0ABC) << std::hex << c.word;
        EXPECT_EQ(pixel(0, (c.lands + 2) & 0xFFFF), U) << std::hex << c.word;
    }
}

TEST_F(FlhDecode, DeltaWrapsInsideItsBank) {
    // From 65532 a run of 4 pixels fills the last two words and the first two.
    delta(2, Bytes().b({3}).w({0x8002}).w({1}).b({0, 4}).w({0x1357}));
    EXPECT_EQ(pixels(3, 65532, 5), (std::vector<uint16_t>{0x1357, 0x1357, 0x1357, 0x1357, U}));
    EXPECT_EQ(pixel(4, 0), U);
    // A literal copied across the end of the window wraps too.
    SetUp();
    delta(2, Bytes().b({0}).w({0x8001}).w({1}).b({0, 0xFE}).w({0x0101, 0x0202}));
    EXPECT_EQ(pixel(0, 65534), 0x0101);
    EXPECT_EQ(pixel(0, 0), 0x0202);
}

TEST_F(FlhDecode, DeltaWithoutRecordsSelectsNoBank) {
    m.recording = true;
    delta(0, Bytes().b({4}).w({1}).b({0, 1}).w({0x1111}));
    EXPECT_EQ(segmentWrites(), 0);
    EXPECT_EQ(mappedHiColorBank, 200);
    EXPECT_EQ(pixel(4, 0), U);
    EXPECT_EQ(pixel(0, 0), U);
}

TEST_F(FlhDecode, ChunksOfTheSameBankSelectItOnce) {
    m.recording = true;
    delta(1, Bytes().b({6}).w({1}).b({0, 1}).w({0x0606}));
    byteRun(1, Bytes().b({6}).w({1}).b({1}).w({0x0707}));
    delta(1, Bytes().b({7}).w({1}).b({0, 1}).w({0x0808}));
    EXPECT_EQ(segmentWrites(), 2);
    EXPECT_EQ(pixel(6, 0), 0x0707);
    EXPECT_EQ(pixel(7, 0), 0x0808);
}

// Data that ends early: decoding stops before the first packet that does
// not fit, whatever bytes follow in memory.
TEST_F(FlhDecode, ReadsStopAtTheEndOfTheData) {
    struct Case {
        const char* what;
        bool isDelta;
        uint16_t count;
        Bytes data;
        std::vector<uint16_t> expect;
    };
    const Case cases[] = {
        {"byte run: literal cut short", false, 1, Bytes().b({0}).w({2}).b({1}).w({0x1111}).b({0xFD}).w({2, 3}),
         {0x1111, U, U, U}},
        {"byte run: run without its pixel", false, 1, Bytes().b({0}).w({2}).b({1}).w({0x1111}).b({1, 0x22}),
         {0x1111, U, U, U}},
        {"byte run: more lines than data", false, 9, Bytes().b({0}).w({1}).b({1}).w({0x1111}), {0x1111, U, U, U}},
        {"byte run: no bank byte", false, 1, Bytes(), {U, U, U, U}},
        {"delta: literal cut short", true, 1, Bytes().b({0}).w({2}).b({0, 1}).w({0x1111}).b({0, 0xFE}).w({9}),
         {0x1111, U, U, U}},
        {"delta: packet without count byte", true, 1, Bytes().b({0}).w({2}).b({0, 1}).w({0x1111}).b({0}),
         {0x1111, U, U, U}},
        {"delta: more records than data", true, 40, Bytes().b({0}).w({1}).b({0, 1}).w({0x1111}), {0x1111, U, U, U}},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.isDelta)
            delta(c.count, c.data);
        else
            byteRun(c.count, c.data);
        // Decoding the bytes after the data (all 01h) would show here.
        EXPECT_EQ(pixels(0, 0, 4), c.expect) << c.what;
    }
}

}  // namespace
