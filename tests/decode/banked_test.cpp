// The span writers and the banked decoders, on a test card whose window
// follows the installed bank routine in any granularity.
#include "decode/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "anim/format.h"
#include "banked_card.h"
#include "bytes.h"
#include "emu/machine.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace {

using decodetest::BankedCard;
using decodetest::Bytes;

constexpr uint8_t kInk = 0xCC;

class Banked : public ::testing::Test {
protected:
    void SetUp() override {
        emu::setCurrent(&m);
        auto c = std::make_unique<BankedCard>(2048, kInk);
        card = c.get();
        decodetest::testCard() = card;
        ztest::plugTestCard(m, std::move(c));
        bankRoutine = decodetest::testBank;
        geometry(64, 1024, 1024, 640);
    }

    // The surface of an FLC animation width pixels wide (and 480 lines) in
    // a mode of pitch bytes a line, all of whose pitch is shown unless
    // screenWidth says less.
    void geometry(uint16_t g, uint16_t memoryKB, uint16_t pitch, uint16_t width, uint16_t screenWidth = 0) {
        videoState.granularityKB = g;  // the test bank routine maps in this unit
        s = decodetest::surface(true, pitch, width, 480, screenWidth ? screenWidth : pitch, memoryKB, g);
    }
    void granularity(uint16_t g) {
        videoState.granularityKB = g;
        setBankUnit(s, g);
    }
    // Runs a decoder over a reader of all of b.
    template <class F>
    void decode(const Bytes& b, F decoder) {
        decodetest::InMemory in(place(b), b.size());
        decoder(in.reader, s);
    }
    std::vector<uint8_t> at(uint32_t off, size_t n) const {
        return std::vector<uint8_t>(card->vram.begin() + off, card->vram.begin() + off + n);
    }
    size_t inkCount() const { return size_t(std::count(card->vram.begin(), card->vram.end(), kInk)); }
    FarPtr place(const Bytes& b) { return decodetest::place(m, b); }

    emu::Machine m;
    BankedCard* card = nullptr;
    Surface s{};
};

enum Kind { FILL, PAIR, COPY };

TEST_F(Banked, SpansSplitWhereTheWindowEnds) {
    struct Case {
        const char* name;
        uint16_t g;
        Kind kind;
        uint32_t address;
        uint16_t count;
        std::vector<uint16_t> banks;
    } cases[] = {
        {"G64 fill across", 64, FILL, 65530, 10, {0, 1}},
        {"G64 copy across", 64, COPY, 65530, 10, {0, 1}},
        {"G64 fill to the window end", 64, FILL, 65526, 10, {0}},
        {"G4 bank 17 offset 368, longest unsplit", 4, FILL, 17 * 4096 + 368, 65536 - 368, {17}},
        {"G4 one byte more", 4, FILL, 17 * 4096 + 368, 65536 - 368 + 1, {17, 33}},
        {"G4 short copy", 4, COPY, 17 * 4096 + 368, 256, {17}},
        {"G16 across", 16, FILL, 3 * 16384 + 16000, 60000, {3, 7}},
        {"G24, no power of two, across", 24, FILL, 6 * 24576 + 10848, 60000, {6, 8}},
        {"G16 pairs across at an odd byte", 16, PAIR, 3 * 16384 + 16383, 30000, {3, 7}},
        {"G64 pairs at an odd address", 64, PAIR, 101, 3, {0}},
        {"G64 pairs split after 3 bytes", 64, PAIR, 65533, 3, {0, 1}},
        {"G64 pairs split after 2 bytes", 64, PAIR, 65534, 3, {0, 1}},
        {"nothing to write", 64, FILL, 65530, 0, {}},
    };
    Bytes source;  // no byte of it is ink
    for (int k = 0; k < 256; ++k) source.b({1 + k % 200});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        card->banks.clear();
        granularity(c.g);
        forgetBank(s);  // each case as the first span of a frame
        uint32_t length = c.kind == PAIR ? 2u * c.count : c.count;
        std::vector<uint8_t> want;
        switch (c.kind) {
            case FILL:
                fillSpan(s, c.address, 0x5A, c.count);
                want.assign(length, 0x5A);
                break;
            case COPY:
                copySpan(s, c.address, place(source), c.count);
                want.assign(source.v.begin(), source.v.begin() + length);
                break;
            case PAIR:
                fillPairSpan(s, c.address, 0x9F50, c.count);  // P = 50h first, Q = 9Fh
                for (uint32_t k = 0; k < length; ++k) want.push_back(k % 2 ? 0x9F : 0x50);
                break;
        }
        EXPECT_EQ(card->banks, c.banks);
        if (length) {
            EXPECT_EQ(at(c.address, length), want);
            EXPECT_EQ(card->vram[c.address - 1], kInk);
            EXPECT_EQ(card->vram[c.address + length], kInk);
        }
        EXPECT_EQ(inkCount(), card->vram.size() - length);
    }
}

TEST_F(Banked, ABankIsSelectedOnlyWhenItChanges) {
    // Within a frame: spans in bank 0, one across into bank 1, more in bank
    // 1, then back in bank 0.
    Bytes source = Bytes().ramp(16, 1);
    for (uint16_t g : {64, 16, 4}) {
        SCOPED_TRACE(g);
        granularity(g);
        const uint32_t unit = uint32_t(g) * 1024;
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        card->banks.clear();
        forgetBank(s);
        fillSpan(s, 10, 1, 5);
        copySpan(s, 100, place(source), 16);
        fillPairSpan(s, unit - 3, 0x0302, 4);  // 3 bytes in bank 0, 5 in bank 1
        fillSpan(s, unit + 100, 4, 5);
        fillSpan(s, 200, 5, 5);
        EXPECT_EQ(card->banks, (std::vector<uint16_t>{0, 1, 0}));
        EXPECT_EQ(at(10, 5), std::vector<uint8_t>(5, 1));
        EXPECT_EQ(at(100, 16), source.v);
        EXPECT_EQ(at(unit - 3, 8), (std::vector<uint8_t>{2, 3, 2, 3, 2, 3, 2, 3}));
        EXPECT_EQ(at(unit + 100, 5), std::vector<uint8_t>(5, 4));
        EXPECT_EQ(at(200, 5), std::vector<uint8_t>(5, 5));

        // A new frame starts with nothing known: whatever moved the window
        // in between (here the bank routine itself), its first span selects
        // its bank again, even the bank the last frame ended in.
        BankSwitch(7);
        card->banks.clear();
        forgetBank(s);
        fillSpan(s, 300, 6, 5);
        EXPECT_EQ(card->banks, (std::vector<uint16_t>{0}));
        EXPECT_EQ(at(300, 5), std::vector<uint8_t>(5, 6));
    }
}

TEST_F(Banked, NothingIsWrittenBeyondTheVideoMemory) {
    const uint32_t end = 1024 * 1024;
    struct Case {
        const char* name;
        Kind kind;
        uint32_t address;
        uint16_t count;
        uint32_t written;
        std::vector<uint16_t> banks;
    } cases[] = {
        {"fill cut at the end", FILL, end - 4, 10, 4, {15}},
        {"pairs cut at an odd byte", PAIR, end - 3, 4, 3, {15}},
        {"copy from the end", COPY, end, 10, 0, {}},
        {"far beyond", FILL, 0xFFFFFFF0u, 200, 0, {}},
    };
    Bytes source = Bytes().ramp(16, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        card->banks.clear();
        forgetBank(s);
        if (c.kind == FILL) fillSpan(s, c.address, 1, c.count);
        if (c.kind == PAIR) fillPairSpan(s, c.address, 0x0201, c.count);
        if (c.kind == COPY) copySpan(s, c.address, place(source), c.count);
        EXPECT_EQ(card->banks, c.banks);
        EXPECT_EQ(inkCount(), card->vram.size() - c.written);
        EXPECT_EQ(at(end, 1024 * 1024), std::vector<uint8_t>(1024 * 1024, kInk));
    }
    // The pair alternation holds up to the cut.
    fillPairSpan(s, end - 3, 0x0201, 4);
    EXPECT_EQ(at(end - 3, 3), (std::vector<uint8_t>{1, 2, 1}));
}

TEST_F(Banked, ByteRunLinesFollowThePitch) {
    // 70 lines of 640 pixels in a 1024 pitch: lines 64 and up lie in bank 1.
    Bytes b;
    for (int y = 0; y < 70; ++y) b.b({6, 0x7F, y, 0x7F, y, 0x7F, y, 0x7F, y, 0x7F, y, 0x05, y});
    s.height = 70;
    decode(b, decodeByteRunBanked);
    for (uint32_t y = 0; y < 70; ++y) {
        SCOPED_TRACE(y);
        ASSERT_EQ(at(y * 1024, 640), std::vector<uint8_t>(640, uint8_t(y)));
        ASSERT_EQ(at(y * 1024 + 640, 384), std::vector<uint8_t>(384, kInk));
    }
    EXPECT_EQ(card->banks.back(), 1);
}

TEST_F(Banked, ByteRunCountsAndLinesByWidth) {
    geometry(64, 1024, 16, 8);
    s.height = 3;
    // Line 0: run of none (its value taken), literal of 3, run of 5.  Line 1
    // has a packet count of 0 and a run of 10 cut at the width; line 2 a
    // count of 1 over two packets.  Each line starts at its own pitch.
    Bytes b = Bytes().b({3, 0x00, 9, 0xFD, 1, 2, 3, 0x05, 4}).b({0, 0x04, 5, 0x0A, 6}).b({1, 0x02, 7, 0x06, 8});
    decode(b, decodeByteRunBanked);
    std::vector<uint8_t> ink8(8, kInk);
    auto line = [&](std::vector<uint8_t> v) {
        v.insert(v.end(), ink8.begin(), ink8.end());
        return v;
    };
    EXPECT_EQ(at(0, 16), line({1, 2, 3, 4, 4, 4, 4, 4}));
    EXPECT_EQ(at(16, 16), line({5, 5, 5, 5, 6, 6, 6, 6}));
    EXPECT_EQ(at(32, 16), line({7, 7, 8, 8, 8, 8, 8, 8}));
    EXPECT_EQ(inkCount(), card->vram.size() - 24);
}

TEST_F(Banked, WiderThanTheScreenIsCutAtItsEdge) {
    // An 800 x 600 animation in a 640 x 480 mode whose lines are 640 bytes:
    // pixels right of x = 640 are not drawn, and nothing wraps onto the
    // next line, whichever chunk draws.
    geometry(64, 1024, 640, 800);
    s.height = 3;
    Bytes run;
    for (int y = 0; y < 3; ++y) {
        run.b({0});
        for (int k = 0; k < 6; ++k) run.b({0x7F, y + 1});
        run.b({0x80 + 128 - 38}).ramp(38, 100);  // 762 + 38 = 800
    }
    decode(run, decodeByteRunBanked);
    for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(at(y * 640, 640), std::vector<uint8_t>(640, uint8_t(y + 1))) << y;
    EXPECT_EQ(inkCount(), card->vram.size() - 3 * 640);

    std::fill(card->vram.begin(), card->vram.end(), kInk);
    // DELTA_FLC: a literal of 40 across the edge at x = 620 and a run beyond
    // it; the line's last pixel word (x = 799) lies off the screen too.
    Bytes delta = Bytes().w({1, 0x8033, 4}).b({250, 0, 250, 0, 120, 20}).ramp(40, 1).b({10, 0xFE, 0x44, 0x55});
    decode(delta, decodeDeltaFlc);
    EXPECT_EQ(at(620, 20), Bytes().ramp(20, 1).v);
    EXPECT_EQ(inkCount(), card->vram.size() - 20);

    std::fill(card->vram.begin(), card->vram.end(), kInk);
    clearFrameBanked(s);
    EXPECT_EQ(at(0, 3 * 640), std::vector<uint8_t>(3 * 640, 0));
    EXPECT_EQ(inkCount(), card->vram.size() - 3 * 640);
}

TEST_F(Banked, DeltaFlcLineRecords) {
    // width 641, pitch 1024
    geometry(64, 1024, 1024, 641);
    Bytes b = Bytes().w({5});
    b.w({0xFFFE, 1}).b({0, 1, 0xA1, 0xA2});     // line 2: a pair at 0
    b.w({0});                                   // line 3: unchanged, still a record
    b.w({2}).b({3, 0, 2, 0xFF, 0xB1, 0xB2});    // line 4: literal of none, run of one pair at 5
    b.w({0x8077, 1}).b({0, 0xFE, 0xC1, 0xC2});  // line 5: last pixel, run of two pairs
    b.w({0xFFFF, 0x8055, 0});                   // line 7: last pixel only
    decode(b, decodeDeltaFlc);
    EXPECT_EQ(at(2 * 1024, 3), (std::vector<uint8_t>{0xA1, 0xA2, kInk}));
    EXPECT_EQ(at(4 * 1024, 8), (std::vector<uint8_t>{kInk, kInk, kInk, kInk, kInk, 0xB1, 0xB2, kInk}));
    EXPECT_EQ(at(5 * 1024, 5), (std::vector<uint8_t>{0xC1, 0xC2, 0xC1, 0xC2, kInk}));
    EXPECT_EQ(card->vram[5 * 1024 + 640], 0x77);
    EXPECT_EQ(card->vram[7 * 1024 + 640], 0x55);
    EXPECT_EQ(inkCount(), card->vram.size() - 10);
}

TEST_F(Banked, DeltaFlcLinesAcrossBanks) {
    // 640x480 in a 1024 pitch: line 100 is 100 * 1024 = bank 1, offset 36864.
    Bytes b = Bytes().w({2, 0x10000 - 100, 1}).b({4, 2, 1, 2, 3, 4}).w({1}).b({0, 0x81, 7, 8});
    decode(b, decodeDeltaFlc);
    EXPECT_EQ(at(100 * 1024 + 4, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(at(101 * 1024, 254), [] {
        std::vector<uint8_t> v;
        for (int k = 0; k < 254; ++k) v.push_back(k % 2 ? 8 : 7);
        return v;
    }());
    EXPECT_EQ(card->banks.front(), 1);
}

TEST_F(Banked, DeltaFlcDamagedChunks) {
    struct Case {
        const char* name;
        Bytes payload;
        size_t written;
    } cases[] = {
        {"line count with bit 15", Bytes().w({0x8001, 1}).b({0, 1, 1, 1}), 0},
        {"a second skip word stops the chunk",
         Bytes().w({2, 1}).b({0, 1, 1, 1}).w({0xFFFF, 0xFFFF, 1}).b({0, 1, 2, 2}), 2},
        {"a skip past the video memory", Bytes().w({2, 1}).b({0, 1, 1, 1}).w({0xC000, 1}).b({0, 0x80, 2, 2}),
         2},
        {"a literal longer than the chunk", Bytes().w({1, 2}).b({0, 1, 1, 1, 0, 5, 2, 2}), 2},
        {"a run without its pair", Bytes().w({1, 2}).b({0, 1, 1, 1, 0, 0xFF, 2}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        card->banks.clear();
        decode(c.payload, decodeDeltaFlc);
        EXPECT_EQ(inkCount(), card->vram.size() - c.written);
        for (uint16_t bank : card->banks) EXPECT_LT(bank, 16);
        EXPECT_EQ(std::count(card->vram.begin(), card->vram.end(), decodetest::kBeyond), 0);
    }
}

TEST_F(Banked, FliChunksOfFlcAnimationsGoThroughTheBanks) {
    // DELTA_FLI: pixel (column, skip + line) at its linear address.
    Bytes delta = Bytes().w({63, 2}).b({1, 10, 2, 1, 2}).b({1, 0, 0x80, 3});
    decode(delta, decodeDeltaFliBanked);
    EXPECT_EQ(at(63 * 1024 + 10, 3), (std::vector<uint8_t>{1, 2, kInk}));
    EXPECT_EQ(at(64 * 1024, 128), std::vector<uint8_t>(128, 3));
    EXPECT_EQ(card->banks, (std::vector<uint16_t>{0, 1}));

    // BLACK: height lines of width.
    geometry(16, 1024, 1024, 640);
    std::fill(card->vram.begin(), card->vram.end(), kInk);
    clearFrameBanked(s);
    for (uint32_t y = 0; y < 480; y += 479) {
        EXPECT_EQ(at(y * 1024, 640), std::vector<uint8_t>(640, 0));
        EXPECT_EQ(at(y * 1024 + 640, 384), std::vector<uint8_t>(384, kInk));
    }
    EXPECT_EQ(inkCount(), card->vram.size() - 480u * 640);

    // FLI_COPY: width x height bytes line by line, as far as the chunk goes.
    std::fill(card->vram.begin(), card->vram.end(), kInk);
    Bytes picture;
    for (int k = 0; k < 740; ++k) picture.b({k % 199});
    decode(picture, copyFrameBanked);
    EXPECT_EQ(at(0, 640), std::vector<uint8_t>(picture.v.begin(), picture.v.begin() + 640));
    EXPECT_EQ(at(1024, 100), std::vector<uint8_t>(picture.v.begin() + 640, picture.v.end()));
    EXPECT_EQ(inkCount(), card->vram.size() - 740);

    // Rows padded to a multiple of 4 bytes: the pad is passed over; a size
    // of neither layout is rows of the width.
    geometry(64, 1024, 1024, 63);
    s.height = 40;
    for (uint32_t stride : {64u, 63u}) {
        for (uint32_t payload : {stride * 40, 2000u}) {
            SCOPED_TRACE(testing::Message() << "stride " << stride << ", payload " << payload);
            std::fill(card->vram.begin(), card->vram.end(), kInk);
            const uint32_t rows = payload == 2000 ? 63 : stride;
            picture = Bytes();
            for (uint32_t k = 0; k < payload; ++k) picture.b({int(k % 199)});  // never the ink
            decode(picture, copyFrameBanked);
            for (uint32_t y = 0; y < 40 && y * rows < payload; ++y) {
                const size_t n = std::min<size_t>(63, payload - y * rows);
                EXPECT_EQ(at(y * 1024, n), std::vector<uint8_t>(picture.v.begin() + y * rows,
                                                                  picture.v.begin() + y * rows + n))
                    << "line " << y;
            }
            EXPECT_EQ(inkCount(), card->vram.size() - std::min<uint32_t>(payload, 63 * 40));
        }
    }
}

}  // namespace
