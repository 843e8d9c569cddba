// The frame dispatch on the emulated PC: frame records read from a file on
// drive C: (from the disk, and from the extended-memory copy), chunks
// routed to their decoders, errors, and the frame buffer given back to DOS
// on every way out.
#include "play/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anim/format.h"
#include "anim/source.h"
#include "decode/banked_card.h"
#include "emu/pc.h"
#include "encoder/encoder.h"
#include "play/frame_target.h"
#include "support/process.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace {

using decodetest::BankedCard;
using enc::Bytes;

constexpr uint8_t kInk = 0xCC;

Bytes bytes(std::initializer_list<int> list) {
    Bytes b;
    for (int x : list) b.push_back(uint8_t(x));
    return b;
}

// A COLOR_64 payload setting one entry.
Bytes oneColour(int index, int r, int g, int b) {
    return bytes({1, 0, index, 1, r, g, b});
}

enum class From { Disk, Xms };

class Dispatch : public ::testing::TestWithParam<From> {
protected:
    void SetUp() override {
        emu::PcOptions o;
        o.card = "vga";
        o.driveC = dir.path.string();
        o.xmsKB = GetParam() == From::Xms ? 1024 : 0;
        pc = ztest::startPc(o);
        ASSERT_NE(pc, nullptr);
        auto c = std::make_unique<BankedCard>(2048, kInk);
        card = c.get();
        decodetest::testCard() = card;
        pc->plugCard(std::move(c));
        bankRoutine = decodetest::testBank;
        videoState.granularityKB = 64;
        videoState.memoryKB = 1024;
        videoState.bytesPerLine = 320;
    }
    void TearDown() override {
        if (handle > 0) closeAnimation(uint16_t(handle));
        pc.reset();
    }

    // Writes the header and frame records as A.FLC and opens it.
    void open(uint16_t magic, uint16_t width, uint16_t height, const std::vector<Bytes>& frames) {
        enc::HeaderFields h;
        h.magic = magic;
        h.width = width;
        h.height = height;
        h.frames = uint16_t(frames.size());
        Bytes file = enc::headerBytes(h);
        for (const Bytes& f : frames) enc::append(file, f);
        ASSERT_TRUE(enc::saveFile((dir / "A.FLC").string(), file));
        static const char name[] = "A.FLC";
        handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&animHeader, sizeof animHeader));
        ASSERT_GT(handle, 0);
        ASSERT_EQ(inExtendedMemory, GetParam() == From::Xms);
        free0 = largestFree();
    }

    int16_t next() { return showNextFrame(uint16_t(handle)); }

    // The largest block DOS could give, in paragraphs.
    uint16_t largestFree() {
        Regs r{};
        r.ax = 0x4800;
        r.bx = 0xFFFF;
        softInt(0x21, r);
        return r.bx;
    }
    // INT 21h calls of function ah among the recorded events.
    int dosCalls(uint8_t ah) const {
        int n = 0;
        for (const emu::Event& e : pc->events)
            if (e.kind == emu::Event::Int && e.port == 0x21 && hi(e.regs.ax) == ah) ++n;
        return n;
    }
    // Indexes written to the DAC, in order.
    std::vector<int> dacIndexes() const {
        std::vector<int> v;
        for (const emu::Event& e : pc->events)
            if (e.kind == emu::Event::PortOut && e.port == 0x3C8) v.push_back(e.value);
        return v;
    }
    std::vector<uint8_t> at(uint32_t off, size_t n) const {
        return std::vector<uint8_t>(card->vram.begin() + off, card->vram.begin() + off + n);
    }
    size_t inkCount() const { return size_t(std::count(card->vram.begin(), card->vram.end(), kInk)); }

    ztest::ScratchDir dir{"zantor-dispatch"};
    std::unique_ptr<emu::Pc> pc;
    BankedCard* card = nullptr;
    int16_t handle = 0;
    uint16_t free0 = 0;
};

TEST_P(Dispatch, EmptyFramesAndFramesWithoutChunks) {
    enc::FrameFields none;
    none.chunkField = 0;
    Bytes withBody = enc::frameRecord({bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9})}, none);
    ASSERT_EQ(withBody.size(), 26u);
    open(MAGIC_FLI, 320, 200,
         {enc::frameRecord({}), withBody, enc::frameRecord({enc::chunk(COLOR_64, oneColour(3, 1, 2, 3))})});

    pc->recording = true;
    EXPECT_EQ(next(), AE_OK);  // 16 bytes: nothing allocated, nothing more read
    EXPECT_EQ(dosCalls(0x48), 0);
    EXPECT_EQ(tellAnimation(uint16_t(handle)), 128u + 16);
    EXPECT_EQ(next(), AE_OK);  // the body is read, nothing drawn
    EXPECT_EQ(dosCalls(0x48), 1);
    EXPECT_EQ(dosCalls(0x49), 1);
    EXPECT_EQ(tellAnimation(uint16_t(handle)), 128u + 16 + 26);
    EXPECT_TRUE(dacIndexes().empty());
    EXPECT_EQ(next(), AE_OK);
    pc->recording = false;
    EXPECT_EQ(dacIndexes(), std::vector<int>{3});
    EXPECT_EQ(inkCount(), card->vram.size());
    EXPECT_EQ(largestFree(), free0);
}

TEST_P(Dispatch, ChunksAreHandledInTheOrderTheyStand) {
    Bytes run = bytes({1, 4, 7});  // line 0: four pixels of 7 (other lines: none left)
    Bytes palette = oneColour(7, 10, 20, 30);
    open(MAGIC_FLI, 320, 1,
         {enc::frameRecord({enc::chunk(COLOR_64, palette), enc::chunk(BYTE_RUN, run)}),
          enc::frameRecord({enc::chunk(BYTE_RUN, run), enc::chunk(COLOR_64, palette)})});
    card->logWrites = true;
    for (bool paletteFirst : {true, false}) {
        SCOPED_TRACE(paletteFirst);
        pc->events.clear();
        pc->recording = true;
        ASSERT_EQ(next(), AE_OK);
        pc->recording = false;
        auto firstOf = [&](auto pred) {
            return std::find_if(pc->events.begin(), pc->events.end(), pred) - pc->events.begin();
        };
        auto dac =
            firstOf([](const emu::Event& e) { return e.kind == emu::Event::PortOut && e.port == 0x3C8; });
        auto pixel =
            firstOf([](const emu::Event& e) { return e.kind == emu::Event::MemWrite && e.addr == 0; });
        ASSERT_LT(dac, std::ptrdiff_t(pc->events.size()));
        ASSERT_LT(pixel, std::ptrdiff_t(pc->events.size()));
        EXPECT_EQ(dac < pixel, paletteFirst);
    }
    EXPECT_EQ(at(0, 5), bytes({7, 7, 7, 7, kInk}));
}

TEST_P(Dispatch, ByteRunGoesToTheDecoderOfTheAnimationsKind) {
    // Width 8 in a 16-byte pitch; line 0's packet count of 0 is passed over
    // and its packets cover the width.  Both decoders start line 1 at the
    // pitch; the FLI one draws in the mapped window, the FLC one through
    // the banks.
    videoState.bytesPerLine = 16;
    Bytes frame = enc::frameRecord({enc::chunk(BYTE_RUN, bytes({0, 4, 1, 4, 3, 1, 8, 2}))});
    struct Case {
        uint16_t magic;
        bool banks;
    } cases[] = {{MAGIC_FLI, false}, {MAGIC_FLC, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        if (handle > 0) closeAnimation(uint16_t(handle));
        std::fill(card->vram.begin(), card->vram.end(), kInk);
        card->banks.clear();
        animHeader.magic = c.magic;  // as the play sequence's header
        open(c.magic, 8, 2, {frame});
        ASSERT_EQ(next(), AE_OK);
        EXPECT_EQ(at(0, 9), bytes({1, 1, 1, 1, 3, 3, 3, 3, kInk}));
        EXPECT_EQ(at(16, 9), bytes({2, 2, 2, 2, 2, 2, 2, 2, kInk}));
        EXPECT_EQ(card->banks.empty(), !c.banks);
    }
}

TEST_P(Dispatch, CopyTypesAndTypesOfOtherKinds) {
    Bytes picture(64000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(1 + i % 199);
    open(MAGIC_FLI, 320, 200,
         {enc::frameRecord({enc::chunk(FLH_BYTE_RUN, bytes({1, 0, 1, 1, 5})), enc::chunk(FLH_COPY, picture),
                            enc::chunk(FLH_DELTA, bytes({0, 0, 0, 0}))}),
          enc::frameRecord({enc::chunk(BLACK, {})}), enc::frameRecord({enc::chunk(FLI_COPY, picture)})});
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(at(0, 64000), picture);
    EXPECT_EQ(inkCount(), card->vram.size() - 64000);
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(at(0, 64000), Bytes(64000, 0));
    EXPECT_EQ(inkCount(), card->vram.size() - 64000);
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(at(0, 64000), picture);
    EXPECT_TRUE(card->banks.empty());  // in FLI animations these draw in the mapped window
    EXPECT_EQ(largestFree(), free0);
}

TEST_P(Dispatch, FliChunksOfAnFlcAnimationFollowItsGeometry) {
    videoState.bytesPerLine = 1024;
    Bytes copy(640 * 2);
    for (size_t i = 0; i < copy.size(); ++i) copy[i] = uint8_t(1 + i % 97);
    Bytes delta;
    enc::put16(delta, 63);  // skip 63 lines: line 64 starts in bank 1
    enc::put16(delta, 2);
    enc::append(delta, bytes({1, 5, 2, 8, 9, 1, 0, 0xFF, 6}));
    open(MAGIC_FLC, 640, 480,
         {enc::frameRecord({enc::chunk(BLACK, {})}), enc::frameRecord({enc::chunk(FLI_COPY, copy)}),
          enc::frameRecord({enc::chunk(DELTA_FLI, delta)})});
    ASSERT_EQ(next(), AE_OK);
    for (uint32_t y : {0u, 63u, 64u, 479u}) {
        EXPECT_EQ(at(y * 1024, 640), Bytes(640, 0)) << y;
        EXPECT_EQ(at(y * 1024 + 640, 384), Bytes(384, kInk)) << y;
    }
    EXPECT_EQ(inkCount(), card->vram.size() - 640 * 480);
    ASSERT_EQ(next(), AE_OK);  // the copy holds two lines: lines 2 and up stay black
    EXPECT_EQ(at(0, 640), Bytes(copy.begin(), copy.begin() + 640));
    EXPECT_EQ(at(1024, 640), Bytes(copy.begin() + 640, copy.end()));
    EXPECT_EQ(at(2048, 640), Bytes(640, 0));
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(at(63 * 1024 + 5, 2), bytes({8, 9}));
    EXPECT_EQ(at(64 * 1024, 2), bytes({6, 0}));
    EXPECT_EQ(card->banks.back(), 1);
}

TEST_P(Dispatch, BanksAreSelectedWhenTheyChangeAndAgainAtEveryFrame) {
    // Lines 100 and 101 lie in bank 1, line 10 in bank 0: each frame
    // selects bank 1 for its first span, whatever the frame before left
    // mapped, and only selects again when the bank changes.
    videoState.bytesPerLine = 1024;
    Bytes delta;
    enc::put16(delta, 3);
    enc::append(delta, bytes({0x9C, 0xFF, 1, 0, 0, 0xFF, 5, 5}));  // skip 100 lines, line 100
    enc::append(delta, bytes({1, 0, 4, 0xFF, 6, 6}));              // line 101
    enc::append(delta, bytes({0xFF, 0xFF, 1, 0, 0, 0xFF, 7, 7}));  // skip one: line 103
    Bytes back;
    enc::put16(back, 1);
    enc::append(back, bytes({0xF6, 0xFF, 1, 0, 0, 0xFF, 8, 8}));  // skip 10 lines: line 10, bank 0
    // The second frame starts in bank 0, where the first one ended.
    open(MAGIC_FLC, 640, 480,
         {enc::frameRecord({enc::chunk(DELTA_FLC, delta), enc::chunk(DELTA_FLC, back)}),
          enc::frameRecord({enc::chunk(DELTA_FLC, back), enc::chunk(DELTA_FLC, delta)})});
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(card->banks, (std::vector<uint16_t>{1, 0}));
    EXPECT_EQ(at(100 * 1024, 2), bytes({5, 5}));
    EXPECT_EQ(at(101 * 1024 + 4, 2), bytes({6, 6}));
    EXPECT_EQ(at(103 * 1024, 2), bytes({7, 7}));
    EXPECT_EQ(at(10 * 1024, 2), bytes({8, 8}));
    card->banks.clear();
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(card->banks, (std::vector<uint16_t>{0, 1}));
}

TEST_P(Dispatch, ChunksAreSteppedOverByTheirSize) {
    // Size 0: the same chunk is met again for every count.
    enc::FrameFields three;
    three.chunkField = 3;
    // Sizes are 32-bit: a chunk of 65536 + 100 bytes is stepped over whole
    // (the frame is then longer than one buffer and served in pieces).
    Bytes padded = oneColour(1, 1, 1, 1);
    padded.resize(65536 + 100 - 6, 0);
    // The same size in a frame that holds less: the payload ends with the
    // body, and no chunk follows.
    Bytes short100 = oneColour(3, 1, 1, 1);
    short100.resize(94, 0);
    open(MAGIC_FLI, 320, 200,
         {enc::frameRecord({enc::chunkWithSize(COLOR_64, oneColour(9, 1, 1, 1), 0)}, three),
          enc::frameRecord({enc::chunkWithSize(COLOR_64, padded, 65536 + 100),
                            enc::chunk(COLOR_64, oneColour(2, 1, 1, 1))}),
          enc::frameRecord({enc::chunkWithSize(COLOR_64, short100, 65536 + 100),
                            enc::chunk(COLOR_64, oneColour(4, 1, 1, 1))}),
          enc::frameRecord({enc::chunk(COLOR_64, oneColour(5, 1, 1, 1))})});
    pc->recording = true;
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(dacIndexes(), (std::vector<int>{9, 9, 9}));
    pc->events.clear();
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(dacIndexes(), (std::vector<int>{1, 2}));
    pc->events.clear();
    ASSERT_EQ(next(), AE_OK);
    ASSERT_EQ(next(), AE_OK);  // and every frame still follows its record
    pc->recording = false;
    EXPECT_EQ(dacIndexes(), (std::vector<int>{3, 5}));
    EXPECT_EQ(largestFree(), free0);
}

TEST_P(Dispatch, ChunksStayInsideTheBody) {
    // A copy whose size field claims 64006 bytes in a body that holds 100
    // payload bytes: it copies those 100 and nothing that lies after them.
    Bytes partial(100, 0x11);
    // Chunks field 3 over one palette chunk and 4 stray bytes: the second
    // header does not fit, so the frame's chunks end there.
    enc::FrameFields three;
    three.chunkField = 3;
    Bytes stray = enc::chunk(COLOR_64, oneColour(4, 1, 1, 1));
    enc::append(stray, bytes({10, 0, 0, 0}));
    open(MAGIC_FLI, 320, 200,
         {enc::frameRecord({enc::chunkWithSize(FLI_COPY, partial, 64006)}), enc::frameRecord({stray}, three),
          enc::frameRecord({enc::chunk(COLOR_64, oneColour(5, 2, 2, 2))})});
    ASSERT_EQ(next(), AE_OK);
    EXPECT_EQ(at(0, 101), [] {
        Bytes b(100, 0x11);
        b.push_back(kInk);
        return b;
    }());
    EXPECT_EQ(inkCount(), card->vram.size() - 100);
    pc->recording = true;
    ASSERT_EQ(next(), AE_OK);
    ASSERT_EQ(next(), AE_OK);  // and the next frame follows its record
    pc->recording = false;
    EXPECT_EQ(dacIndexes(), (std::vector<int>{4, 5}));
    EXPECT_EQ(largestFree(), free0);
}

TEST_P(Dispatch, BadFramesAreRefusedAndTheBufferIsGivenBack) {
    struct Case {
        const char* name;
        Bytes frame;
        int16_t result;
        int allocations;
    };
    enc::FrameFields badMagic;
    badMagic.magic = 0xF1FD;  // no kind of record
    enc::FrameFields tiny;
    tiny.sizeField = 10;
    enc::FrameFields huge;
    huge.sizeField = 16 + 65534;
    Bytes vast = enc::frameRecord({Bytes(100, 0)});
    vast[0] = 0xF0, vast[1] = vast[2] = vast[3] = 0xFF;  // 0xFFFFFFF0 bytes
    Bytes headerCut = enc::frameRecord({});
    headerCut.resize(8);
    Case cases[] = {
        {"frame header cut short", headerCut, AE_TOO_SHORT, 0},
        {"bad frame magic", enc::frameRecord({}, badMagic), AE_DAMAGED, 0},
        {"size below the header", enc::frameRecord({}, tiny), AE_DAMAGED, 0},
        {"body longer than one buffer", enc::frameRecord({Bytes(65534, 0)}, huge), AE_OK, 1},
        // Records that end early: what the file holds is read, and the walk
        // over its chunks finds one (of size 0: bounded by the record's
        // stated end) that the end of the file cuts.
        {"body longer than the file", enc::frameRecord({Bytes(100, 0)}, huge), AE_TOO_SHORT, 1},
        {"body of nearly 4 GB", vast, AE_TOO_SHORT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (handle > 0) closeAnimation(uint16_t(handle));
        open(MAGIC_FLI, 320, 200, {c.frame});
        pc->events.clear();
        pc->recording = true;
        EXPECT_EQ(next(), c.result);
        pc->recording = false;
        EXPECT_EQ(dosCalls(0x48), c.allocations);
        EXPECT_EQ(dosCalls(0x49), c.allocations);
        EXPECT_TRUE(dacIndexes().empty());
        EXPECT_EQ(largestFree(), free0);
    }
}

TEST_P(Dispatch, ARecordThatEndsEarlyWithItsChunksWholeIsShown) {
    // The record counts 200 bytes its one chunk does not use, and the file
    // ends after the chunk: in one buffer, and served in pieces.
    for (uint16_t limit : {kFrameBufferMax, kLookAhead}) {
        SCOPED_TRACE(limit);
        frameBufferLimit = limit;
        enc::FrameFields longer;
        longer.sizeField = 16 + 13 + 200;
        if (handle > 0) closeAnimation(uint16_t(handle));
        open(MAGIC_FLI, 320, 200, {enc::frameRecord({enc::chunk(COLOR_64, oneColour(5, 1, 1, 1))}, longer)});
        pc->events.clear();
        pc->recording = true;
        EXPECT_EQ(next(), AE_OK);
        pc->recording = false;
        EXPECT_EQ(dacIndexes(), (std::vector<int>{5}));
        EXPECT_EQ(tellAnimation(uint16_t(handle)), 128u + 16u + 13u);  // the end of the file
        EXPECT_EQ(largestFree(), free0);
    }
    frameBufferLimit = kFrameBufferMax;
}

// The last chunk counts a pad byte the file does not hold (its size even,
// its content odd, the record's size one more than the file has).  The
// frame is whole when its decoders find all they read in the file, and
// otherwise gives "File too short" with nothing of it drawn or loaded.
TEST_P(Dispatch, AChunkCutInItsPadIsDrawnAndOneCutInItsContentIsNot) {
    struct Case {
        const char* name;
        uint16_t type;
        Bytes payload;
        size_t unread;  // bytes at the end of the payload its decoder does not read
        Bytes drawn;    // what a whole frame leaves at offset 10
    };
    Bytes byteRun;
    for (int y = 0; y < 200; ++y) enc::append(byteRun, bytes({3, 127, 0x21, 127, 0x21, 66, 0x21}));
    byteRun.push_back(0);
    Bytes copy(64001, 0x21);
    const Case cases[] = {
        {"COLOR_64", COLOR_64, oneColour(7, 1, 2, 3), 0, {kInk, kInk}},
        {"COLOR_256", COLOR_256, oneColour(7, 4, 8, 12), 0, {kInk, kInk}},
        {"DELTA_FLI", DELTA_FLI, bytes({0, 0, 1, 0, 1, 10, 4, 0x21, 0x22, 0x23, 0x24}), 0, {0x21, 0x22}},
        {"DELTA_FLC", DELTA_FLC, bytes({1, 0, 1, 0, 10, 1, 0x21, 0x22, 0}), 1, {0x21, 0x22}},
        {"BYTE_RUN", BYTE_RUN, byteRun, 1, {0x21, 0x21}},
        {"FLI_COPY", FLI_COPY, copy, 1, {0x21, 0x21}},
        // Passed over: where its content ends is not known.
        {"a type of no kind", 0x99, bytes({1, 2, 3, 4, 5}), 5, {kInk, kInk}},
    };
    for (uint16_t limit : {kFrameBufferMax, kLookAhead}) {
        frameBufferLimit = limit;
        for (const Case& c : cases) {
            for (bool contentCut : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (contentCut ? ", content cut" : ", pad missing") +
                             (limit == kLookAhead ? ", in pieces" : ""));
                ASSERT_EQ((6 + c.payload.size()) % 2, 1u);
                const Bytes first = enc::chunk(COLOR_64, oneColour(5, 1, 1, 1));
                enc::FrameFields padded;
                padded.sizeField = int32_t(16 + first.size() + 6 + c.payload.size() + 1);
                Bytes record = enc::frameRecord({first, enc::chunkWithSize(c.type, c.payload, uint32_t(6 + c.payload.size() + 1))},
                                                padded);
                if (contentCut) record.resize(record.size() - c.unread - 1);
                if (handle > 0) closeAnimation(uint16_t(handle));
                open(MAGIC_FLC, 320, 200, {record});
                std::fill(card->vram.begin(), card->vram.end(), kInk);
                pc->events.clear();
                pc->recording = true;
                const int16_t result = next();
                pc->recording = false;
                const bool whole = !contentCut && c.type != 0x99;
                EXPECT_EQ(result, whole ? AE_OK : AE_TOO_SHORT);
                if (!whole) {
                    EXPECT_TRUE(dacIndexes().empty());
                    EXPECT_EQ(inkCount(), card->vram.size());
                } else {
                    const bool palette = c.type == COLOR_64 || c.type == COLOR_256;
                    EXPECT_EQ(dacIndexes(), palette ? std::vector<int>({5, 7}) : std::vector<int>({5}));
                    EXPECT_EQ(at(10, 2), c.drawn);
                }
                EXPECT_EQ(largestFree(), free0);
            }
        }
    }
    frameBufferLimit = kFrameBufferMax;
}

TEST_P(Dispatch, NoMemoryForTheBody) {
    open(MAGIC_FLI, 320, 200, {enc::frameRecord({Bytes(5000, 0)})});
    // Leave DOS less than the body needs.
    Regs take{};
    take.ax = 0x4800;
    take.bx = uint16_t(free0 - 100);
    softInt(0x21, take);
    ASSERT_FALSE(take.flags & FLAG_CARRY);
    uint16_t left = largestFree();
    EXPECT_EQ(next(), AE_NO_MEMORY);
    EXPECT_EQ(largestFree(), left);
    Regs give{};
    give.ax = 0x4900;
    give.es = take.ax;
    softInt(0x21, give);
    EXPECT_EQ(largestFree(), free0);
}

INSTANTIATE_TEST_SUITE_P(Sources, Dispatch, ::testing::Values(From::Disk, From::Xms),
                         [](const ::testing::TestParamInfo<From>& i) {
                             return std::string(i.param == From::Disk ? "Disk" : "ExtendedMemory");
                         });

}  // namespace
