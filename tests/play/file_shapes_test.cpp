// Files as other programs write them, played whole by the player on cards
// of three bank designs, from the disk and from the extended-memory copy:
// a last record that ends early (the pad byte of an odd last chunk counted
// but never written), a header frame count of 0, and records of the
// non-frame kinds among the frames, FLI_COPY chunks of the animation's size.
// Every frame shown, in a looping play
// of three passes stopped by a key and in /N=1, is the one meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/records.h"
#include "play/rig.h"
#include "support/pad_files.h"

namespace {

using playrig::Player;
using playrig::Scratch;

struct Shape {
    const char* name;
    uint16_t magic;
    int width, height, frames;
    bool ring;
    enc::FileShape shape;
    // Every frame's pixels in one FLI_COPY chunk of this layout.
    bool copies = false;
    enc::FlicOptions::CopyLayout layout = enc::FlicOptions::CopyLayout::Window;
    // A file whose last chunk counts a pad byte it does not hold, made
    // from frames of its own (the fields above are then its own too).
    padfiles::PadFile (*pad)() = nullptr;
};

enc::FileShape shortLast() {
    enc::FileShape s;
    s.shortLastRecord = true;
    return s;
}
enc::FileShape countZero() {
    enc::FileShape s;
    s.frameCount = 0;
    return s;
}
enc::FileShape otherRecords() {
    // Before frame 1, before frame 3 and before the ring frame (record 4).
    enc::FileShape s;
    s.records = {{0xF100, 1}, {0xF1E0, 3}, {0xF1FB, 4}, {0xF1FC, 4}};
    return s;
}

// The game families: the 12-byte header (6-bit COLOR_256 chunks, no ring
// frame), frame records marked F5FAh, an audio record before every frame
// record; and a header whose width and height are 0.
enc::FileShape shortHeader() {
    enc::FileShape s;
    s.shortHeader = true;
    return s;
}
enc::FileShape f5Frames() {
    enc::FileShape s;
    s.frameMagic = 0xF5FA;
    return s;
}
enc::FileShape sound() {
    enc::FileShape s;
    s.sound.rate = 22050;
    s.sound.perFrame = 2205;
    for (int i = 0; i < 3 * 2205; ++i) s.sound.samples.push_back(uint8_t(128 + (i % 50) - 25));
    return s;
}
enc::FileShape zeroSize() {
    enc::FileShape s;
    s.headerWidth = s.headerHeight = 0;
    return s;
}

const Shape kShapes[] = {
    {"FliRingFrameShort", enc::kMagicFli, 320, 200, 3, true, shortLast()},
    {"FlcRingFrameShort", enc::kMagicFlc, 640, 480, 3, true, shortLast()},
    {"Flc320RingFrameShort", enc::kMagicFlc, 320, 200, 3, true, shortLast()},
    {"OneFrameFliShort", enc::kMagicFli, 320, 200, 1, false, shortLast()},
    {"FlcCount0WithRing", enc::kMagicFlc, 640, 480, 3, true, countZero()},
    {"FliCount0WithoutRing", enc::kMagicFli, 320, 200, 3, false, countZero()},
    {"FlcOtherRecords", enc::kMagicFlc, 640, 480, 3, true, otherRecords()},
    // A script record after the last frame of a file without a ring frame:
    // the pass steps over it to the end of the file and goes back to frame 1.
    {"FliRecordAfterTheLastFrame", enc::kMagicFli, 320, 200, 3, false, [] {
         enc::FileShape s;
         s.records = {{0xF1E0, 4}};
         return s;
     }()},
    // FLI_COPY chunks of the animation's size: rows of the width, and rows
    // padded to a multiple of 4 bytes.
    {"FliCopy160x100", enc::kMagicFli, 160, 100, 3, true, {}, true, enc::FlicOptions::CopyLayout::Rows},
    {"FliCopy63x40Padded", enc::kMagicFli, 63, 40, 3, true, {}, true, enc::FlicOptions::CopyLayout::PaddedRows},
    {"FlcCopy63x40", enc::kMagicFlc, 63, 40, 3, true, {}, true, enc::FlicOptions::CopyLayout::Rows},
    {"FlcCopy63x40Padded", enc::kMagicFlc, 63, 40, 3, true, {}, true, enc::FlicOptions::CopyLayout::PaddedRows},
    {"FlcShortHeader", enc::kMagicFlc, 640, 480, 3, false, shortHeader()},
    {"FlcF5FaFrames", enc::kMagicFlc, 640, 480, 3, true, f5Frames()},
    {"FliF5FaFrames", enc::kMagicFli, 320, 200, 3, true, f5Frames()},
    {"FliSoundBeforeEveryFrame", enc::kMagicFli, 320, 200, 3, true, sound()},
    {"FlcSoundBeforeEveryFrame", enc::kMagicFlc, 640, 480, 3, true, sound()},
    {"FlcSize0x0", enc::kMagicFlc, 640, 480, 3, true, zeroSize()},
    {"FliSize0x0", enc::kMagicFli, 320, 200, 3, true, zeroSize()},
    // The last chunk cut in its pad: the editor's 30-frame FLC whose ring
    // frame ends in a DELTA_FLI, a DELTA_FLC ring frame, an FLI's DELTA_FLI
    // ring frame, and one-frame files ending in a BYTE_RUN.
    {"FlcEditorRingDeltaFliPadMissing", enc::kMagicFlc, 320, 200, 30, true, {}, false, enc::FlicOptions::CopyLayout::Window, padfiles::editorFlc},
    {"FlcRingDeltaFlcPadMissing", enc::kMagicFlc, 640, 480, 3, true, {}, false, enc::FlicOptions::CopyLayout::Window,
     [] { return padfiles::lastChunkOf(enc::kMagicFlc, 640, 480, 3, enc::kDeltaFlc); }},
    {"FliRingDeltaFliPadMissing", enc::kMagicFli, 320, 200, 3, true, {}, false, enc::FlicOptions::CopyLayout::Window,
     [] { return padfiles::lastChunkOf(enc::kMagicFli, 320, 200, 3, enc::kDeltaFli); }},
    {"OneFrameFliPadMissing", enc::kMagicFli, 320, 200, 1, false, {}, false, enc::FlicOptions::CopyLayout::Window,
     [] { return padfiles::lastChunkOf(enc::kMagicFli, 320, 200, 1, enc::kByteRun); }},
    {"OneFrameFlcPadMissing", enc::kMagicFlc, 640, 480, 1, false, {}, false, enc::FlicOptions::CopyLayout::Window,
     [] { return padfiles::lastChunkOf(enc::kMagicFlc, 640, 480, 1, enc::kByteRun); }},
};

enc::Bytes makeFile(const Shape& s, const std::vector<enc::Frame>& frames) {
    enc::FlicOptions o;
    o.magic = s.magic;
    o.width = uint16_t(s.width);
    o.height = uint16_t(s.height);
    o.ringFrame = s.ring;
    o.sixBitPalette = s.shape.shortHeader;  // its frames' palettes hold 6-bit values
    // Frames as large as they come: those of 640x480 are served in pieces.
    o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
    std::vector<enc::Frame> planned = frames;
    if (s.copies) {
        o.copyLayout = s.layout;
        o.ringPlan.pixels = enc::PixelPlan::FliCopy;
        for (enc::Frame& f : planned) f.plan.pixels = enc::PixelPlan::FliCopy;
    }
    enc::Encoded e = enc::encodeFlic(o, planned);
    EXPECT_TRUE(e.ok) << e.error;
    std::string error;
    EXPECT_TRUE(enc::reshapeFile(e, s.shape, error)) << error;
    return e.file;
}

// The frames of one pass as the player counts them, and the encoder's
// frame that shown frame k (from 0) must be.  With a count of 0 every
// record is a frame: a ring frame among them shows frame 1 again, and the
// play then goes back to frame 1 as for any file without a ring frame.
int perPass(const Shape& s) { return s.shape.frameCount == 0 ? s.frames + (s.ring ? 1 : 0) : s.frames; }
int pictureOf(const Shape& s, size_t k) {
    const int n = s.frames, m = perPass(s);
    if (m == n) return int(k % size_t(n));
    if (k == 0) return 0;
    int j = int((k - 1) % size_t(m));  // records 2..M, then frame 1 again
    return j < n - 1 ? j + 1 : 0;
}

class FileShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(FileShapes, PlayFrameExactOnEveryBankDesignFromDiskAndCopy) {
    const Shape& s = GetParam();
    std::vector<enc::Frame> frames;
    Scratch dir;
    if (s.pad) {
        padfiles::PadFile f = s.pad();
        ASSERT_TRUE(f.encoded.ok) << f.encoded.error;
        frames = f.frames;
        dir.save("A.FLC", f.encoded.file);
    } else {
        frames = playrig::stripes(s.width, s.height, s.frames);
        // Index 0, which no picture uses, is the black around a small one.
        for (enc::Frame& f : frames) std::fill_n(f.palette.begin(), 3, uint8_t(0));
        if (s.shape.shortHeader)
            for (enc::Frame& f : frames)
                for (uint8_t& c : f.palette) c = uint8_t(c >> 2);
        dir.save("A.FLC", makeFile(s, frames));
    }
    const size_t loopFrames = 1 + 3 * size_t(perPass(s));
    for (const char* card : {"vesa", "paradise", "tseng4000"}) {
        for (int xmsKB : {0, 15360}) {
            for (bool looping : {true, false}) {
                SCOPED_TRACE(std::string(card) + (xmsKB ? ", copy" : ", disk") + (looping ? ", looping" : ", /N=1"));
                Player run(dir.path, card, xmsKB);
                run.keepPictures = true;
                int code = looping ? run.play({"A.FLC"}, {{uint32_t(loopFrames), playrig::kEsc}})
                                   : run.play({"A.FLC", "/N=1"});
                ASSERT_EQ(code, 0) << run.out;
                EXPECT_EQ(run.out, "");
                ASSERT_EQ(run.shown.size(), looping ? loopFrames : size_t(perPass(s)));
                for (size_t k = 0; k < run.shown.size(); ++k) {
                    const enc::Frame& want = frames[size_t(pictureOf(s, k))];
                    ASSERT_EQ(playrig::compareScreen(run.shown[k].picture,
                                                     playrig::expectedRgb(want, s.shape.shortHeader), s.width,
                                                     s.height),
                              "")
                        << "frame shown " << k + 1;
                }
                EXPECT_TRUE(run.pc->keyboard.empty());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FileShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

// An FLH whose last record ends early: its chunk records whole, or its last
// chunk record counting a pad byte after its last packet.
TEST(FileShapes, FlhWithAShortLastRecordLoops) {
    const int w = 640, h = 480, n = 2;
    std::vector<enc::FlhFrame> frames = playrig::flhFrames(w, h, n);
    enc::FlhOptions o;
    o.width = w;
    o.height = h;
    enc::FileShape padInTheChunk;
    padInTheChunk.shortLastChunk = true;
    for (const enc::FileShape& shape : {shortLast(), padInTheChunk}) {
        SCOPED_TRACE(shape.shortLastChunk ? "the last chunk's pad missing" : "the record's pad missing");
        enc::Encoded e = enc::encodeFlh(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        std::string error;
        ASSERT_TRUE(enc::reshapeFile(e, shape, error)) << error;
        Scratch dir;
        dir.save("A.FLH", e.file);
        for (int xmsKB : {0, 15360}) {
            SCOPED_TRACE(xmsKB ? "copy" : "disk");
            Player run(dir.path, "vesa", xmsKB);
            run.keepPictures = true;
            ASSERT_EQ(run.play({"A.FLH"}, {{7, playrig::kEsc}}), 0) << run.out;
            ASSERT_EQ(run.shown.size(), 7u);
            for (size_t k = 0; k < run.shown.size(); ++k)
                EXPECT_EQ(playrig::compareScreen(run.shown[k].picture, playrig::expectedRgb(frames[k % n]), w, h), "")
                    << "frame shown " << k + 1;
            Player once(dir.path, "vesa", xmsKB);
            EXPECT_EQ(once.play({"A.FLH", "/N=1"}), 0) << once.out;
            EXPECT_EQ(once.shown.size(), size_t(n));
        }
    }
}

uint32_t dword(const enc::Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The editor's file in its own figures; the same file cut one byte further,
// into the DELTA_FLI's last packet, ends a looping play at the ring frame
// with "File too short" after frame 30 was shown, and /N=1 never reads it.
TEST(FileShapes, TheEditorsFileByItsFiguresAndCutOneByteFurther) {
    padfiles::PadFile f = padfiles::editorFlc();
    ASSERT_TRUE(f.encoded.ok) << f.encoded.error;
    const enc::Bytes& b = f.encoded.file;
    ASSERT_EQ(f.encoded.frames.size(), 31u);
    const enc::FrameInfo& ring = f.encoded.frames.back();
    EXPECT_EQ(b.size(), 107229u);
    EXPECT_EQ(dword(b, 0), 107230u);  // the header's file size counts the pad
    EXPECT_EQ(ring.offset, 103334u);
    EXPECT_EQ(dword(b, ring.offset), 3896u);
    EXPECT_EQ(ring.chunkTypes, (std::vector<uint16_t>{enc::kColor256, enc::kDeltaFli}));
    EXPECT_EQ(dword(b, 103334 + 16), 202u);
    EXPECT_EQ(dword(b, 103552), 3678u);
    EXPECT_EQ(b[103552 + 4], enc::kDeltaFli);
    EXPECT_EQ(103552u + 3678u, b.size() + 1);

    enc::Bytes cut = b;
    cut.pop_back();
    Scratch dir;
    dir.save("CUT.FLC", cut);
    for (int xmsKB : {0, 15360}) {
        SCOPED_TRACE(xmsKB ? "copy" : "disk");
        Player looping(dir.path, "vesa", xmsKB);
        looping.keepPictures = true;
        EXPECT_EQ(looping.play({"CUT.FLC"}, {{91, playrig::kEsc}}), 1);
        EXPECT_NE(looping.out.find("File too short"), std::string::npos) << looping.out;
        ASSERT_EQ(looping.shown.size(), 30u);
        EXPECT_EQ(playrig::compareScreen(looping.shown.back().picture, playrig::expectedRgb(f.frames[29], false), 320, 200), "");
        Player once(dir.path, "vesa", xmsKB);
        EXPECT_EQ(once.play({"CUT.FLC", "/N=1"}), 0) << once.out;
        EXPECT_EQ(once.shown.size(), 30u);
    }
}

// What the walk over the record headers tells of each shape.
TEST(RecordScan, CountsFramesAndTellsWhatIsOdd) {
    struct Row {
        const char* name;
        uint16_t frames;
        bool ring;
        enc::FileShape shape;
        uint16_t counted, other, oddities;
        uint32_t missing;
        int16_t stop;
        bool ringFound;
    };
    enc::FileShape count7 = enc::FileShape{};
    count7.frameCount = 7;
    enc::FileShape atTheEnd;
    atTheEnd.records = {{0xF1E0, 4}};
    enc::FileShape unknown;
    unknown.records = {{0x1234, 2}};
    const Row rows[] = {
        {"as written", 3, true, {}, 4, 0, 0, 0, AE_OK, true},
        {"no ring frame", 3, false, {}, 3, 0, 0, 0, AE_OK, false},
        {"short last record", 3, true, shortLast(), 4, 0, RO_SHORT_LAST_RECORD, 1, AE_OK, true},
        {"count 0", 3, true, countZero(), 4, 0, RO_NO_FRAME_COUNT, 0, AE_OK, false},
        {"count 7", 3, true, count7, 4, 0, RO_COUNT_DIFFERS, 0, AE_OK, false},
        {"other records", 3, true, otherRecords(), 4, 4, RO_PREFIX | RO_OTHER_RECORDS, 0, AE_OK, true},
        {"a record after the last frame", 3, false, atTheEnd, 3, 1, RO_OTHER_RECORDS, 0, AE_OK, false},
        {"a record of no kind", 3, true, unknown, 1, 0, RO_BAD_RECORD | RO_COUNT_DIFFERS, 0, AE_DAMAGED, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Shape s{r.name, enc::kMagicFli, 320, 200, r.frames, r.ring, r.shape};
        Scratch dir;
        dir.save("A.FLI", makeFile(s, playrig::stripes(320, 200, r.frames)));
        for (int xmsKB : {0, 1024}) {
            Player run(dir.path, "vga", xmsKB);
            static char name[] = "A.FLI";
            static AnimHeader header;
            RecordScan scan = {};
            uint32_t after = 0;
            hostrun::runGuarded(*run.pc, [&] {
                int16_t handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&header, sizeof header));
                ASSERT_GT(handle, 0);
                scanRecords(uint16_t(handle), header, scan);
                after = tellAnimation(uint16_t(handle));
                closeAnimation(uint16_t(handle));
            });
            EXPECT_TRUE(scan.scanned);
            EXPECT_EQ(scan.frames, r.counted);
            EXPECT_EQ(scan.otherRecords, r.other);
            EXPECT_EQ(scan.oddities, r.oddities);
            EXPECT_EQ(scan.missingBytes, r.missing);
            EXPECT_EQ(scan.stop, r.stop);
            EXPECT_EQ(scan.ringFrame, r.ringFound);
            EXPECT_EQ(after, 128u);
            EXPECT_EQ(framesPerPass(header, scan), r.shape.frameCount == 0 ? r.counted : header.frames);
        }
    }
}

}  // namespace
