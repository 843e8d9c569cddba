// FLI/FLC files from the encoder decode, frame by frame, into the frames
// they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "reference.h"

namespace {

using enc::Bytes;
using enc::Frame;
using enc::PalettePlan;
using enc::PixelPlan;

// Only red moves with shift, and all sums wrap at 256: entry 40 with shift 0 is 40, 215, 24 (280 -
// 256). With six set, each component keeps its low 6 bits, so the palette is one the DAC can hold
// as it is.
enc::Palette ramp(int shift, bool six) {
    enc::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i + shift);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = uint8_t(i * 7);
        if (six)
            for (int j = 0; j < 3; ++j) p[3 * i + j] &= 63;
    }
    return p;
}

// A box of colour c at (bx, by) over a gradient background.
Frame scene(int w, int h, int bx, int by, uint8_t c, bool six = false) {
    // Background values stay within 0 to 63, so a box colour of 64 or more stands out at each of
    // its pixels. The box is 9 wide and 7 high and the picture edge clips it: in a 100x60 picture,
    // (91, 53) puts its last pixel on the bottom right corner.
    Frame f;
    f.palette = ramp(0, six);
    f.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool box = x >= bx && x < bx + 9 && y >= by && y < by + 7;
            f.pixels[size_t(y) * w + x] = box ? c : uint8_t((x / 4 + y / 3) & 0x3F);
        }
    return f;
}

// The seed fixes the picture, since the standard defines the output of mt19937. Two seeds give
// unrelated pixels with the same palette, so a test can force a change of the whole picture
// without a palette change.
Frame noise(int w, int h, unsigned seed) {
    Frame f;
    f.palette = ramp(0, false);
    std::mt19937 rng(seed);
    f.pixels.resize(size_t(w) * h);
    for (uint8_t& v : f.pixels) v = uint8_t(rng());
    return f;
}

// Decodes every frame record and compares picture and palette with the
// frames given (the ring frame with frame 1).  Returns the decoded screen.
ref::Screen checkRoundTrip(const enc::Encoded& e, const enc::FlicOptions& o, const std::vector<Frame>& frames,
                           uint32_t pitch = 0) {
    // One screen takes all the records in file order, because a delta is only right on top of the
    // picture before it. The checks here are EXPECT, as ASSERT cannot be used in a function that
    // returns a value; callers therefore test e.ok again before they index into the file.
    ref::Screen s;
    EXPECT_TRUE(e.ok) << e.error;
    if (!e.ok) return s;
    ref::File file;
    EXPECT_EQ(ref::parse(e.file, file), "");
    EXPECT_EQ(file.magic, o.magic);
    EXPECT_EQ(file.frames, frames.size());
    EXPECT_EQ(file.width, o.width);
    EXPECT_EQ(file.height, o.height);
    EXPECT_EQ(file.depth, 8);
    EXPECT_EQ(file.size, e.file.size());
    EXPECT_EQ(file.frameOffsets.size(), frames.size() + (o.ringFrame ? 1 : 0));
    s.width = o.width;
    s.height = o.height;
    // Without a pitch from the caller, FLI lines lie 320 bytes apart even when the picture is
    // narrower, and FLC lines follow each other with no gap.
    s.pitch = pitch ? pitch : (o.magic == enc::kMagicFli ? 320 : o.width);
    // Memory starts at zero, so a pixel of value 0 that frame 1 leaves unwritten still compares
    // equal. At 640x480 with pitch 1024 this is 491,522 bytes; small pictures get at least 64 KB.
    s.mem.assign(std::max<size_t>(65536, size_t(s.pitch) * o.height + 2), 0);
    for (size_t i = 0; i < file.frameOffsets.size(); ++i) {
        size_t at = file.frameOffsets[i];
        EXPECT_EQ(e.frames[i].offset, at);
        // The size field of a frame record counts its own 16-byte header, which the body limit
        // does not.
        uint32_t body = ref::rd32(&e.file[at]) - 16;
        EXPECT_LE(body, enc::kMaxFrameBodyBytes);
        EXPECT_EQ(ref::applyFrame(e.file, at, o.magic, s), "") << "frame record " << i + 1;
        // The ring frame has no entry in frames: with 6 frames, record 7 (i = 6) must bring back
        // frames[0], which closes the loop.
        const Frame& want = frames[i < frames.size() ? i : 0];
        int bad = 0;
        for (int y = 0; y < o.height && bad < 3; ++y)
            for (int x = 0; x < o.width && bad < 3; ++x)
                if (s.px8(x, y) != want.pixels[size_t(y) * o.width + x]) {
                    ADD_FAILURE() << "frame record " << i + 1 << " pixel (" << x << "," << y << ") is "
                                  << int(s.px8(x, y)) << ", want " << int(want.pixels[size_t(y) * o.width + x]);
                    ++bad;
                }
        for (int k = 0; k < 768; ++k) {
            // The DAC holds 6 bits, so an 8-bit component loses its low two: 255 becomes 63.
            // Palettes that differ only in those two bits look the same here.
            uint8_t dac = o.sixBitPalette ? want.palette[k] : uint8_t(want.palette[k] >> 2);
            if (s.dac[k] != dac) {
                ADD_FAILURE() << "frame record " << i + 1 << " DAC byte " << k;
                break;
            }
        }
    }
    return s;
}

bool has(const enc::FrameInfo& f, uint16_t type) {
    return std::find(f.chunkTypes.begin(), f.chunkTypes.end(), type) != f.chunkTypes.end();
}

TEST(FlicChooser, FliPicksChunksByWhatChanged) {
    enc::FlicOptions o;  // FLI 320x200
    o.speed = 5;
    std::vector<Frame> frames = {scene(320, 200, 10, 10, 200), scene(320, 200, 14, 12, 200),
                                 scene(320, 200, 14, 12, 200), scene(320, 200, 14, 12, 200), Frame(),
                                 scene(320, 200, 300, 190, 201)};
    // Red of entry 40, blue of entry 41 and red of entry 255 change. The first two entries are
    // neighbours and share a packet, the last one needs its own.
    frames[3].palette[3 * 40] ^= 0xFF;
    frames[3].palette[3 * 41 + 2] ^= 0xFF;
    frames[3].palette[3 * 255] ^= 0xFF;
    frames[4].palette = frames[3].palette;
    // All 64,000 pixels of the 320x200 picture become 0, the one case a BLACK chunk can draw
    // alone. The palette is copied from the frame before, so that no palette chunk joins it.
    frames[4].pixels.assign(64000, 0);
    frames[5].palette = frames[3].palette;
    enc::Encoded e = enc::encodeFlic(o, frames);
    checkRoundTrip(e, o, frames);
    // Six frames and the ring frame, so index 6 below is the ring.
    ASSERT_EQ(e.frames.size(), 7u);
    EXPECT_EQ(e.frames[0].chunkTypes[0], enc::kColor256);
    // Either chunk will do for a full picture; which one is smaller depends on the content, and
    // the test leaves that open.
    EXPECT_TRUE(has(e.frames[0], enc::kByteRun) || has(e.frames[0], enc::kFliCopy));
    EXPECT_EQ(e.frames[1].chunkTypes, std::vector<uint16_t>{enc::kDeltaFli});
    EXPECT_EQ(e.frames[2].size, 16u);  // nothing changed
    EXPECT_EQ(e.frames[3].chunkTypes, std::vector<uint16_t>{enc::kColor256});
    EXPECT_EQ(e.frames[4].chunkTypes, std::vector<uint16_t>{enc::kBlack});
    EXPECT_TRUE(has(e.frames[6], enc::kColor256));  // the ring frame puts the first palette back
    // The palette change of frame 4 is two packets: entries 40-41 and 255.
    const uint8_t* pal = &e.file[e.frames[3].offset];
    // The chunk starts 16 bytes into the frame record and its payload 6 bytes later, with the
    // packet count first. Each packet is a skip byte, a count byte and 3 bytes per entry. The
    // second skip counts from the entry after the last one written: 40 + 2 = 42, so 255 - 42 =
    // 213.
    EXPECT_EQ(ref::rd16(pal + 16 + 6), 2);
    EXPECT_EQ(pal[16 + 8], 40);
    EXPECT_EQ(pal[16 + 9], 2);
    EXPECT_EQ(pal[16 + 10 + 6], 255 - 42);
    EXPECT_EQ(pal[16 + 10 + 7], 1);
    EXPECT_EQ(ref::rd16(&e.file[16]), 5);
}

TEST(FlicChooser, FlcUsesDeltaFlcAndSpeedField) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = 100;
    o.height = 60;
    o.sixBitPalette = true;
    // The speed field has another unit in FLC than in FLI: 20 steps are stored as 70 here, while 5
    // steps in a FLI file are stored as 5.
    o.speed = enc::speedFieldForSteps(enc::kMagicFlc, 20);
    // The box goes from the top left corner to the bottom right one, x 91 to 99 and y 53 to 59, so
    // the delta has to reach the last column and the last line.
    std::vector<Frame> frames = {scene(100, 60, 0, 0, 90, true), scene(100, 60, 91, 53, 90, true),
                                 scene(100, 60, 40, 20, 91, true)};
    enc::Encoded e = enc::encodeFlic(o, frames);
    checkRoundTrip(e, o, frames);
    checkRoundTrip(e, o, frames, 128);  // any screen pitch gives the same picture
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.frames[0].chunkTypes, (std::vector<uint16_t>{enc::kColor64, enc::kByteRun}));
    EXPECT_EQ(e.frames[1].chunkTypes, std::vector<uint16_t>{enc::kDeltaFlc});
    EXPECT_EQ(ref::rd32(&e.file[16]), 70u);
    // The FLC header holds the offsets of frames 1 and 2 at bytes 80 and 84. Frame 1 follows the
    // 128-byte header directly.
    EXPECT_EQ(ref::rd32(&e.file[80]), 128u);
    EXPECT_EQ(ref::rd32(&e.file[84]), 128u + e.frames[0].size);
}

TEST(FlicChooser, OddWidthCarriesTheLastPixelInItsOwnWord) {
    // DELTA_FLC packets carry pixel pairs, and 33 pixels make 16 pairs and one left over. The
    // option chooses whether that pixel goes in a word of its own or in a pair that starts one
    // pixel earlier.
    for (bool word : {true, false}) {
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        o.width = 33;
        o.height = 9;
        o.lastPixelWord = word;
        Frame a = scene(33, 9, 2, 1, 7), b = a, c = a;
        b.pixels[32] = 250;                  // only the last pixel of line 0
        b.pixels[3 * 33 + 31] = 249;         // the pixel before the last of line 3
        c.pixels.assign(c.pixels.size(), 5);  // whole lines change
        std::vector<Frame> frames = {a, b, c};
        enc::Encoded e = enc::encodeFlic(o, frames);
        SCOPED_TRACE(word ? "last-pixel word" : "packets only");
        // A pitch wider than the animation: a pair spilling past x = 32 lands
        // outside the picture.
        checkRoundTrip(e, o, frames, 40);
        ASSERT_TRUE(e.ok);
        ASSERT_EQ(e.frames[1].chunkTypes, std::vector<uint16_t>{enc::kDeltaFlc});
        size_t at = e.frames[1].offset + 16 + 6;
        // Line 0 record: 0x80FA then packet count 0 with the word; else packets.
        EXPECT_EQ(ref::rd16(&e.file[at]), 2);  // two line records
        if (word) {
            // The top bit marks the word as a last-pixel word and its low byte is the colour. No
            // packets follow on this line, hence the count of 0.
            EXPECT_EQ(ref::rd16(&e.file[at + 2]), 0x8000 | 250);
            EXPECT_EQ(ref::rd16(&e.file[at + 4]), 0);
        } else {
            // One packet with a skip of 31 covers x = 31 and 32. It writes x = 31 again with its
            // old colour, which does no harm to the picture.
            EXPECT_EQ(ref::rd16(&e.file[at + 2]), 1);
            EXPECT_EQ(e.file[at + 4], 31);  // a pair starting at x = 31 ends at the last pixel
        }
    }
}

struct ForcedCase {
    const char* name;
    uint16_t magic;
    PalettePlan palette;
    PixelPlan pixels;
    std::vector<uint16_t> types;  // chunk types of the forced frame
};

TEST(FlicForced, EachChunkTypeRoundTrips) {
    // The file kind does not limit the chunk kind: DELTA_FLI is forced into FLC and DELTA_FLC into
    // FLI. Black alone would leave an empty picture, so that plan must give two chunks, the second
    // drawing the scene again.
    const ForcedCase cases[] = {
        {"color256", enc::kMagicFli, PalettePlan::Color256, PixelPlan::None, {enc::kColor256}},
        {"color64", enc::kMagicFli, PalettePlan::Color64, PixelPlan::None, {enc::kColor64}},
        {"color256 full", enc::kMagicFlc, PalettePlan::Color256Full, PixelPlan::None, {enc::kColor256}},
        {"color64 full", enc::kMagicFlc, PalettePlan::Color64Full, PixelPlan::None, {enc::kColor64}},
        {"byte run fli", enc::kMagicFli, PalettePlan::None, PixelPlan::ByteRun, {enc::kByteRun}},
        {"byte run flc", enc::kMagicFlc, PalettePlan::None, PixelPlan::ByteRun, {enc::kByteRun}},
        {"delta fli in flc", enc::kMagicFlc, PalettePlan::None, PixelPlan::DeltaFli, {enc::kDeltaFli}},
        {"delta flc in fli", enc::kMagicFli, PalettePlan::None, PixelPlan::DeltaFlc, {enc::kDeltaFlc}},
        {"black then delta", enc::kMagicFli, PalettePlan::None, PixelPlan::Black, {enc::kBlack, enc::kDeltaFli}},
        {"fli copy", enc::kMagicFli, PalettePlan::None, PixelPlan::FliCopy, {enc::kFliCopy}},
        {"flh copy", enc::kMagicFli, PalettePlan::None, PixelPlan::FlhCopy, {enc::kFlhCopy}},
        {"flh copy in flc", enc::kMagicFlc, PalettePlan::None, PixelPlan::FlhCopy, {enc::kFlhCopy}},
    };
    for (const ForcedCase& c : cases) {
        SCOPED_TRACE(c.name);
        enc::FlicOptions o;
        o.magic = c.magic;
        o.width = 160;
        o.height = 100;
        o.windowPitch = 320;  // FLC 160x100 shown in a 320-byte-pitch mode
        std::vector<Frame> frames = {scene(160, 100, 5, 5, 3), scene(160, 100, 50, 40, 4),
                                     scene(160, 100, 51, 41, 4)};
        // A shift of 9 changes red in all 256 entries. Frame 3 copies this palette before the line
        // further down may reset frame 2 to the first one; in the rows without a palette plan the
        // change thus falls on frame 3, which the encoder plans for itself.
        frames[1].palette = ramp(9, false);
        frames[2].palette = frames[1].palette;
        frames[1].plan.palette = c.palette;
        frames[1].plan.pixels = c.pixels;
        // A plan of None writes no chunk for that part, so the frame must equal the one before it
        // there, or the decoded result could not match.
        if (c.pixels == PixelPlan::None) frames[1].pixels = frames[0].pixels;
        if (c.palette == PalettePlan::None) frames[1].palette = frames[0].palette;
        enc::Encoded e = enc::encodeFlic(o, frames);
        // The pitch has to be given: for FLC the default would be the width, 160, and not the 320
        // that windowPitch asks for.
        checkRoundTrip(e, o, frames, 320);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.frames[1].chunkTypes, c.types);
    }
}

// FLI_COPY in each layout: the payload's size says which, and the pictures
// come back.  A window cut short leaves the rest to the delta that follows.
TEST(FlicForced, CopyLayoutsRoundTrip) {
    using Layout = enc::FlicOptions::CopyLayout;
    const struct {
        const char* name;
        uint16_t magic, width, height;
        Layout layout;
        uint32_t bytes;
        // Chunk data without its 6-byte header. Rows of 63x40 are 2,520 bytes; padded to an even
        // 64 they are 2,560. The window of 63,998 stops two pixels short of 320x200.
        size_t payload;
    } cases[] = {
        {"fli 160x100 in rows", enc::kMagicFli, 160, 100, Layout::Rows, 0, 16000},
        {"flc 63x40 in rows", enc::kMagicFlc, 63, 40, Layout::Rows, 0, 2520},
        {"flc 63x40 padded", enc::kMagicFlc, 63, 40, Layout::PaddedRows, 0, 2560},
        {"fli 320x200, 63,998 bytes", enc::kMagicFli, 320, 200, Layout::Window, 63998, 63998},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enc::FlicOptions o;
        o.magic = c.magic;
        o.width = c.width;
        o.height = c.height;
        o.copyLayout = c.layout;
        o.copyBytes = c.bytes;
        // The ring frame has no Frame to carry a plan, so its plan sits in the options. Without it
        // the encoder would choose the chunk, and the count of one copy per record below would not
        // be sure to hold for the ring.
        o.ringPlan.pixels = PixelPlan::FliCopy;
        std::vector<Frame> frames = {noise(c.width, c.height, 1), noise(c.width, c.height, 2)};
        for (Frame& f : frames) f.plan.pixels = PixelPlan::FliCopy;
        enc::Encoded e = enc::encodeFlic(o, frames);
        checkRoundTrip(e, o, frames);
        ASSERT_TRUE(e.ok);
        // Steps through the chunks by their size fields, which include the 6 header bytes. Exactly
        // one chunk per record may be a copy, even where a delta follows for the two pixels the
        // short window leaves out.
        for (const enc::FrameInfo& f : e.frames) {
            size_t at = f.offset + 16, copies = 0;
            for (uint16_t type : f.chunkTypes) {
                if (type == enc::kFliCopy) {
                    EXPECT_EQ(ref::rd32(&e.file[at]), c.payload + 6);
                    ++copies;
                }
                at += ref::rd32(&e.file[at]);
            }
            EXPECT_EQ(copies, 1u);
        }
    }
}

// The game families' shapes, byte for byte: the 12-byte header with frame
// 1 at offset 12 and 6-bit COLOR_256 chunks; audio records before every
// frame record, whose size counts the sound bytes alone; F5FAh frames.
TEST(FlicShapes, GameFamiliesHaveTheirBytes) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = 64;
    o.height = 40;
    o.ringFrame = false;
    o.sixBitPalette = true;
    std::vector<Frame> frames = {scene(64, 40, 5, 5, 3, true), scene(64, 40, 9, 5, 4, true)};
    frames[1].palette = ramp(7, true);
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    enc::FileShape carpet;
    carpet.shortHeader = true;
    std::string error;
    // The file is rewritten in place and the frame offsets in e move with it, while chunkTypes
    // keeps the types from the encoding. That is why the two disagree below.
    ASSERT_TRUE(enc::reshapeFile(e, carpet, error)) << error;
    const Bytes& f = e.file;
    EXPECT_EQ(ref::rd32(&f[0]), f.size());
    EXPECT_EQ(ref::rd16(&f[4]), 0xAF12);
    EXPECT_EQ(ref::rd16(&f[6]), 2);
    EXPECT_EQ(ref::rd16(&f[8]), 64);
    EXPECT_EQ(ref::rd16(&f[10]), 40);
    // Frame 1 begins at 12 with its 4-byte size, so its magic is at 16.
    EXPECT_EQ(ref::rd16(&f[16]), 0xF1FA);  // frame 1 at offset 12
    EXPECT_EQ(e.frames[0].offset, 12u);
    EXPECT_EQ(e.frames[1].offset, 12 + ref::rd32(&f[12]));
    EXPECT_EQ(e.frames[1].offset + ref::rd32(&f[e.frames[1].offset]), f.size());
    for (const enc::FrameInfo& info : e.frames) {
        EXPECT_EQ(info.chunkTypes.front(), enc::kColor64);  // as encoded; the file says COLOR_256
        EXPECT_EQ(ref::rd16(&f[info.offset + 16 + 4]), enc::kColor256);
        const uint32_t size = ref::rd32(&f[info.offset + 16]);
        // The first 10 bytes are the chunk header (6), the packet count (2) and the skip and count
        // of the first packet. The rest is pure colour data only because there is a single packet:
        // a shift of 7 changes all 256 entries in frame 2.
        EXPECT_TRUE(std::all_of(f.begin() + info.offset + 16 + 10, f.begin() + info.offset + 16 + size,
                                [](uint8_t v) { return v < 64; }));
    }

    // Encoded again, since the first reshape has already changed e.
    e = enc::encodeFlic(o, frames);
    enc::FileShape sound;
    sound.sound.rate = 22050;
    sound.sound.perFrame = 2205;
    // 4,410 samples for two frames of 2,205. Their values wrap at 256, so a sample tells where in
    // the stream it came from.
    for (int i = 0; i < 2 * 2205; ++i) sound.sound.samples.push_back(uint8_t(i * 7));
    sound.frameMagic = 0xF5FA;
    ASSERT_TRUE(enc::reshapeFile(e, sound, error)) << error;
    size_t at = 128;
    for (uint32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LE(at + 16 + 2205, e.file.size());
        // The size leaves out the 16 header bytes, unlike that of a frame record, so the walk adds
        // 16 + 2205 to pass the sound but only the size itself to pass a frame.
        EXPECT_EQ(ref::rd32(&e.file[at]), 2205u);
        const uint16_t words[6] = {0xAAAA, 0, 22050, 1, 10, 0};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(ref::rd16(&e.file[at + 4 + 2 * k]), words[k]);
        // Sample 100 is 700 mod 256 = 188 in the first record. In the second it is sample 2305,
        // 16135 mod 256 = 7, which shows that the sound goes on and does not start over.
        EXPECT_EQ(e.file[at + 16 + 100], uint8_t((n * 2205 + 100) * 7));
        at += 16 + 2205;
        // The recorded offset is that of the frame record, behind its sound: 128 + 2221 = 2349 for
        // frame 1.
        EXPECT_EQ(e.frames[n].offset, at);
        EXPECT_EQ(ref::rd16(&e.file[at + 4]), 0xF5FA);
        at += ref::rd32(&e.file[at]);
    }
    EXPECT_EQ(at, e.file.size());
}

TEST(FlicForced, EmptyDeltasAndRawChunks) {
    enc::FlicOptions o;
    o.ringFrame = false;
    // All three pictures are equal, so whatever frames 2 and 3 hold comes from the forced plans;
    // an automatic plan would give an empty frame of 16 bytes.
    std::vector<Frame> frames = {scene(320, 200, 1, 1, 9), scene(320, 200, 1, 1, 9), scene(320, 200, 1, 1, 9)};
    frames[1].plan.pixels = PixelPlan::DeltaFli;
    frames[1].plan.palette = PalettePlan::Color256;
    frames[2].plan.pixels = PixelPlan::DeltaFlc;
    // Type 0x1234 is no known chunk, and its payload of 3 bytes makes an odd size. The decoder has
    // to step over it by its size and still find the DELTA_FLC behind it.
    frames[2].plan.before.push_back({0x1234, {1, 2, 3}});
    frames[2].plan.after.push_back({0x0003, {}});
    enc::Encoded e = enc::encodeFlic(o, frames);
    checkRoundTrip(e, o, frames);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.frames.size(), 3u);
    // Nothing changed: DELTA_FLI with skip 0, 0 lines; COLOR_256 with no packets.
    size_t f2 = e.frames[1].offset;
    const Bytes want2 = {8, 0, 0, 0, 4, 0, 0, 0, 10, 0, 0, 0, 12, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(e.file.begin() + f2 + 16, e.file.begin() + f2 + e.frames[1].size), want2);
    size_t f3 = e.frames[2].offset;
    // Sizes are 6 + 3 = 9 without padding, 6 + 2 = 8 for a delta of no lines, and 6 for a chunk
    // with no data. The comparison may run to the end of the file because there is no ring frame.
    const Bytes want3 = {9, 0, 0, 0, 0x34, 0x12, 1, 2, 3, 8, 0, 0, 0, 7, 0, 0, 0, 6, 0, 0, 0, 3, 0};
    EXPECT_EQ(Bytes(e.file.begin() + f3 + 16, e.file.end()), want3);
}

TEST(FlicLimits, BigFramesAreSplitOrRefused) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = 640;
    o.height = 480;
    // A first picture whose BYTE_RUN does not fit (98 lines of noise, then
    // black lines of 13 bytes each): painted over black with DELTA_FLC,
    // which passes the black lines for nothing.
    Frame sparse = noise(640, 480, 3);
    // The 98 noisy lines are 62,720 bytes before any packet bytes, and the 382 black lines add 382
    // * 13 = 4,966 as BYTE_RUN. That is 67,686, more than 64 KB.
    std::fill(sparse.pixels.begin() + 98 * 640, sparse.pixels.end(), 0);
    Frame second = sparse;
    for (int x = 0; x < 640; ++x) second.pixels[100 * 640 + x] = uint8_t(x);
    std::vector<Frame> frames = {sparse, second};
    enc::Encoded e = enc::encodeFlic(o, frames);
    checkRoundTrip(e, o, frames, 1024);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.frames[0].chunkTypes[1], enc::kDeltaFlc);

    // With a small chunk limit one frame holds several DELTA_FLC bands.
    o.maxChunkBytes = 4000;
    e = enc::encodeFlic(o, frames);
    checkRoundTrip(e, o, frames, 640);
    ASSERT_TRUE(e.ok);
    EXPECT_GT(e.frames[0].chunkTypes.size(), 5u);
    // Chunks start after the 128-byte file header and the 16-byte header of frame 1. The limit
    // counts whole chunks, header included, and the palette chunk is held to it as well.
    size_t at = 128 + 16;
    for (size_t i = 0; i < e.frames[0].chunkTypes.size(); ++i) {
        EXPECT_LE(ref::rd32(&e.file[at]), 4000u);
        at += ref::rd32(&e.file[at]);
    }

    // Noise does not fit in one frame body at all.
    o.maxChunkBytes = enc::kMaxChunkBytes;
    // 307,200 random bytes leave no runs to pack and no black lines to skip. The large chunk limit
    // is put back first, so that the refusal is due to the frame body and not to the 4,000 bytes
    // above.
    e = enc::encodeFlic(o, {noise(640, 480, 1)});
    EXPECT_FALSE(e.ok);
    EXPECT_NE(e.error.find("frame 1"), std::string::npos) << e.error;
}

TEST(FlicLimits, BadInputIsRefused) {
    struct {
        uint16_t magic, w, h;
        size_t pixels;
    } cases[] = {
        {enc::kMagicFli, 321, 200, 321 * 200},  // FLI is at most 320x200
        {enc::kMagicFlc, 0, 10, 0},
        {0x1234, 10, 10, 100},
        {enc::kMagicFlc, 10, 10, 99},            // frame of the wrong size
    };
    // Each row is wrong in one respect: in the first three the pixel count agrees with width times
    // height, so the size check alone could not refuse them. A refusal must come with a message
    // and leave no partial file.
    for (const auto& c : cases) {
        enc::FlicOptions o;
        o.magic = c.magic;
        o.width = c.w;
        o.height = c.h;
        Frame f;
        f.pixels.assign(c.pixels, 1);
        enc::Encoded e = enc::encodeFlic(o, {f});
        EXPECT_FALSE(e.ok);
        EXPECT_FALSE(e.error.empty());
        EXPECT_TRUE(e.file.empty());
    }
}


TEST(FlicRecords, BuildersWriteWhatTheyAreGiven) {
    // The size is written as given, 65536 + 8 = 0x00010008, although the chunk is 8 bytes long.
    // Tests can build damaged files this way.
    Bytes c = enc::chunkWithSize(99, {1, 2}, 65536 + 8);
    EXPECT_EQ(c, (Bytes{8, 0, 1, 0, 99, 0, 1, 2}));
    enc::FrameFields ff;
    ff.magic = 0xF1FB;
    ff.chunkField = 5;
    ff.sizeField = 3;
    // One chunk of 8 bytes makes a record of 24, yet the header says 3 bytes and 5 chunks, as the
    // fields ask.
    Bytes f = enc::frameRecord({c}, ff);
    EXPECT_EQ(f.size(), 24u);
    EXPECT_EQ(ref::rd32(&f[0]), 3u);
    EXPECT_EQ(ref::rd16(&f[4]), 0xF1FB);
    EXPECT_EQ(ref::rd16(&f[6]), 5);
    EXPECT_EQ(enc::frameRecord({}), (Bytes{16, 0, 0, 0, 0xFA, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(enc::flhRecordWithLength(25, 7, {9}, 100), (Bytes{100, 0, 0, 0, 25, 0, 7, 0, 9}));
    // The length covers the count word and the data, 2 + 2 = 4, but not the length and type fields
    // in front. The variant above stores the 100 it is given.
    EXPECT_EQ(enc::flhRecord(4, 1, {9, 9}), (Bytes{4, 0, 0, 0, 4, 0, 1, 0, 9, 9}));
    enc::HeaderFields h;
    h.magic = enc::kMagicFlc;
    h.speed = 0x12345678;
    Bytes hb = enc::headerBytes(h);
    ASSERT_EQ(hb.size(), 128u);
    EXPECT_EQ(ref::rd32(&hb[16]), 0x12345678u);
    h.magic = enc::kMagicFli;
    hb = enc::headerBytes(h);
    // FLI has only a 16-bit speed at offset 16. The upper half of the value is dropped and the two
    // bytes after it stay zero.
    EXPECT_EQ(ref::rd32(&hb[16]), 0x5678u);
    EXPECT_EQ(enc::speedFieldForSteps(enc::kMagicFli, 5), 5u);
    EXPECT_EQ(enc::stepsForMilliseconds(70), 5);    // 5 steps are 69.7 ms
    EXPECT_EQ(enc::stepsForMilliseconds(1000), 72);  // 71.7 steps a second
}

TEST(FlicPalette, PacketsCoverChangedRanges) {
    enc::Palette a{}, b{};
    for (int i = 0; i < 768; ++i) a[i] = b[i] = uint8_t(i);
    // The old values are 48, 52 and 68, so all three writes are real changes. They touch entries
    // 16, 17 and 22.
    b[3 * 16] = 0;
    b[3 * 17 + 1] = 0;
    b[3 * 22 + 2] = 0;
    Bytes p = enc::palettePayload(&a, b);
    // Packet count (2), then skip, count and two entries (8), then skip, count and one entry (5):
    // 15 bytes. The second packet starts at byte 10 and skips 22 - 18 = 4 entries.
    EXPECT_EQ(p.size(), 2u + 2 + 6 + 2 + 3);
    EXPECT_EQ((Bytes{p[0], p[1], p[2], p[3]}), (Bytes{2, 0, 16, 2}));
    EXPECT_EQ((Bytes{p[10], p[11]}), (Bytes{4, 1}));
    // A null old palette means there is nothing to compare with, so all 256 entries are sent.
    // Equal palettes, in contrast, give a packet count of 0 and no more.
    Bytes all = enc::palettePayload(nullptr, b);
    EXPECT_EQ(all.size(), 2u + 2 + 768);
    EXPECT_EQ((Bytes{all[0], all[1], all[2], all[3]}), (Bytes{1, 0, 0, 0}));  // count 0 is 256 entries
    EXPECT_EQ(enc::palettePayload(&a, a), (Bytes{0, 0}));
}

}  // namespace

namespace {

// Random pictures with runs, long unchanged stretches and isolated changes,
// at odd and even widths: every packet limit (skips past 255, runs of 128,
// literals of 127/128, 255 packets a line) gets exercised.
TEST(FlicChooser, RandomEditsRoundTrip) {
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        enc::FlicOptions o;
        // Every fourth round is FLI at its full 320x200; the FLC rounds draw their own size, down
        // to a single pixel.
        bool fli = round % 4 == 0;
        o.magic = fli ? enc::kMagicFli : enc::kMagicFlc;
        o.width = uint16_t(fli ? 320 : 1 + rng() % 700);
        o.height = uint16_t(fli ? 200 : 1 + rng() % 40);
        o.lastPixelWord = round % 3 != 1;
        const int w = o.width, h = o.height;
        std::vector<Frame> frames;
        Frame f;
        f.palette = ramp(round, false);
        f.pixels.assign(size_t(w) * h, 0);
        // Runs of three between single pixels: more than 255 BYTE_RUN packets
        // on a line wider than 510.
        for (int x = 0; x < w; ++x) f.pixels[size_t(h / 2) * w + x] = x % 4 == 3 ? uint8_t(x) : 7;
        // f is not reset between frames, so each picture is an edit of the last and the deltas
        // stay partial.
        for (int i = 0; i < 6; ++i) {
            int kind = rng() % 4;
            int edits = 1 + rng() % 60;
            for (int k = 0; k < edits; ++k) {
                // Kind 0 gives strokes of up to 300 pixels in one colour, the others at most 4
                // pixels; kind 1 takes a new colour for each pixel. Strokes are cut at the right
                // edge and do not wrap to the next line.
                int x = rng() % w, y = rng() % h, len = 1 + rng() % (kind == 0 ? 300 : 4);
                uint8_t v = uint8_t(rng());
                for (int j = 0; j < len && x + j < w; ++j)
                    f.pixels[size_t(y) * w + x + j] = kind == 1 ? uint8_t(rng()) : v;
            }
            if (kind == 2) {  // alternating pixels: many short packets in a line
                int y = rng() % h;
                for (int x = 0; x < w; x += 2) f.pixels[size_t(y) * w + x] ^= 0x55;
            }
            // The top bit is flipped because it survives the cut to 6 bits, where it is worth 32;
            // a change in the low two bits would not show in the DAC check.
            if (kind == 3) f.palette[rng() % 768] ^= 0x80;
            frames.push_back(f);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h);
        enc::Encoded e = enc::encodeFlic(o, frames);
        // For FLC the pitch is 3 bytes more than the width, often odd, so a decoder or encoder
        // that mixed up the two would shift the lines.
        checkRoundTrip(e, o, frames, fli ? 320 : uint32_t(w + 3));
    }
}

}  // namespace

namespace {

// The demo content, encoded as the demo files are: every frame within the
// limits, and the loop closes.
TEST(FlicDemo, GeneratorsEncodeAndRoundTrip) {
    enc::FlicOptions fli;
    std::vector<Frame> plasma = enc::demo::plasma(320, 200, 48);
    enc::Encoded e = enc::encodeFlic(fli, plasma);
    checkRoundTrip(e, fli, plasma);
    ASSERT_TRUE(e.ok);
    // Frame 2 needs both chunks, as colours and pixels change together, and the palette comes
    // before the pixels.
    EXPECT_EQ(e.frames[1].chunkTypes, (std::vector<uint16_t>{enc::kColor256, enc::kDeltaFli}));

    enc::FlicOptions flc;
    flc.magic = enc::kMagicFlc;
    flc.width = 640;
    flc.height = 480;
    std::vector<Frame> sunset = enc::demo::sunset(640, 480, 64);
    e = enc::encodeFlic(flc, sunset);
    // Decoded at pitch 1024 although lines are 640 wide: the chunks must not depend on the screen
    // they are shown on.
    checkRoundTrip(e, flc, sunset, 1024);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.frames[0].chunkTypes, (std::vector<uint16_t>{enc::kColor256, enc::kByteRun}));
}

}  // namespace
