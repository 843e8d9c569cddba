// FLH files from the encoder: bank cuts, skips and limits, checked by
// decoding them into a linear video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "reference.h"

namespace {

using enc::Bytes;
using enc::FlhFrame;

FlhFrame gradient(int w, int h, int shift) {
    FlhFrame f;
    f.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.pixels[size_t(y) * w + x] = enc::rgb15(x / 8 + shift, y / 8, (x ^ y) / 16);
    return f;
}

void checkRoundTrip(const enc::Encoded& e, const enc::FlhOptions& o, const std::vector<FlhFrame>& frames,
                    uint32_t pitch) {
    ASSERT_TRUE(e.ok) << e.error;
    ref::File file;
    ASSERT_EQ(ref::parse(e.file, file), "");
    EXPECT_EQ(file.magic, enc::kMagicFlh);
    EXPECT_EQ(file.frames, frames.size());
    EXPECT_EQ(file.depth, 15);
    EXPECT_EQ(file.size, e.file.size());
    ASSERT_EQ(file.frameOffsets.size(), frames.size() + (o.ringFrame ? 1 : 0));
    ref::Screen s;
    s.width = o.width;
    s.height = o.height;
    s.pitch = pitch;
    s.mem.assign(size_t(pitch) * o.height + 65536, 0);
    for (size_t i = 0; i < file.frameOffsets.size(); ++i) {
        EXPECT_EQ(e.frames[i].offset, file.frameOffsets[i]);
        ASSERT_EQ(ref::applyFrame(e.file, file.frameOffsets[i], enc::kMagicFlh, s), "") << "frame " << i + 1;
        const FlhFrame& want = frames[i < frames.size() ? i : 0];
        int bad = 0;
        for (int y = 0; y < o.height && bad < 3; ++y)
            for (int x = 0; x < o.width && bad < 3; ++x)
                if (s.px16(x, y) != want.pixels[size_t(y) * o.width + x]) {
                    ADD_FAILURE() << "frame " << i + 1 << " pixel (" << x << "," << y << ")";
                    ++bad;
                }
        // Nothing is written beside the picture, in the pitch gap.
        for (int y = 0; y < o.height && bad < 3; ++y)
            for (uint32_t a = y * pitch + 2u * o.width; a < (y + 1u) * pitch; ++a)
                if (s.mem[a]) {
                    ADD_FAILURE() << "frame " << i + 1 << " wrote byte " << a << " off the picture";
                    ++bad;
                    break;
                }
    }
}

// Walks the records of one frame: (type, count, bank byte, record size).
struct Rec {
    uint16_t type, count;
    uint8_t bank;
    uint32_t length;
    size_t at;
};
std::vector<Rec> records(const Bytes& file, size_t frameAt) {
    std::vector<Rec> out;
    int n = int16_t(ref::rd16(&file[frameAt + 6]));
    size_t p = frameAt + 16;
    for (int i = 0; i < n; ++i) {
        uint32_t len = ref::rd32(&file[p]);
        out.push_back({ref::rd16(&file[p + 4]), ref::rd16(&file[p + 6]), len > 2 ? file[p + 8] : uint8_t(0), len, p});
        p += 6 + len;
    }
    return out;
}

TEST(FlhBanks, ByteRunIsCutAtBankBoundaries) {
    // 640x480 at pitch 1280: 65536 = 51 lines + 256 bytes, so line 51 is
    // split: bank 0 ends with its first 128 pixels, bank 1 opens with the
    // other 512.
    enc::FlhOptions o;
    std::vector<FlhFrame> frames = {gradient(640, 480, 0)};
    enc::Encoded e = enc::encodeFlh(o, frames);
    checkRoundTrip(e, o, frames, 1280);
    std::vector<Rec> r = records(e.file, 128);
    ASSERT_EQ(r.size(), 10u);  // 480 x 1280 bytes = 9.4 banks
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].type, enc::kFlhByteRun);
        EXPECT_EQ(r[i].bank, i);
        EXPECT_LE(r[i].length, 65500u);
    }
    EXPECT_EQ(r[0].count, 52);
    EXPECT_EQ(r[1].count, 52);  // the rest of line 51, lines 52 to 102 (102 cut again)
    // Bank 1's first line record covers 512 pixels: its packets add up to that.
    const uint8_t* d = &e.file[r[1].at + 9];
    int packets = ref::rd16(d), pixels = 0;
    d += 2;
    for (int k = 0; k < packets; ++k) {
        int8_t n = int8_t(*d++);
        int len = n > 0 ? n : -n;
        pixels += len;
        d += n > 0 ? 2 : 2 * len;
    }
    EXPECT_EQ(pixels, 512);
}

TEST(FlhBanks, BankStartingInThePitchGapIsWrittenAsDelta) {
    // 320x200 at pitch 1280: bank 3 starts at 196608 = line 153 byte 768,
    // beside the picture, which FLH_BYTE_RUN cannot step over.
    for (uint32_t pitch : {1280u, 1024u, 640u}) {
        SCOPED_TRACE(pitch);
        enc::FlhOptions o;
        o.width = 320;
        o.height = 200;
        o.pitch = pitch;
        std::vector<FlhFrame> frames = {gradient(320, 200, 0), gradient(320, 200, 3)};
        enc::Encoded e = enc::encodeFlh(o, frames);
        checkRoundTrip(e, o, frames, pitch);
        std::vector<Rec> r = records(e.file, 128);
        for (const Rec& x : r) EXPECT_EQ(x.type, pitch == 1280 && x.bank == 3 ? enc::kFlhDelta : enc::kFlhByteRun);
    }
}

TEST(FlhDelta, SkipsRecordsAndLimits) {
    enc::FlhOptions o;
    o.width = 640;
    o.height = 480;
    FlhFrame a = gradient(640, 480, 0), b = a, c = a;
    b.pixels[10] ^= 0x7FFF;                  // two changes far apart in bank 0:
    b.pixels[40 * 640 + 600] ^= 0x7FFF;      // a long skip record between them
    b.pixels[479 * 640 + 639] ^= 0x1234;     // the very last pixel, bank 9
    std::mt19937 rng(5);
    for (uint16_t& v : c.pixels) v = uint16_t(rng() & 0x7FFF);  // noise: every record at its limit
    std::vector<FlhFrame> frames = {a, b, c};
    enc::Encoded e = enc::encodeFlh(o, frames);
    checkRoundTrip(e, o, frames, 1280);
    size_t f2 = e.frames[1].offset;
    std::vector<Rec> r = records(e.file, f2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, enc::kFlhDelta);
    EXPECT_EQ(r[0].bank, 0);
    EXPECT_EQ(r[0].count, 3);  // packets, skip record, packets
    uint16_t skipWord = ref::rd16(&e.file[r[0].at + 9 + 2 + 4]);
    EXPECT_EQ(65536 - skipWord, 40 * 640 + 600 - 11);
    EXPECT_EQ(r[1].bank, 9);
    for (const Rec& x : records(e.file, e.frames[2].offset)) EXPECT_LE(x.length, 65500u);

    // A smaller record limit splits a bank into several records; each starts
    // again at the bank's first byte.
    o.maxRecordData = 5000;
    e = enc::encodeFlh(o, frames);
    checkRoundTrip(e, o, frames, 1280);
    std::vector<Rec> noisy = records(e.file, e.frames[2].offset);
    EXPECT_GT(noisy.size(), 100u);
    for (const Rec& x : noisy) EXPECT_LE(x.length, 5000u);
}

TEST(FlhFiles, RandomEditsPlansAndForeignRecords) {
    std::mt19937 rng(9);
    for (int round = 0; round < 8; ++round) {
        enc::FlhOptions o;
        o.width = uint16_t(round % 2 ? 320 : 1 + rng() % 640);
        o.height = uint16_t(1 + rng() % 240);
        o.pitch = round % 3 == 0 ? 0 : 2u * o.width + 2 * (rng() % 200);
        o.ringFrame = round != 5;
        const uint32_t pitch = o.pitch ? o.pitch : 1280;
        std::vector<FlhFrame> frames;
        FlhFrame f = gradient(o.width, o.height, round);
        for (int i = 0; i < 5; ++i) {
            for (int k = 0, edits = 1 + rng() % 50; k < edits; ++k) {
                size_t at = rng() % f.pixels.size(), len = 1 + rng() % 400;
                uint16_t v = uint16_t(rng() & 0x7FFF);
                for (size_t j = 0; j < len && at + j < f.pixels.size(); ++j) f.pixels[at + j] = i % 2 ? v : uint16_t(rng());
            }
            f.plan = enc::FlhPlan(i % 3);  // Auto, ByteRun, Delta
            frames.push_back(f);
        }
        frames[2].before.push_back({4, 1, {0, 0, 1, 2, 3}});
        frames[3].after.push_back({26, 0, Bytes(100, 0xEE)});
        SCOPED_TRACE(testing::Message() << "round " << round << " " << o.width << "x" << o.height << " pitch "
                                        << pitch);
        enc::Encoded e = enc::encodeFlh(o, frames);
        checkRoundTrip(e, o, frames, pitch);
        EXPECT_EQ(e.frames[2].chunkTypes.front(), 4);
        EXPECT_EQ(e.frames[3].chunkTypes.back(), 26);
    }
}

TEST(FlhFiles, NoChangeIsAnEmptyFrameAndBadInputIsRefused) {
    enc::FlhOptions o;
    o.width = 64;
    o.height = 8;
    o.speed = 3;
    std::vector<FlhFrame> frames = {gradient(64, 8, 0), gradient(64, 8, 0)};
    enc::Encoded e = enc::encodeFlh(o, frames);
    checkRoundTrip(e, o, frames, 1280);
    EXPECT_EQ(e.frames[1].size, 16u);
    EXPECT_EQ(e.frames[2].size, 16u);
    EXPECT_EQ(ref::rd16(&e.file[16]), 3);

    enc::FlhOptions bad = o;
    bad.pitch = 100;  // less than two bytes a pixel
    EXPECT_FALSE(enc::encodeFlh(bad, frames).ok);
    frames[1].pixels.pop_back();
    enc::Encoded short1 = enc::encodeFlh(o, frames);
    EXPECT_FALSE(short1.ok);
    EXPECT_NE(short1.error.find("frame 2"), std::string::npos);
}

}  // namespace

namespace {

TEST(FlhDemo, BallsEncodeAndRoundTrip) {
    enc::FlhOptions o;
    std::vector<FlhFrame> frames = enc::demo::balls(640, 480, 40);
    enc::Encoded e = enc::encodeFlh(o, frames);
    checkRoundTrip(e, o, frames, 1280);
}

}  // namespace
