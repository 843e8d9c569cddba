// Damaged animation files, each played by the real program and by the
// player in this process: the message and exit code it gives, the play
// ends, the text mode comes back, and every file, extended-memory block and
// buffer is given back with the DOS memory chain intact.  In the sanitizer
// build the in-process runs also show any read or write outside a buffer.
#include "malformed/malformed_support.h"

#include "host/launcher/info.h"

namespace malformed {
namespace {

constexpr const char* kCantOpen = "Can't open animation, or unrecognized type.";
constexpr const char* kDamaged = "File internally damaged";
constexpr const char* kShort = "File too short";
constexpr const char* kNoMemory = "Out of memory";

struct Outcome {
    int code;
    const char* message;  // nullptr: nothing printed
};

struct Case {
    const char* name;
    Bytes (*make)();
    Outcome once;          // with /N=1
    Outcome loop;          // played until a key (code -1: not tried)
    uint32_t keyAfter;     // frames shown before the key of the looping play
    const char* card = "vesa";
    int vramKB = -1;
    const char* extraArg = nullptr;
};

constexpr Outcome kFine{0, nullptr};
constexpr Outcome kNotTried{-1, nullptr};

// --- FLI and FLC files ---------------------------------------------------

Bytes picture() { return frame({byteRun(320, 200)}); }
Bytes blackFrame() { return frame({enc::chunk(enc::kBlack, {})}); }
Bytes withMagic(Bytes f, uint16_t magic) {
    f[4] = uint8_t(magic);
    f[5] = uint8_t(magic >> 8);
    return f;
}
Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}
// An FLI file of two frames and its ring frame.
Bytes fli(const Bytes& frame1, const Bytes& frame2, const Bytes& ring) {
    return file(header(enc::kMagicFli, 2), {frame1, frame2, ring});
}
Bytes fliOne(const Bytes& f) { return file(header(enc::kMagicFli, 1), {f, blackFrame()}); }

Bytes headerCut() { return cut(header(enc::kMagicFli, 1), 100); }
Bytes headerOnly() { return header(enc::kMagicFli, 1); }
Bytes frameHeaderCut() { return cut(file(header(enc::kMagicFli, 1), {picture()}), 128 + 10); }
Bytes frameBodyCut() { return cut(file(header(enc::kMagicFli, 1), {picture()}), 128 + 16 + 100); }
Bytes badMagic1() { return fli(withMagic(picture(), 0xF1FD), blackFrame(), picture()); }
Bytes badMagic2() { return fli(picture(), withMagic(blackFrame(), 0x0000), picture()); }
Bytes badMagicRing() { return fli(picture(), blackFrame(), withMagic(picture(), 0xFAF1)); }
Bytes noRing() { return file(header(enc::kMagicFli, 2), {picture(), blackFrame()}); }

Bytes chunkSize0() {
    // The same chunk is met three times; the picture after it never.
    return fliOne(frame({enc::chunkWithSize(enc::kBlack, {}, 0), byteRun(320, 200)}, -1, 3));
}
Bytes chunkSize3() { return fliOne(frame({enc::chunkWithSize(enc::kColor256, {1, 0, 0, 63, 0, 0}, 3)})); }
Bytes chunkPastBody() {
    Bytes run = byteRun(320, 200);
    Bytes payload(run.begin() + 6, run.end());
    return fliOne(frame({enc::chunkWithSize(enc::kByteRun, payload, uint32_t(run.size() + 5000))}));
}
Bytes chunkSizeAbove64K() {
    // Larger than its frame: the payload ends with the body, and the BLACK
    // chunk after it is never met.
    Bytes palette = {1, 0, 0, 0};
    palette.resize(94, 7);
    return fliOne(frame({enc::chunkWithSize(enc::kColor256, palette, 65536 + 100), enc::chunk(enc::kBlack, {})}));
}
Bytes chunksNegative() { return fliOne(frame({byteRun(320, 200)}, -1, 0xFFFF)); }
Bytes chunksTooMany() { return fliOne(frame({byteRun(320, 200), enc::chunk(enc::kBlack, {})}, -1, 30000)); }
Bytes frameSize8() { return fliOne(frame({byteRun(320, 200)}, 8)); }
Bytes frameSize15() { return fliOne(frame({}, 15)); }
Bytes bodyOf(uint32_t bytes) {
    // Chunks of an unknown type that fill the body exactly.
    std::vector<Bytes> chunks;
    for (uint32_t left = bytes; left > 0;) {
        uint32_t n = left > 40000 ? 30000 : left;
        chunks.push_back(enc::chunk(99, Bytes(n - 6, 0x55)));
        left -= n;
    }
    return file(header(enc::kMagicFlc, 1), {frame(chunks), blackFrame()});
}
Bytes body65533() { return bodyOf(65533); }
// BYTE_RUN of a noisy picture: mostly literals, far more than 64 KB.
Bytes byteRunOf(int w, int h, uint32_t seed) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (uint8_t& p : px) p = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return enc::chunk(enc::kByteRun, enc::byteRunPayload(px.data(), w, h));
}
Bytes withSize(Bytes f, uint32_t size) {
    for (int i = 0; i < 4; ++i) f[i] = uint8_t(size >> (8 * i));
    return f;
}
Bytes bigFrameFile(Bytes frame1) { return file(header(enc::kMagicFlc, 1, 640, 480), {frame1, blackFrame()}); }
// Frame bodies served in pieces: one chunk far larger than 64 KB.
Bytes bigFrame() { return frame({byteRunOf(640, 480, 7)}); }
// A prefix record before frame 1 whose size reaches far past the end of
// the file (the disk's seek to there fails, the copy's stops at its end).
Bytes prefixPastTheEnd() {
    Bytes prefix = withSize(frame({}, -1, -1, 0xF100), 0xF894CC50u);
    return file(header(enc::kMagicFli, 1), {prefix, picture(), blackFrame()});
}
Bytes frameSizeHuge() { return fliOne(withSize(frame({byteRun(320, 200)}), 0xFFFFFFF0u)); }
Bytes streamedChunkPastFrame() {
    Bytes run = byteRunOf(640, 480, 7);
    Bytes payload(run.begin() + 6, run.end());
    return bigFrameFile(frame({enc::chunkWithSize(enc::kByteRun, payload, uint32_t(run.size() + 70000))}));
}
Bytes cutInStreamedFrame() { return cut(bigFrameFile(bigFrame()), 128 + 16 + 200000); }
Bytes streamedChunkSize0() {
    // Met again for each count, each time over the rest of the body.
    Bytes run = byteRunOf(640, 480, 7);
    Bytes payload(run.begin() + 6, run.end());
    return bigFrameFile(frame({enc::chunkWithSize(enc::kByteRun, payload, 0)}, -1, 3));
}
Bytes body65534() { return bodyOf(65534); }
Bytes body70000() { return bodyOf(70000); }
Bytes deltaFlcTopBits10() {
    // Line count 2; the first line opens with a word 80xxh, which reads as
    // a skip of thousands of lines, then draws.
    Bytes p = {2, 0, 0x05, 0x80, 1, 0, 0, 2, 9, 9, 9, 9, 1, 0, 0, 1, 8, 8};
    return file(header(enc::kMagicFlc, 1), {frame({enc::chunk(enc::kDeltaFlc, p)}), blackFrame()});
}
Bytes deltaFlcLinesNegative() {
    Bytes p = {0x00, 0x90, 1, 0, 0, 2, 9, 9, 9, 9};
    return file(header(enc::kMagicFlc, 1), {frame({enc::chunk(enc::kDeltaFlc, p)}), blackFrame()});
}
Bytes widerThanLine() {
    // 1000 pixels a line on a 320-byte screen line (the mode is chosen by height).
    return file(header(enc::kMagicFlc, 1, 1000, 200), {frame({byteRun(1000, 200)}), blackFrame()});
}
Bytes tallerThanMemory() {
    // 320 x 1000 in the 320 x 200 mode: lines far beyond 256 KB of video memory.
    return file(header(enc::kMagicFlc, 1, 320, 1000), {frame({byteRun(320, 1000)}), blackFrame()});
}
Bytes paletteEndsEarly() {
    // One packet of all 256 entries, but only two entries' bytes.
    return fliOne(frame({enc::chunk(enc::kColor256, {1, 0, 0, 0, 1, 2, 3, 4, 5, 6}),
                         enc::chunk(enc::kColor64, {1, 0, 0, 0, 1, 2})}));
}
Bytes framesZero() { return file(header(enc::kMagicFli, 0), {picture(), blackFrame()}); }
// Files as other programs write them, gone wrong.  A last record whose
// missing bytes are not only its pad: the end of the file cuts its chunk.
Bytes shortRecordCutsAChunk() {
    Bytes f = file(header(enc::kMagicFli, 1), {picture()});
    return cut(f, f.size() - 1);  // the record's size still counts the byte
}
// A record of another kind before frame 2.
Bytes nonFrameBeforeFrame2(uint16_t type, uint32_t sizeField, size_t dataBytes = 9) {
    Bytes record;
    enc::put32(record, sizeField);
    enc::put16(record, type);
    record.resize(6 + dataBytes, 0x5A);
    return file(header(enc::kMagicFli, 2), {picture(), record, blackFrame(), picture()});
}
// Audio records (AAAAh) before the frames; the last one's size, when
// given, as written (past the end of the file).
Bytes withSound(int64_t lastSize = -1) {
    enc::FileShape::Sound sound;
    sound.rate = 11025;
    sound.perFrame = 201;
    Bytes last = enc::audioRecord(sound, 2);
    if (lastSize >= 0) {
        last.resize(16);
        last[0] = uint8_t(lastSize), last[1] = uint8_t(lastSize >> 8), last[2] = uint8_t(lastSize >> 16);
    }
    return file(header(enc::kMagicFli, 2),
                {enc::audioRecord(sound, 0), picture(), enc::audioRecord(sound, 1), blackFrame(), last, picture()});
}
Bytes frames40000() { return file(header(enc::kMagicFli, 40000), {picture(), blackFrame()}); }

// --- FLH files -----------------------------------------------------------

Bytes flhFile(const std::vector<Bytes>& records) {
    return file(header(enc::kMagicFlh, 1, 640, 480), {frame(records), frame({})});
}
// FLH_BYTE_RUN lines of 640 pixels in six fill packets.
Bytes flhLines(uint8_t bank, int lines) {
    Bytes p = {bank};
    for (int y = 0; y < lines; ++y) {
        enc::put16(p, 6);
        for (int k = 0; k < 6; ++k) {
            enc::put8(p, k < 5 ? 127 : 5);
            enc::put16(p, uint16_t(0x1234 + y));
        }
    }
    return p;
}
Bytes flhRecordTooLong() {
    Bytes data(65501 - 2, 0);
    return flhFile({enc::flhRecord(enc::kFlhByteRun, 0, data)});
}
Bytes flhRecordCut() {
    Bytes f = flhFile({enc::flhRecord(enc::kFlhByteRun, 10, flhLines(0, 10))});
    return cut(f, 128 + 16 + 6 + 40);
}
Bytes flhCrossingBank() { return flhFile({enc::flhRecord(enc::kFlhByteRun, 300, flhLines(0, 300))}); }
Bytes flhBankBeyondMemory() { return flhFile({enc::flhRecord(enc::kFlhByteRun, 60, flhLines(0xFF, 60))}); }
Bytes flhDeltaBeyondBank() {
    // Skips that wrap the bank, then a run of pixels.
    Bytes p = {3, 0x00, 0x80, 0x01, 0x80, 2, 0, 0xFF, 0x7F, 0x34, 0x12, 0, 0x81, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // (records: a whole-bank skip, a skip of 32767 pixels, then one record of
    // two packets, the second copying 127 words from a payload that ends.)
    return flhFile({enc::flhRecord(enc::kFlhDelta, 3, p)});
}

const Case kCases[] = {
    {"HeaderCut", headerCut, {1, kCantOpen}, kNotTried, 0},
    {"HeaderOnly", headerOnly, {1, kShort}, kNotTried, 0},
    {"FrameHeaderCut", frameHeaderCut, {1, kShort}, kNotTried, 0},
    {"FrameBodyCut", frameBodyCut, {1, kShort}, kNotTried, 0},
    {"BadMagicFrame1", badMagic1, {1, kDamaged}, {1, kDamaged}, 50},
    {"BadMagicFrame2", badMagic2, {1, kDamaged}, {1, kDamaged}, 50},
    {"BadMagicRingFrame", badMagicRing, kFine, {1, kDamaged}, 50},
    {"NoRingFrame", noRing, kFine, kFine, 50},
    {"ChunkSize0", chunkSize0, kFine, kFine, 4},
    {"ChunkSize3", chunkSize3, kFine, kFine, 4},
    {"ChunkSizePastBody", chunkPastBody, kFine, kFine, 4},
    {"ChunkSize65536Plus100", chunkSizeAbove64K, kFine, kFine, 4},
    {"ChunksFieldNegative", chunksNegative, kFine, kNotTried, 0},
    {"ChunksFieldFarTooLarge", chunksTooMany, kFine, kFine, 4},
    {"FrameSize8", frameSize8, {1, kDamaged}, kNotTried, 0},
    {"FrameSize15", frameSize15, {1, kDamaged}, kNotTried, 0},
    {"Body65533", body65533, kFine, kFine, 4},
    {"Body65534", body65534, kFine, kFine, 4},
    {"Body70000", body70000, kFine, kFine, 4},
    {"BigFrame", [] { return bigFrameFile(bigFrame()); }, kFine, kFine, 4},
    // A record that ends early whose one chunk is whole: shown.
    {"FrameSizeNearly4GB", frameSizeHuge, kFine, kFine, 4},
    {"PrefixRecordPastTheFileEnd", prefixPastTheEnd, {1, kShort}, {1, kShort}, 4},
    {"PrefixRecordOnly", [] { return file(header(enc::kMagicFlc, 1), {frame({}, -1, -1, 0xF100)}); },
     {1, kShort}, kNotTried, 0},
    {"StreamedChunkPastItsFrame", streamedChunkPastFrame, kFine, kFine, 4},
    {"StreamedChunkSize0", streamedChunkSize0, kFine, kFine, 4},
    {"CutInsideAStreamedFrame", cutInStreamedFrame, {1, kShort}, kNotTried, 0},
    {"DeltaFlcTopBits10", deltaFlcTopBits10, kFine, kFine, 4},
    {"DeltaFlcLineCountNegative", deltaFlcLinesNegative, kFine, kNotTried, 0},
    {"FlcWiderThanScreenLine", widerThanLine, kFine, kFine, 4},
    {"FlcTallerThanVideoMemory", tallerThanMemory, kFine, kFine, 4, "vesa", 256, "/MODE=0"},
    {"FlcTallerOnParadise", tallerThanMemory, kFine, kNotTried, 0, "paradise", 256, "/MODE=0"},
    {"PaletteEndsEarly", paletteEndsEarly, kFine, kFine, 4},
    {"FrameCount0", framesZero, kFine, kFine, 1},
    {"FrameCount0HeaderOnly", [] { return header(enc::kMagicFli, 0); }, {1, kShort}, {1, kShort}, 50},
    {"FrameCount0OnlyRecordsOfOtherKinds",
     [] { return file(header(enc::kMagicFlc, 0), {enc::nonFrameRecord(0xF1E0), enc::nonFrameRecord(0xF100)}); },
     {1, kShort}, {1, kShort}, 50},
    {"ShortLastRecordCutsAChunk", shortRecordCutsAChunk, {1, kShort}, {1, kShort}, 50},
    {"NonFrameRecordSize6", [] { return nonFrameBeforeFrame2(0xF1FB, 6, 0); }, kFine, kFine, 8},
    {"AudioRecordsBeforeTheFrames", [] { return withSound(); }, kFine, kFine, 8},
    {"AudioRecordPastTheFileEnd", [] { return withSound(100000); }, kFine, {1, kShort}, 50},
    {"NonFrameRecordSize3", [] { return nonFrameBeforeFrame2(0xF1E0, 3); }, {1, kDamaged}, {1, kDamaged}, 50},
    {"NonFrameRecordPastTheFileEnd", [] { return nonFrameBeforeFrame2(0xF1FC, 100000); }, {1, kShort},
     {1, kShort}, 50},
    {"NonFrameRecordInAnFlh",
     [] {
         return file(header(enc::kMagicFlh, 1, 640, 480), {enc::nonFrameRecord(0xF1E0), frame({}), frame({})});
     },
     {1, kDamaged}, kNotTried, 0},
    {"FrameCount40000", frames40000, kFine, {1, kShort}, 50},
    {"FlhRecordLongerThan65500", flhRecordTooLong, {1, kShort}, kNotTried, 0},
    {"FlhRecordCut", flhRecordCut, {1, kShort}, kNotTried, 0},
    {"FlhByteRunCrossingBank", flhCrossingBank, kFine, kFine, 4},
    {"FlhBankBeyondVideoMemory", flhBankBeyondMemory, kFine, kNotTried, 0, "vesa", 1024},
    {"FlhDeltaWrappingBank", flhDeltaBeyondBank, kFine, kFine, 4, "tseng4000"},
};

std::vector<std::string> argsFor(const Case& c, bool looping) {
    std::vector<std::string> a{"ANIM.X"};
    if (!looping) a.push_back("/N=1");
    if (c.extraArg) a.push_back(c.extraArg);
    return a;
}

void expectOutcome(const std::string& what, int code, const std::string& out, const Outcome& want) {
    EXPECT_EQ(code, want.code) << what << "\n" << out;
    if (want.message) {
        EXPECT_NE(out.find(want.message), std::string::npos) << what << ": no \"" << want.message << "\" in\n" << out;
    } else {
        EXPECT_EQ(out, "") << what;
    }
}

class MalformedFile : public ::testing::TestWithParam<Case> {
protected:
    Scratch dir;
    void SetUp() override {
        Bytes b = GetParam().make();
        ASSERT_TRUE(enc::saveFile((dir.path / "ANIM.X").string(), b));
    }
};

TEST_P(MalformedFile, InProcessFromDiskAndFromExtendedMemory) {
    const Case& c = GetParam();
    for (bool looping : {false, true}) {
        const Outcome& want = looping ? c.loop : c.once;
        if (want.code < 0) continue;
        for (int xmsKB : {15360, 0}) {
            PcSetup s;
            s.card = c.card;
            s.vramKB = c.vramKB;
            s.hicolorDac = std::string(c.card) == "tseng4000";
            s.xmsKB = xmsKB;
            s.keyAfterFrames = looping ? c.keyAfter : 0;
            InProcess r = runInProcess(dir.path, argsFor(c, looping), s);
            std::string what = std::string(looping ? "looping" : "/N=1") + (xmsKB ? ", extended memory" : ", disk");
            expectOutcome(what, r.code, r.out, want);
            EXPECT_EQ(r.biosMode, 3) << what << ": the text mode was not restored";
            EXPECT_EQ(r.openFiles, 0) << what;
            EXPECT_EQ(r.xmsBlocks, 0) << what;
            EXPECT_FALSE(r.arenaDamaged) << what << ": the DOS memory chain was overwritten";
            if (r.code == 0) EXPECT_EQ(r.freeAfter, r.freeBefore) << what << ": memory not given back";
        }
    }
}

TEST_P(MalformedFile, RealProgram) {
    const Case& c = GetParam();
    for (bool looping : {false, true}) {
        const Outcome& want = looping ? c.loop : c.once;
        if (want.code < 0) continue;
        std::vector<std::string> args{std::string("--card=") + c.card};
        if (c.vramKB > 0) args.push_back("--vram=" + std::to_string(c.vramKB));
        if (std::string(c.card) == "tseng4000") args.push_back("--hicolor-dac");
        if (looping) args.push_back("--keys=" + std::to_string(c.keyAfter) + ":space");
        for (const std::string& a : argsFor(c, looping)) args.push_back(a);
        Result r = runBinary(dir.path, args);
        expectOutcome(looping ? "looping" : "/N=1", r.code, r.out, want);
        if (want.message == kCantOpen)  // the launcher's one line on why
            EXPECT_EQ(r.err, "zantor: " + (dir.path / "ANIM.X").string() +
                                 " holds 100 bytes, fewer than the 128-byte header of an FLI, FLC or FLH file\n");
        else
            EXPECT_EQ(r.err, "");
    }
}

// What --info says a play meets, and what a play of the same file meets:
// the message, and the frames shown before it (a looping play that goes on
// is ended by a key after more than a pass and its ring frame).
void expectInfoSaysWhatPlaysMeet(const fs::path& dir, const std::string& name, const PcSetup& setup,
                                 const std::vector<std::string>& extra = {}) {
    const info::Facts f = info::describe((dir / name).string());
    for (bool looping : {false, true}) {
        std::vector<std::string> args{name};
        if (!looping) args.push_back("/N=1");
        args.insert(args.end(), extra.begin(), extra.end());
        const info::PlayEnd& said = looping ? f.looping : f.once;
        PcSetup s = setup;
        s.keyAfterFrames = looping ? said.framesShown + (said.ends ? 50 : said.framesShown + 1) : 0;
        InProcess r = runInProcess(dir, args, s);
        const std::string what = name + (looping ? ", looping" : ", /N=1");
        if (!f.isAnimation) {
            EXPECT_EQ(r.code, 1) << what << ": --info says it is no animation (" << f.error << ")\n" << r.out;
            continue;
        }
        if (said.error) {
            EXPECT_EQ(r.code, 1) << what << "\n" << r.out;
            EXPECT_NE(r.out.find(said.message), std::string::npos) << what << ": no \"" << said.message << "\" in\n" << r.out;
            EXPECT_EQ(r.framesShown, said.framesShown) << what;
        } else {
            EXPECT_EQ(r.code, 0) << what << "\n" << r.out;
            EXPECT_EQ(r.framesShown, looping ? s.keyAfterFrames : said.framesShown) << what;
        }
    }
}

TEST_P(MalformedFile, InfoSaysWhatAPlayMeets) {
    const Case& c = GetParam();
    PcSetup s;
    s.card = c.card;
    s.vramKB = c.vramKB;
    s.hicolorDac = std::string(c.card) == "tseng4000";
    std::vector<std::string> extra;
    if (c.extraArg) extra.push_back(c.extraArg);
    expectInfoSaysWhatPlaysMeet(dir.path, "ANIM.X", s, extra);
}

#ifdef FUZZ_SEEDS_WRITER
// Every file of the fuzz targets' seed corpus, as the open target takes it.
TEST(FuzzSeeds, InfoSaysWhatAPlayMeets) {
    Scratch dir;
    ASSERT_EQ(std::system((quoted(FUZZ_SEEDS_WRITER) + " " + quoted(dir.path.string())).c_str()), 0);
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path / "open")) {
        SCOPED_TRACE(e.path().filename().string());
        // Under a name the player takes as it is.
        Scratch one;
        fs::copy_file(e.path(), one.path / "SEED.X");
        PcSetup s;
        s.hicolorDac = true;
        expectInfoSaysWhatPlaysMeet(one.path, "SEED.X", s);
        ++files;
    }
    EXPECT_GT(files, 0u);
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, MalformedFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace malformed
