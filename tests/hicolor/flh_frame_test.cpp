// Reading FLH frames record by record.  The frame body is served by a small
// DOS of the test's own (reads from a byte string, one memory block), so
// that every read and allocation can be checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/source.h"
#include "emu/machine.h"
#include "encoder/encoder.h"
#include "hicolor/hicolor.h"
#include "emu/host_run.h"
#include "play/flh_frame.h"
#include "play/frame_target.h"
#include "segment_card.h"
#include "support/test_pc.h"

namespace {

using enc::Bytes;
using enc::put16;
using enc::put32;

constexpr uint16_t kHandle = 9;
constexpr uint16_t kBlockSeg = 0x3000;
constexpr uint32_t kBlockLinear = kBlockSeg * 16u;
constexpr uint32_t kRecordBuffer = 65500;


// One chunk record: length (data bytes), type, count word, payload.
Bytes record(uint16_t type, uint16_t count, const Bytes& payload, int64_t lengthField = -1) {
    Bytes b;
    put32(b, lengthField >= 0 ? uint32_t(lengthField) : uint32_t(2 + payload.size()));
    put16(b, type);
    put16(b, count);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// FLH_DELTA data for bank `bank`: one record of one run of `n` pixels `v`
// after `skip` pixels.
Bytes deltaRun(uint8_t bank, uint8_t skip, uint8_t n, uint16_t v) {
    Bytes b{bank};
    put16(b, 1);
    b.push_back(skip);
    b.push_back(n);
    put16(b, v);
    return b;
}

class FlhFrame : public ::testing::Test {
protected:
    void SetUp() override {
        emu::setCurrent(&m);
        auto c = std::make_unique<hicolortest::SegmentCard>();
        card = c.get();
        ztest::plugTestCard(m, std::move(c));
        HiColorCard = HICOLOR_TSENG4000;
        hiColorBytesPerLine = 1280;
        frameTarget.width = 640;
        // Guard bytes right behind the record buffer.
        for (uint32_t i = 0; i < 64; ++i) m.write8(kBlockLinear + kRecordBuffer + i, 0xA5);

        m.hookInterrupt(0x21, [this](Regs& r) {
            r.flags &= uint16_t(~FLAG_CARRY);
            switch (hi(r.ax)) {
                case 0x3F: {
                    ASSERT_EQ(r.bx, kHandle);
                    reads.push_back(r.cx);
                    uint32_t n = std::min<uint32_t>(r.cx, uint32_t(file.size() - position));
                    uint32_t at = (uint32_t(r.ds) << 4) + r.dx;
                    for (uint32_t i = 0; i < n; ++i) m.write8(at + i, file[position + i]);
                    position += n;
                    r.ax = uint16_t(n);
                    break;
                }
                case 0x42: {  // seek, and tell (from the current position) and the end
                    ASSERT_EQ(r.bx, kHandle);
                    const int64_t by = int64_t(int32_t(uint32_t(r.cx) << 16 | r.dx));
                    const int64_t from = lo(r.ax) == 0 ? 0 : lo(r.ax) == 1 ? int64_t(position) : int64_t(file.size());
                    position = size_t(from + by);
                    r.ax = uint16_t(position);
                    r.dx = uint16_t(position >> 16);
                    break;
                }
                case 0x48:
                    allocs.push_back(r.bx);
                    if (noMemory || live) {
                        r.ax = 8;
                        r.bx = 0;
                        r.flags |= FLAG_CARRY;
                    } else {
                        live = true;
                        r.ax = kBlockSeg;
                    }
                    break;
                case 0x49:
                    EXPECT_EQ(r.es, kBlockSeg);
                    EXPECT_TRUE(live);
                    live = false;
                    break;
                default: FAIL() << "DOS function " << std::hex << r.ax;
            }
        });
    }

    int16_t show(int16_t chunks, const std::vector<Bytes>& records) {
        file.clear();
        for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
        position = 0;
        FrameHeader h{};
        h.size = uint32_t(16 + file.size());
        h.magic = MAGIC_FRAME;
        h.chunks = chunks;
        int16_t result = 99;
        EXPECT_EQ(hostrun::runGuarded(m, [&] { result = showFlhFrame(kHandle, h, true); }), -1);
        return result;
    }
    uint16_t pixel(uint32_t bank, uint32_t offset) const {
        uint32_t a = bank * 65536 + offset;
        return uint16_t(card->vram[a] | (card->vram[a + 1] << 8));
    }
    bool guardIntact() {
        for (uint32_t i = 0; i < 64; ++i)
            if (m.read8(kBlockLinear + kRecordBuffer + i) != 0xA5) return false;
        return true;
    }

    emu::Machine m;
    hicolortest::SegmentCard* card = nullptr;
    Bytes file;
    size_t position = 0;
    std::vector<uint16_t> reads, allocs;
    bool live = false, noMemory = false;
};

TEST_F(FlhFrame, DecodesEachPixelRecordAndPassesOverTheRest) {
    Bytes byteRun{1};  // bank 1, one line: a run of 3
    put16(byteRun, 1);
    byteRun.push_back(3);
    put16(byteRun, 0x1234);
    Bytes color{0, 0, 1, 2, 3};
    EXPECT_EQ(show(4, {record(FLH_BYTE_RUN, 1, byteRun), record(COLOR_256, 1, color),
                       record(FLH_COPY, 0, Bytes(10, 0xEE)), record(FLH_DELTA, 1, deltaRun(2, 1, 2, 0x0777))}),
              AE_OK);
    EXPECT_EQ(pixel(1, 0), 0x1234);
    EXPECT_EQ(pixel(1, 4), 0x1234);
    EXPECT_EQ(pixel(1, 6), 0);
    EXPECT_EQ(pixel(2, 0), 0);
    EXPECT_EQ(pixel(2, 2), 0x0777);
    EXPECT_EQ(pixel(2, 4), 0x0777);
    EXPECT_EQ(position, file.size());
    // Two reads per record: header, then data.
    EXPECT_EQ(reads, (std::vector<uint16_t>{6, 8, 6, 7, 6, 12, 6, 9}));
    EXPECT_EQ(allocs, (std::vector<uint16_t>{(kRecordBuffer + 15) / 16}));
    EXPECT_FALSE(live);
}

TEST_F(FlhFrame, ACutRecordEndsTheFrameAfterWhatWasDrawn) {
    struct Case {
        const char* what;
        size_t pad;  // bytes the second record's length counts after its data
        size_t cut;  // bytes taken off the end of the second record
        uint16_t type;
        int16_t result;
    };
    const Case cases[] = {
        {"data short", 0, 1, FLH_DELTA, AE_TOO_SHORT},
        {"no data", 0, 6, FLH_DELTA, AE_TOO_SHORT},
        {"header short", 0, 9, FLH_DELTA, AE_TOO_SHORT},
        // The file ends after the last packet: only the pad is missing.
        {"pad byte missing", 1, 1, FLH_DELTA, AE_OK},
        {"pad byte and the last packet byte missing", 1, 2, FLH_DELTA, AE_TOO_SHORT},
        // A record passed over: where its content ends is not known.
        {"a record of another type", 1, 1, FLH_COPY, AE_TOO_SHORT},
    };
    for (const Case& c : cases) {
        SetUp();
        Bytes data = deltaRun(3, 0, 1, 0x0333);
        data.resize(data.size() + c.pad, 0xEE);
        Bytes second = record(c.type, 1, data);
        second.resize(second.size() - c.cut);
        EXPECT_EQ(show(2, {record(FLH_DELTA, 1, deltaRun(0, 0, 1, 0x0111)), second}), c.result) << c.what;
        EXPECT_EQ(pixel(0, 0), 0x0111) << c.what;
        EXPECT_EQ(pixel(3, 0), c.result == AE_OK && c.type == FLH_DELTA ? 0x0333 : 0) << c.what;
        EXPECT_FALSE(live) << c.what;
    }
}

TEST_F(FlhFrame, RecordsLongerThanTheBufferAreRefusedUnread) {
    Bytes big(kRecordBuffer + 8, 0x01);
    EXPECT_EQ(show(1, {record(FLH_DELTA, 1, big, kRecordBuffer + 1)}), AE_TOO_SHORT);
    EXPECT_EQ(reads, (std::vector<uint16_t>{6}));
    EXPECT_EQ(position, 6u);
    EXPECT_TRUE(guardIntact());
    EXPECT_FALSE(live);
    // A length whose low 16 bits are small is refused the same way.
    SetUp();
    EXPECT_EQ(show(1, {record(FLH_DELTA, 1, deltaRun(0, 0, 1, 0x0111), 0x10000 + 8)}), AE_TOO_SHORT);
    EXPECT_EQ(pixel(0, 0), 0);
}

TEST_F(FlhFrame, ARecordOfExactlyTheBufferSizeIsDecoded) {
    // A delta of empty records, then one that writes a pixel, then one
    // spare byte: 65,500 bytes of data with the count word.
    Bytes data{4};
    size_t fill = (kRecordBuffer - 2 - 1 - 6 - 1) / 2;
    for (size_t i = 0; i < fill; ++i) put16(data, 0);
    put16(data, 1);
    data.push_back(0);
    data.push_back(1);
    put16(data, 0x0444);
    data.push_back(0xEE);
    ASSERT_EQ(data.size() + 2, kRecordBuffer);
    EXPECT_EQ(show(1, {record(FLH_DELTA, uint16_t(fill + 1), data)}), AE_OK);
    EXPECT_EQ(pixel(4, 0), 0x0444);
    EXPECT_TRUE(guardIntact());
}

TEST_F(FlhFrame, ARecordDecodesOnlyItsOwnData) {
    // The byte-run record claims three lines but holds one.  Behind its data
    // the buffer still holds the bytes of the record read before it, which
    // would decode as runs of 0101h.
    Bytes shortRun{0};
    put16(shortRun, 1);
    shortRun.push_back(1);
    put16(shortRun, 0x0202);
    EXPECT_EQ(show(3, {record(COLOR_256, 0x0101, Bytes(64, 0x01)), record(FLH_BYTE_RUN, 3, shortRun),
                       record(FLH_DELTA, 1, deltaRun(5, 0, 1, 0x0555))}),
              AE_OK);
    EXPECT_EQ(pixel(0, 0), 0x0202);
    for (uint32_t o = 2; o < 4096; o += 2) ASSERT_EQ(pixel(0, o), 0) << o;
    EXPECT_EQ(pixel(5, 0), 0x0555);
}

TEST_F(FlhFrame, RecordsTooShortForACountAreReadAndPassedOver) {
    Bytes zero, one;
    put32(zero, 0);
    put16(zero, FLH_DELTA);
    put32(one, 1);
    put16(one, FLH_BYTE_RUN);
    one.push_back(0x05);
    EXPECT_EQ(show(3, {zero, one, record(FLH_DELTA, 1, deltaRun(0, 0, 1, 0x0999))}), AE_OK);
    EXPECT_EQ(pixel(0, 0), 0x0999);
    EXPECT_EQ(mappedHiColorBank, 0);
    EXPECT_EQ(position, file.size());
}

TEST_F(FlhFrame, NoRecordsOrNoMemory) {
    EXPECT_EQ(show(0, {record(FLH_DELTA, 1, deltaRun(0, 0, 1, 0x0111))}), AE_OK);
    EXPECT_EQ(show(-3, {record(FLH_DELTA, 1, deltaRun(0, 0, 1, 0x0111))}), AE_OK);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(pixel(0, 0), 0);

    noMemory = true;
    EXPECT_EQ(show(1, {record(FLH_DELTA, 1, deltaRun(0, 0, 1, 0x0111))}), AE_NO_MEMORY);
    EXPECT_TRUE(reads.empty());
}

}  // namespace
