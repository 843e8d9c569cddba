// The zanenc command: PNG folders in, files out, speeds and refusals, and
// frames of many colours reduced to good palettes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <csignal>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "encoder/input.h"
#include "encoder/quantize.h"
#include "reference.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// ZANTOR_BUILD_DIR is a macro the build has to define. The tests start the built program itself,
// so they see its exit codes and messages as a user would.
const fs::path kTool = fs::path(ZANTOR_BUILD_DIR) / "zanenc";

// code is the exit status, or -1 when the shell did not exit normally. out holds standard output
// and standard error together, in the order written to the log.
struct Outcome {
    int code;
    std::string out;
};

// Gives each test a folder of its own in which the tool runs, so the tests can name their files
// relative to it. A typical test calls run, then reads the result with read and hands it to the
// ref decoder.
class Zanenc : public testing::Test {
protected:
    // The skip comes before dir_ is set, and TearDown relies on that: an empty dir_ means there is
    // nothing to remove. The process id and the test's name keep tests that run at the same time
    // apart, and a folder left under the same name is cleared first.
    void SetUp() override {
        if (!fs::exists(kTool)) GTEST_SKIP() << "zanenc is not built";
        dir_ = fs::temp_directory_path() /
               ("zanenc_test_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // args goes through the shell as it stands, so one string can hold several options, and a
    // character special to the shell would be interpreted. The log is overwritten by the next
    // call, which is why its text is returned at once.
    Outcome run(const std::string& args) {
        fs::path log = dir_ / "log.txt";
        std::string cmd = "cd '" + dir_.string() + "' && '" + kTool.string() + "' " + args + " > '" + log.string() +
                          "' 2>&1";
        int status = std::system(cmd.c_str());
        std::ifstream in(log);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }
    // A file that does not exist gives an empty vector and no error. Two missing files would
    // compare equal, so callers check the exit code or a size as well.
    std::vector<uint8_t> read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

// Every frame as the screen shows it: each pixel's DAC colour.
std::vector<std::vector<uint32_t>> shown(const std::vector<uint8_t>& file) {
    ref::File f;
    std::vector<std::vector<uint32_t>> out;
    // An unsound file, or a frame that cannot be applied, gives an empty list; callers notice it
    // by the number of frames they expect.
    if (ref::parse(file, f) != "") return out;
    ref::Screen s;
    s.width = f.width;
    s.height = f.height;
    // FLI frames are drawn on lines of 320 bytes whatever their width. Otherwise the pitch is the
    // width, so the decoder's line gap is 0.
    s.pitch = f.magic == 0xAF11 ? 320 : f.width;
    // The extra 64 KB leave room for chunks that address the whole window, such as a clear of
    // 64000 bytes, when the picture is smaller than that.
    s.mem.assign(65536 + size_t(s.pitch) * f.height, 0);
    for (size_t at : f.frameOffsets) {
        if (ref::applyFrame(file, at, f.magic, s) != "") return {};
        // A copy per frame is needed because s is changed in place by the next one. Colours are
        // stored and not indexes, so two files with differently ordered palettes still compare
        // equal when they look the same.
        std::vector<uint32_t> pic;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const uint8_t* c = &s.dac[3 * s.px8(x, y)];
                pic.push_back(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
            }
        out.push_back(pic);
    }
    return out;
}

TEST_F(Zanenc, PngFoldersMakeTheSamePictures) {
    // 15-bit frames survive the trip through PNG exactly: the same file.
    ASSERT_EQ(run("--gen=balls --size=96x64 --frames=3 --preview=hi a.flh").code, 0);
    ASSERT_EQ(run("--from=hi b.flh").code, 0);
    EXPECT_EQ(read("a.flh"), read("b.flh"));
    // Palette frames come back with a palette of their own, but show the
    // same colours in every frame.
    ASSERT_EQ(run("--gen=plasma --size=64x40 --frames=4 --preview=pal a.fli").code, 0);
    ASSERT_EQ(run("--from=pal b.flc").code, 0);
    std::vector<std::vector<uint32_t>> a = shown(read("a.fli")), b = shown(read("b.flc"));
    // Four frames and the ring frame that leads back to the first. The size check also keeps two
    // empty lists, from files that did not decode, from passing as equal.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a, b);
}

TEST_F(Zanenc, SpeedOptionsSetTheHeaderField) {
    // A player's step is 13.95 ms, so 70 ms is 5.02 steps, rounded to 5, which last 69.7 ms. A
    // .fli or .flh stores the steps. A .flc stores milliseconds unless told otherwise, and then
    // keeps the 70 asked for, while the warning tells what the player makes of it. At 12.5 frames
    // a second, 80 ms is 5.73 steps, rounded to 6.
    const struct {
        const char* args;
        uint32_t field;
        const char* said;     // what the summary line says the field holds
        const char* warning;  // the rounding to the player's steps; "" for none
    } cases[] = {
        {"--frames=2 --speed=7 x.fli", 7, "speed field 7 (steps)", ""},
        {"--frames=2 --speed-ms=70 x.fli", 5, "speed field 5 (steps)", "5 steps, 69.7 ms a frame"},
        {"--frames=2 --fps=30 x.fli", 2, "speed field 2 (steps)", "--fps=30: the player shows frames in steps of 13.95 ms: 2 steps, 27.9 ms a frame (35.85 frames a second)"},
        {"--frames=2 --fps=30000/1001 x.flh", 2, "speed field 2 (steps)", "27.9 ms a frame"},
        {"--frames=2 --size=64x48 --speed=20 --flc-speed-field=steps x.flc", 70, "speed field 70 (steps + 50)", ""},
        {"--frames=2 --size=64x48 --speed-ms=70 --flc-speed-field=steps x.flc", 55, "speed field 55 (steps + 50)", "69.7 ms"},
        {"--frames=2 --size=64x48 --speed-ms=70 x.flc", 70, "speed field 70 (milliseconds)", "69.7 ms"},
        {"--frames=2 --size=64x48 --fps=12.5 x.flc", 80, "speed field 80 (milliseconds)", "6 steps, 83.7 ms a frame"},
        {"--frames=2 --size=64x48 --speed-ms=200 --flc-speed-field=ms x.flc", 200, "speed field 200 (milliseconds)", "195.2 ms"},
        {"--frames=2 --size=64x48 --speed=20 x.flc", 279, "speed field 279 (milliseconds)", ""},  // 20 x 13.95 ms
        {"--frames=2 --size=64x48 --speed=0 x.flc", 0, "speed field 0 (milliseconds)", ""},
        {"--frames=2 --size=64x48 --speed-ms=0 x.flc", 0, "speed field 0 (milliseconds)", ""},
        {"--frames=2 --size=64x48 --speed-raw=7 x.flc", 7, "speed field 7 (as given)", ""},
        {"--frames=2 --size=64x48 --speed=3 --kind=flh x.out", 3, "speed field 3 (steps)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Several cases write to the same name, which the tool refuses without --overwrite.
        Outcome r = run(std::string("--overwrite ") + c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        if (*c.warning)
            EXPECT_NE(r.out.find(std::string("zanenc: warning: ") ), std::string::npos) << r.out;
        // One line covers both kinds of case: where a warning is listed its text must be found,
        // and where it is "" the word "warning" itself must be absent.
        EXPECT_EQ(r.out.find(*c.warning ? c.warning : "warning") != std::string::npos, *c.warning != 0) << r.out;
        // The output name is the last word of args, so a case must end with it: "--frames=2
        // --speed=7 x.fli" gives "x.fli".
        std::string name = std::string(c.args).substr(std::string(c.args).rfind(' ') + 1);
        std::vector<uint8_t> f = read(name);
        ref::File h;
        ASSERT_EQ(ref::parse(f, h), "");
        EXPECT_EQ(h.speed, c.field);
        EXPECT_EQ(h.frames, 2);
        // The ring frame is a record of its own that the header's count leaves out: 2 frames in
        // the header, 3 records in the file. With --no-ring, below, both are 2.
        EXPECT_EQ(h.frameOffsets.size(), 3u);
    }
    ASSERT_EQ(run("--frames=2 --no-ring y.fli").code, 0);
    ref::File h;
    ASSERT_EQ(ref::parse(read("y.fli"), h), "");
    EXPECT_EQ(h.frameOffsets.size(), 2u);
}

// The records of a file, walked by their sizes from the header on: each
// record's magic, and the size the last one claims beyond the file's end.
struct Walk {
    std::vector<unsigned> magics;
    long missing = 0;
};
// ref::parse refuses a record of a foreign type and one that runs past the end, and those are what
// the next test has to look at; this walk notes the one and measures the other. f must hold at
// least 128 bytes for the walk to mean anything.
Walk walkRecords(const std::vector<uint8_t>& f) {
    // The top byte is made unsigned before it is shifted, as a shift into the sign bit of an int
    // is to be avoided.
    auto u32 = [&](size_t o) { return uint32_t(f[o] | f[o + 1] << 8 | f[o + 2] << 16 | uint32_t(f[o + 3]) << 24); };
    Walk w;
    for (size_t at = 128; at + 6 <= f.size();) {
        uint32_t size = u32(at);
        w.magics.push_back(unsigned(f[at + 4] | f[at + 5] << 8));
        // A size below 6 could not cover the record's own size and type, and 0 would never
        // advance. The magic has been noted by then, so it still shows in a failed comparison.
        if (size < 6) break;
        if (at + size > f.size()) {
            // A record at 200 that claims 100 bytes in a file of 299 gives missing = 1. Nothing
            // can follow it, so the walk stops.
            w.missing = long(at + size - f.size());
            break;
        }
        at += size;
    }
    return w;
}

TEST_F(Zanenc, FilesAsOtherProgramsWriteThem) {
    // TYPE@N puts a record before frame record N, the ring frame counting as the last. With 2
    // frames there are 3 such records, so @4 goes behind them all. The case with four extra
    // records gives them out of order, to show that the position decides and not the order of the
    // options.
    const struct {
        const char* args;
        std::vector<unsigned> magics;
        long missing;     // bytes the last record and the header's size count that are not written
        unsigned frames;  // the header's count
    } cases[] = {
        {"--frames=2 --short-last-record a.fli", {0xF1FA, 0xF1FA, 0xF1FA}, 1, 2},
        {"--frames=1 --no-ring --short-last-record a.fli", {0xF1FA}, 1, 1},
        {"--frames=2 --short-last-record=chunk a.fli", {0xF1FA, 0xF1FA, 0xF1FA}, 1, 2},
        {"--frames=2 --size=64x48 --frame-count=0 a.flc", {0xF1FA, 0xF1FA, 0xF1FA}, 0, 0},
        {"--frames=2 --size=64x48 --record=F1E0@2 --record=f100@1 --record=F1FC@4 --record=F1FB@3 a.flc",
         {0xF100, 0xF1FA, 0xF1E0, 0xF1FA, 0xF1FB, 0xF1FA, 0xF1FC}, 0, 2},
        {"--frames=2 --size=64x48 --record=F1FB@4 --short-last-record a.flh", {0xF1FA, 0xF1FA, 0xF1FA, 0xF1FB}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(std::string("--overwrite ") + c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        std::string name = std::string(c.args).substr(std::string(c.args).rfind(' ') + 1);
        std::vector<uint8_t> f = read(name);
        // The checks below index the header directly, so an empty or truncated file has to end the
        // test here.
        ASSERT_GE(f.size(), 128u);
        Walk w = walkRecords(f);
        EXPECT_EQ(w.magics, c.magics);
        EXPECT_EQ(w.missing, c.missing);
        // The header goes on counting the byte that was left out, so its size is larger than the
        // file by exactly `missing`.
        EXPECT_EQ(uint32_t(f[0] | f[1] << 8 | f[2] << 16 | f[3] << 24), f.size() + size_t(c.missing));
        EXPECT_EQ(unsigned(f[6] | f[7] << 8), c.frames);
    }
}

TEST_F(Zanenc, FileShapesAreWrittenAsTheEncoderLibraryShapesThem) {
    // Written frame by frame as they are made, the shapes give the bytes
    // that reshaping the whole file gives.
    const struct {
        const char* args;
        bool prefix;
        // What reshapeFile is asked to do so that it matches args. The second value is the frame
        // count for the header, with -1 in the cases that give no --frame-count.
        enc::FileShape shape;
    } kCases[] = {
        {"--frames=3 --size=64x40 --record=F1E0@1 --record=F1FB@3 --record=F100@5 x.flc", false,
         {false, -1, {{0xF1E0, 1}, {0xF1FB, 3}, {0xF100, 5}}}},
        {"--frames=3 --size=64x40 --prefix --short-last-record --frame-count=0 x.flc", true, {true, 0, {}}},
        {"--frames=2 --size=64x40 --record=F1FC@2 --short-last-record x.fli", false, {true, -1, {{0xF1FC, 2}}}},
        {"--frames=2 --size=64x40 --short-last-record=chunk x.fli", false, {false, -1, {}, true}},
        {"--frames=2 --size=64x40 --frame-magic=F5FA --header-size=0x0 x.fli", false, [] {
             enc::FileShape s;
             s.frameMagic = 0xF5FA;
             s.headerWidth = s.headerHeight = 0;
             return s;
         }()},
        {"--frames=3 --size=64x40 --short-header --frame-count=0 x.flc", false, [] {
             enc::FileShape s;
             s.shortHeader = true;
             s.frameCount = 0;
             return s;
         }()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        // Generator and speed are the same for all cases and have to agree with the options built
        // by hand below: plasma, 64x40, 4 steps.
        ASSERT_EQ(run(std::string("--gen=plasma --speed=4 --overwrite ") + c.args).code, 0);
        enc::FlicOptions o;
        o.magic = std::string(c.args).find(".flc") != std::string::npos ? enc::kMagicFlc : enc::kMagicFli;
        o.width = 64, o.height = 40;
        // A .flc keeps its speed in milliseconds, so the 4 steps given on the command line have to
        // be converted before the two files can be equal.
        o.speed = o.magic == enc::kMagicFlc ? enc::millisecondsForSteps(4) : 4;
        o.prefixChunk = c.prefix;
        // The command limits frame bodies to 64 KB just when --max-frame-64k is given, so the
        // library's limits are lifted here to match.
        o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
        // 9 is the length of "--frames=", and atoi stops at the blank after the number. A case
        // without that option would make strstr return null.
        int frames = std::atoi(std::strstr(c.args, "--frames=") + 9);
        std::vector<enc::Frame> pictures = enc::demo::plasma(64, 40, frames);
        // The short header's palettes: 6-bit values.
        o.sixBitPalette = c.shape.shortHeader;
        if (c.shape.shortHeader)
            for (enc::Frame& f : pictures)
                for (uint8_t& v : f.palette) v = uint8_t(v >> 2);
        enc::Encoded e = enc::encodeFlic(o, pictures);
        ASSERT_TRUE(e.ok) << e.error;
        std::string error;
        // reshapeFile works on e itself: the plain file goes in, and e.file is afterwards what the
        // command should have written.
        ASSERT_TRUE(enc::reshapeFile(e, c.shape, error)) << error;
        EXPECT_EQ(read(std::string(c.args).substr(std::string(c.args).rfind(' ') + 1)), e.file);
    }
    // A last chunk of even content has no pad byte to leave out.
    Outcome even = run("--gen=plasma --frames=3 --size=64x40 --short-last-record=chunk y.flc");
    EXPECT_EQ(even.code, 1) << even.out;
    EXPECT_NE(even.out.find("an even size: it has no pad byte to leave out"), std::string::npos) << even.out;
    // The refusal comes when the frames are already encoded, so this also checks that neither the
    // output nor its .part file remains.
    EXPECT_FALSE(fs::exists(dir_ / "y.flc"));
    EXPECT_FALSE(fs::exists(dir_ / "y.flc.part"));
    // Two frames and the ring frame make 3 records, so the positions go from 1 to 4 and 5 is
    // refused as a bad option, with code 2.
    Outcome beyond = run("--gen=plasma --frames=2 --size=64x40 --record=F1E0@5 z.flc");
    EXPECT_EQ(beyond.code, 2) << beyond.out;
    EXPECT_NE(beyond.out.find("at most 4: after the last"), std::string::npos) << beyond.out;
    EXPECT_FALSE(fs::exists(dir_ / "z.flc"));
    EXPECT_EQ(ztest::hiddenFilesIn(dir_), "");
}

TEST_F(Zanenc, RefusalsAndExitCodes) {
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "readonly");
    { std::ofstream(dir_ / "old.fli") << "the old one"; }
    // Made for its preview: the folder `big` then holds 640x480 pictures, too large for FLI, and
    // with --max-frame-64k too large for a frame body.
    ASSERT_EQ(run("--gen=render --size=640x480 --frames=2 --preview=big big.flc").code, 0);
    // What the first frame shows is refused before the next is read.
    fs::create_directories(dir_ / "bigthenbad");
    fs::copy_file(dir_ / "big" / "frame00001.png", dir_ / "bigthenbad" / "f1.png");
    { std::ofstream(dir_ / "bigthenbad" / "f2.png") << "not a picture"; }
    // These run without --overwrite, so the case that names old.fli meets the file made above. In
    // the `bigthenbad` case the message is matched from "zanenc:" to the line's end: it must be
    // about the first picture's size, not about the unreadable second file.
    const struct {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        // 2: a bad option, or a file that cannot be written
        {"--gen=balls x.fli", 2, "15-bit"},
        {"--gen=plasma x.flh", 2, "palette frames"},
        {"--gen=nothing x.fli", 2, "unknown generator"},
        {"--size=400x300 x.fli", 2, "at most 320x200"},
        {"--size=12 x.fli", 2, "--size"},
        {"--bogus x.fli", 2, "unknown option"},
        {"x.gif", 2, "kind of file"},
        {"--flc-speed-field=jiffies x.flc", 2, "--flc-speed-field is ms or steps"},
        {"--palette=best x.flc", 2, "--palette is per-frame or global"},
        {"--speed=3 --fps=25 x.fli", 2, "give one of --speed, --speed-ms and --fps"},
        {"--fps=0 x.fli", 2, "--fps wants"},
        {"--fps=1/0 x.fli", 2, "--fps wants"},
        {"--big-frames --max-frame-64k x.flc", 2, "opposite"},
        {"--record=F1E0 x.flc", 2, "--record wants TYPE@N"},
        {"--record=@2 x.fli", 2, "--record wants TYPE@N"},
        {"--frames=2 --record=F1E0@5 x.fli", 2, "at most 4"},
        {"--frame-count=65536 x.fli", 2, "--frame-count wants 0 to 65535"},
        {"--copy=columns x.fli", 2, "--copy is rows, padded, window or window:BYTES"},
        {"--copy=window:64001 x.fli", 2, "--copy is rows, padded, window or window:BYTES"},
        {"--copy=rows x.flh", 2, "--copy is for .fli and .flc files"},
        {"--short-header x.fli", 2, "--short-header is for .flc files"},
        {"--frame-magic=XYZ x.fli", 2, "--frame-magic wants a hexadecimal type"},
        {"--header-size=-1x0 x.fli", 2, "--header-size wants WxH"},
        {"", 2, "usage"},
        {"--frames=2 old.fli", 2, "old.fli already exists; --overwrite replaces it"},
        {"--frames=2 no/such/folder/x.fli", 2, "cannot write no/such/folder/x.fli: No such file or directory"},
        // 1: the work cannot be done
        {"--from=empty x.fli", 1, "no PNG files"},
        {"--from=missing x.fli", 1, "cannot read missing"},
        {"--from=f%d.png x.fli", 1, "no file matches f%d.png"},
        {"--from=f%s.png x.fli", 1, "a pattern holds %d"},
        {"--from=big x.fli", 1, "at most 320x200"},
        {"--from=bigthenbad x.fli", 1, "zanenc: FLI frames are at most 320x200\n"},
        {"--from=big --max-frame-64k x.flc", 1,
         "more than the 65533 a frame body may hold (--max-frame-64k: leave it out for frames of any size)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Looked at once after all cases: if a refused run had left its output behind, it would still
    // be here, as no case deletes anything.
    EXPECT_FALSE(fs::exists(dir_ / "x.fli"));
    EXPECT_FALSE(fs::exists(dir_ / "x.flc"));
    EXPECT_EQ(ztest::hiddenFilesIn(dir_), "");
    std::ifstream old(dir_ / "old.fli");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()), "the old one");
    // The counterpart of the refusal: the same name is accepted with --overwrite, and the result
    // is longer than a bare header, so it is no longer the few words put there before.
    Outcome replaced = run("--frames=2 --overwrite old.fli");
    EXPECT_EQ(replaced.code, 0) << replaced.out;
    EXPECT_GT(read("old.fli").size(), 128u);

    // 128 + n: ended by a signal, the old file kept and no part left.
    { std::ofstream(dir_ / "old.flc") << "the old one"; }
    // The tool runs in the background. The shell waits until it has begun to write, sends SIGTERM,
    // collects the exit status with wait and stores it in rc. A thousand large frames keep it busy
    // long enough for the signal to arrive in the middle of the work.
    std::string cmd = "cd '" + dir_.string() + "' && { '" + kTool.string() +
                      "' --overwrite --gen=render --size=640x480 --frames=1000 old.flc >/dev/null 2>&1 & "
                      "pid=$!; " + ztest::waitForWriterIn(dir_) + "; kill -TERM $pid; wait $pid; echo $? > rc; }";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream rc(dir_ / "rc");
    // code starts at 0, so a missing or empty rc file fails the comparison with 128 + 15 = 143.
    int code = 0;
    rc >> code;
    EXPECT_EQ(code, 128 + SIGTERM);
    EXPECT_EQ(ztest::hiddenFilesIn(dir_), "");
    std::ifstream kept(dir_ / "old.flc");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "the old one");
}

// One solid colour a frame: red 12 times the frame's number.
void numberedFrames(const fs::path& dir, const char* pattern, std::initializer_list<int> numbers) {
    fs::create_directories(dir);
    for (int n : numbers) {
        char name[64];
        // pattern is used as the format, so it must hold exactly one conversion for an int, such
        // as %d or %04d.
        std::snprintf(name, sizeof name, pattern, n);
        std::vector<uint8_t> rgb(8 * 8 * 3, 0);
        // 12 * n has to fit in a byte, which allows numbers up to 21; the largest used is 20, with
        // a red of 240.
        for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = uint8_t(12 * n);
        std::string error;
        // A failed ASSERT leaves this helper but not the test that called it; the run that needs
        // the pictures fails next.
        ASSERT_TRUE(enc::writePng((dir / name).string(), 8, 8, rgb, error)) << error;
    }
}

TEST_F(Zanenc, NumberedFramesComeInNumericOrder) {
    numberedFrames(dir_ / "plain", "f%d.png", {1, 2, 3, 9, 10, 11, 20});
    numberedFrames(dir_ / "padded", "g%04d.png", {0, 1, 2, 3});
    numberedFrames(dir_ / "gap", "h%d.png", {2, 3, 4, 6, 7});
    // `plain` is read in two ways. As a folder it gives all seven files by number, 9 before 10. As
    // a pattern it stops at the gap after 3, and the warning counts the 4 files left: 9, 10, 11
    // and 20.
    const struct {
        const char* from;
        std::vector<int> order;
        const char* said;  // where a pattern stopped before other files
    } kCases[] = {
        {"plain", {1, 2, 3, 9, 10, 11, 20}, nullptr},  // a folder: every PNG, by number
        {"plain/f%d.png", {1, 2, 3},                   // a pattern: to the first number missing
         "warning: --from=plain/f%d.png: plain/f4.png is missing: the frames stop at plain/f3.png, and the 4 "
         "files from plain/f9.png on are left out"},
        {"padded/g%04d.png", {0, 1, 2, 3}, nullptr},
        {"gap/h%d.png", {2, 3, 4},  // the first of 0 to 4 that exists
         "gap/h5.png is missing: the frames stop at gap/h4.png, and the 2 files from gap/h6.png on are left out"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.from);
        Outcome r = run(std::string("--overwrite --from=") + c.from + " o.flc");
        ASSERT_EQ(r.code, 0) << r.out;
        if (c.said)
            EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
        std::vector<std::vector<uint32_t>> frames = shown(read("o.flc"));
        ASSERT_EQ(frames.size(), c.order.size() + 1) << "and the ring frame";
        // A frame has a single colour, so its first pixel identifies it. Frame 20 has red 240,
        // which is 60 in the DAC, so 0x3C0000 is expected. The ring frame at the end of the list
        // is left out.
        for (size_t i = 0; i < c.order.size(); ++i)  // the DAC's 6 bits
            EXPECT_EQ(frames[i][0], uint32_t(12 * c.order[i] >> 2) << 16) << i;
    }
    // Digits compare by value, so f007 comes before f8. When the values are equal, the shorter
    // spelling goes first: f7 before f007. A name that is the beginning of another precedes it.
    const struct {
        const char *a, *b;
    } kLess[] = {{"f2", "f10"}, {"f9.png", "f10.png"}, {"a1b2", "a1b10"}, {"f007", "f8"}, {"f7", "f007"},
                 {"f", "f0"},   {"a.png", "b.png"}};
    for (const auto& l : kLess) {
        // Both directions are checked, since a sort needs a strict order: were both true, the
        // result of sorting would be undefined.
        EXPECT_TRUE(enc::numericLess(l.a, l.b)) << l.a << " < " << l.b;
        EXPECT_FALSE(enc::numericLess(l.b, l.a)) << l.b << " > " << l.a;
    }
}

// Frames of more colours than a palette holds: each pixel gets the entry
// nearest to it, black and white included (the colours at the ends of the
// remap's cache), in every frame and with either scope.
TEST(PaletteMaker, ReducedFramesTakeTheNearestEntry) {
    // Colours can be reduced just where libimagequant is built in, so without it there is nothing
    // to test.
    if (!enc::canReduceColours()) GTEST_SKIP() << "built without libimagequant";
    std::vector<enc::RgbPicture> frames(3);
    uint32_t seed = 7;
    for (size_t n = 0; n < frames.size(); ++n) {
        enc::RgbPicture& p = frames[n];
        p.width = 40, p.height = 30;
        for (int i = 0; i < p.width * p.height; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The first two pixels are set to black and white by hand. The rest take the upper 24
            // bits of a generator with a fixed seed, so each run sees the same 1200 pixels a
            // frame, with far more than 256 colours.
            uint32_t c = i == 0 ? 0 : i == 1 ? 0xFFFFFF : seed >> 8;
            p.rgb.insert(p.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    for (enc::PaletteScope scope : {enc::PaletteScope::Global, enc::PaletteScope::PerFrame}) {
        enc::PaletteMaker colours(scope, false);
        std::string error;
        // The order of calls matters: a maker that needs two passes has to look at all the frames
        // and make its palette before convert is called for the first one.
        if (colours.twoPasses()) {
            for (const enc::RgbPicture& p : frames) ASSERT_TRUE(colours.look(p, error)) << error;
            ASSERT_TRUE(colours.make(error)) << error;
        }
        for (size_t n = 0; n < frames.size(); ++n) {
            SCOPED_TRACE("scope " + std::to_string(int(scope)) + ", frame " + std::to_string(n + 1));
            enc::Frame f;
            ASSERT_TRUE(colours.convert(frames[n], f, error)) << error;
            ASSERT_EQ(f.pixels.size(), size_t(40 * 30));
            // The squared distance between source pixel i and a palette entry, over the three
            // channels. No root is needed, as it would not change which entry is nearest.
            auto distance = [&](size_t i, int entry) {
                int d = 0;
                for (int c = 0; c < 3; ++c) {
                    int e = int(f.palette[3 * entry + c]) - int(frames[n].rgb[3 * i + c]);
                    d += e * e;
                }
                return d;
            };
            // Counts the pixels that got a farther entry than the best of all 256. Distances are
            // compared and not indexes, so two equal entries, or two equally near, both pass.
            int worse = 0;
            for (size_t i = 0; i < f.pixels.size(); ++i) {
                int best = distance(i, 0);
                for (int e = 1; e < 256; ++e) best = std::min(best, distance(i, e));
                worse += distance(i, f.pixels[i]) != best;
            }
            EXPECT_EQ(worse, 0);
        }
        // More colours went in than a palette holds, so the maker has to report that the result is
        // not exact.
        EXPECT_FALSE(colours.exact());
    }
}

}  // namespace

#if __has_include(<png.h>)
#include <png.h>

namespace {

// The size of one 24-bit picture, 921600 bytes. photoFrames, writeRgbPng and ffmpegFrames are all
// bound to 640x480, so a change of size has to be made in each.
constexpr size_t kPhotoBytes = 640 * 480 * 3;

// Photo-like frames of 640x480: a sky that darkens upwards over a hill of
// grass and earth, a low sun and a red ball that moves, the light varying
// at several scales, and a little grain: tens of thousands of colours.
std::vector<std::vector<uint8_t>> photoFrames(int count) {
    std::vector<std::vector<uint8_t>> frames;
    // The fixed seed makes the grain, and with it the measured errors, the same on each run.
    uint32_t seed = 12345;
    for (int n = 0; n < count; ++n) {
        std::vector<uint8_t> rgb(kPhotoBytes);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                double fx = x / 640.0, fy = y / 480.0;
                // The horizon as a part of the height, between 0.43 and 0.67 (0.55 with swings of
                // 0.08 and 0.04). fy grows downwards, so a smaller fy is sky.
                double hill = 0.55 + 0.08 * std::sin(fx * 5.0 + 0.7) + 0.04 * std::sin(fx * 13.0);
                // Stays between 0.52 and 0.98. The term with n moves the broad waves from frame to
                // frame, so the ground differs in all of them.
                double light = 0.75 + 0.15 * std::sin(fx * 7.0 + fy * 3.0 + n * 0.2) + 0.08 * std::sin(fx * 31.0 - fy * 17.0);
                double r, g, b;
                if (fy < hill) {  // the sky, lighter towards the hill
                    double t = fy / hill;
                    r = 70 + 120 * t;
                    g = 110 + 100 * t;
                    b = 190 + 50 * t;
                    // The sun's centre is 0.8 across and 0.1 above the horizon of the column at
                    // hand. k falls from 1 at the centre to 0 at a distance of 0.25, and its
                    // square makes the glow fade out without an edge.
                    double sun = std::hypot(fx - 0.8, fy - hill + 0.1);
                    if (sun < 0.25) {
                        double k = 1 - sun / 0.25;
                        r += 80 * k * k;
                        g += 60 * k * k;
                        b -= 40 * k * k;
                    }
                } else {  // grass going to earth
                    double t = (fy - hill) / (1 - hill);
                    r = (60 + 70 * t) * light;
                    g = (140 - 50 * t) * light;
                    b = (40 + 10 * t) * light;
                }
                // The centre moves right by 0.03 a frame, 0.3 to 0.36 over three frames. The
                // factor 0.75 is 480/640: without it the ball would be an ellipse, as fx and fy
                // are parts of different lengths.
                double ball = std::hypot(fx - 0.3 - n * 0.03, (fy - 0.7) * 0.75);
                if (ball < 0.08) {
                    double shade = 1 - ball / 0.08 * 0.6;
                    r = 220 * shade;
                    g = 40 * shade;
                    b = 30 * shade;
                }
                uint8_t* p = &rgb[(size_t(y) * 640 + x) * 3];
                const double level[3] = {r, g, b};
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1103515245u + 12345u;
                    // A value from -3 to 3. It is taken from bit 16 upwards because the low bits
                    // of such a generator repeat after a short period.
                    int grain = int((seed >> 16) % 7) - 3;
                    // The clamp comes before the cast: a level of 1 with a grain of -3 would
                    // otherwise wrap to 254, a bright speck in a dark place.
                    p[c] = uint8_t(std::clamp(int(level[c]) + grain, 0, 255));
                }
            }
        frames.push_back(std::move(rgb));
    }
    return frames;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so an error log
// has to be judged together with the command's exit status.
std::string slurpText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libpng's simplified interface wants the structure zeroed and its version set before use. A row
// stride of 0 means tightly packed rows, so rgb must hold a full 640x480 picture.
bool writeRgbPng(const fs::path& path, const std::vector<uint8_t>& rgb) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = 640;
    img.height = 480;
    img.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Mean error of a colour channel, 0..255, over all frames.
double meanError(const std::vector<std::vector<uint8_t>>& source, const std::vector<std::vector<uint8_t>>& shown) {
    double sum = 0;
    size_t n = 0;
    // Compares as far as both sides reach, so the ring frame at the end of a decoded file is
    // ignored. If there was nothing to compare, the result is 1e9, which no upper limit in these
    // tests lets through.
    for (size_t f = 0; f < source.size() && f < shown.size(); ++f)
        for (size_t i = 0; i < source[f].size() && i < shown[f].size(); ++i, ++n)
            sum += std::abs(int(source[f][i]) - int(shown[f][i]));
    return n ? sum / double(n) : 1e9;
}

// The same frames in a fixed palette of 3-3-2 levels, the nearest level each.
double meanError332(const std::vector<std::vector<uint8_t>>& source) {
    double sum = 0;
    size_t n = 0;
    for (const auto& f : source)
        for (size_t i = 0; i < f.size(); ++i, ++n) {
            // Blue, every third byte, has 2 bits and so steps of 0 to 3; red and green have 0 to
            // 7. A red of 100 gives (700 + 127) / 255 = 3, shown as 3 * 255 / 7 = 109, an error of
            // 9; a blue of 100 is shown as 85, an error of 15.
            int levels = i % 3 == 2 ? 3 : 7;
            int level = (f[i] * levels + 127) / 255;
            sum += std::abs(int(f[i]) - level * 255 / levels);
        }
    return sum / double(n);
}

// Adds a folder `photo` of three PNG pictures to the fixture and keeps their pixels in source, for
// comparison with what comes back from the encoded file.
class ZanencColours : public Zanenc {
protected:
    void SetUp() override {
        Zanenc::SetUp();
        // A skip in the base class returns from that SetUp alone. Without this line the work would
        // go on with an empty dir_, and the pictures would land in the current folder.
        if (IsSkipped()) return;
        source = photoFrames(3);
        fs::create_directories(dir_ / "photo");
        for (size_t i = 0; i < source.size(); ++i)
            ASSERT_TRUE(writeRgbPng(dir_ / "photo" / ("f" + std::to_string(i) + ".png"), source[i]));
    }
    std::vector<std::vector<uint8_t>> source;
};

// The frames of file as ffmpeg decodes them, 24-bit; empty when it cannot.
std::vector<std::vector<uint8_t>> ffmpegFrames(const fs::path& dir, const std::string& file) {
    std::string cmd = "cd '" + dir.string() + "' && ffmpeg -v error -i '" + file +
                      "' -f rawvideo -pix_fmt rgb24 -y decoded.rgb 2> ffmpeg.txt";
    std::vector<std::vector<uint8_t>> frames;
    // With -v error ffmpeg prints nothing unless something is wrong, so any text counts as a
    // failure even if the exit status is 0. The text stays in ffmpeg.txt for the caller's message.
    if (std::system(cmd.c_str()) != 0 || slurpText(dir / "ffmpeg.txt") != "") return frames;
    std::string raw = slurpText(dir / "decoded.rgb");
    for (size_t at = 0; at + kPhotoBytes <= raw.size(); at += kPhotoBytes)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + kPhotoBytes));
    return frames;
}

TEST_F(ZanencColours, ManyColoursAreReducedToGoodPalettesThatFfmpegReads) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    if (!enc::canReduceColours()) GTEST_SKIP() << "zanenc is built without libimagequant";
    // The yardstick for all four cases: the error that a fixed palette, made without looking at
    // the pictures, would give on the same frames.
    const double fixed = meanError332(source);
    RecordProperty("error 3-3-2", std::to_string(fixed));
    // The first case gives no option and expects the same message as --palette=global, which fixes
    // the default.
    const struct {
        const char* options;
        const char* said;
        bool global;
    } kCases[] = {
        {"", "reduced to one palette", true},
        {"--palette=global --dither", "reduced to one palette", true},
        {"--palette=per-frame", "reduced to a palette per frame", false},
        {"--palette=per-frame --dither", "reduced to a palette per frame", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.options);
        Outcome r = run(std::string("--overwrite --from=photo ") + c.options + " photo.flc");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        std::vector<std::vector<uint8_t>> decoded = ffmpegFrames(dir_, "photo.flc");
        ASSERT_EQ(decoded.size(), source.size() + 1) << "the frames and the ring frame; "
                                                     << slurpText(dir_ / "ffmpeg.txt");
        double error = meanError(source, decoded);
        std::printf("[ colours  ] %-30s mean error %.2f, with 3-3-2 levels %.2f (%.1f times as large)\n",
                    *c.options ? c.options : "(default: global)", error, fixed, fixed / error);
        RecordProperty(std::string("error ") + c.options, std::to_string(error));
        // The palette made for the pictures has to be at least three times as good as the fixed
        // levels; for example, with a fixed error of 18 it may be 6 at most.
        EXPECT_LE(3 * error, fixed);

        // At most 256 colours a frame; one palette for all frames, or
        // colours of each frame's own.
        std::set<uint32_t> all;
        for (const auto& f : decoded) {
            std::set<uint32_t> mine;
            for (size_t i = 0; i + 2 < f.size(); i += 3) mine.insert(uint32_t(f[i]) << 16 | f[i + 1] << 8 | f[i + 2]);
            EXPECT_LE(mine.size(), 256u);
            all.insert(mine.begin(), mine.end());
        }
        // All frames together show whether the scope was kept: one shared palette cannot pass 256
        // colours in total, while palettes made for each frame must, or they would not have been
        // made separately.
        if (c.global)
            EXPECT_LE(all.size(), 256u);
        else
            EXPECT_GT(all.size(), 256u);
    }
}

// Every frame of file as ffmpeg decodes it (rgb24, w x h), or Pillow
// (tool "pillow"); empty when it cannot.
std::vector<std::vector<uint8_t>> decodedFrames(const fs::path& dir, const std::string& file, int w, int h,
                                                const std::string& tool) {
    // Both tools write plain RGB to decoded.rgb, so the cutting into frames below is shared. The
    // files are overwritten by the next call. w and h must be the true size, as the raw data does
    // not tell where a frame ends.
    std::string cmd =
        tool == "pillow"
            ? "cd '" + dir.string() +
                  "' && python3 -c 'import sys\nfrom PIL import Image, ImageSequence\nout = open(\"decoded.rgb\", "
                  "\"wb\")\nfor f in ImageSequence.Iterator(Image.open(sys.argv[1])): "
                  "out.write(f.convert(\"RGB\").tobytes())' '" +
                  file + "' 2> decode.txt"
            : "cd '" + dir.string() + "' && ffmpeg -v error -i '" + file +
                  "' -f rawvideo -pix_fmt rgb24 -y decoded.rgb 2> decode.txt";
    std::vector<std::vector<uint8_t>> frames;
    // As in ffmpegFrames, text on standard error is a failure too; for Pillow that includes
    // warnings from Python.
    if (std::system(cmd.c_str()) != 0 || slurpText(dir / "decode.txt") != "") return frames;
    std::string raw = slurpText(dir / "decoded.rgb");
    const size_t size = size_t(w) * h * 3;
    for (size_t at = 0; at + size <= raw.size(); at += size)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
    return frames;
}

TEST_F(Zanenc, AVideoIsEncodedAsFfmpegDecodesIt) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    if (!enc::canReduceColours()) GTEST_SKIP() << "zanenc is built without libimagequant";
    const int w = 320, h = 240;
    // The clip comes from ffmpeg's own test picture generator, so the test needs no video file of
    // its own, and its parts move in a known way from frame to frame.
    std::string make = "cd '" + dir_.string() +
                       "' && ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 60 -pix_fmt yuv420p "
                       "-y clip.mp4";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Outcome r = run("--from=clip.mp4 clip.flc");
    ASSERT_EQ(r.code, 0) << r.out;
    // 25 frames a second is 40 ms, or 2.87 steps of 13.95 ms, rounded to 3 steps. The header still
    // gets the 40, as checked below.
    EXPECT_NE(r.out.find("the video's 25 frames a second: the player shows frames in steps of 13.95 ms: 3 steps, "
                         "41.8 ms a frame"),
              std::string::npos)
        << r.out;
    ref::File head;
    ASSERT_EQ(ref::parse(read("clip.flc"), head), "");
    EXPECT_EQ(head.frames, 60);
    EXPECT_EQ(head.speed, 40u) << "the video's rate, in milliseconds";

    // The comparison is with the video as ffmpeg decodes it, so what the video's own compression
    // lost is not counted against the encoder.
    std::vector<std::vector<uint8_t>> source = decodedFrames(dir_, "clip.mp4", w, h, "ffmpeg");
    std::vector<std::vector<uint8_t>> ours = decodedFrames(dir_, "clip.flc", w, h, "ffmpeg");
    ASSERT_EQ(source.size(), 60u) << slurpText(dir_ / "decode.txt");
    ASSERT_EQ(ours.size(), 61u) << "the frames and the ring frame; " << slurpText(dir_ / "decode.txt");
    // The ring frame has no partner in the video. Without it both lists have 60 entries and the
    // frame numbers agree.
    ours.pop_back();
    // The colours of 60 frames in one palette: within a level or two of
    // the video's (fixed 3-3-2 levels are 2 off on this picture of flat
    // colours).
    double error = meanError(source, ours), fixed = meanError332(source);
    std::printf("[ video    ] mean error %.2f, with 3-3-2 levels %.2f\n", error, fixed);
    EXPECT_LT(error, 1.5);
    EXPECT_LT(error, fixed);
    for (size_t f = 0; f < ours.size(); ++f) {
        // Each frame is its own: the moving parts are where the video's are.
        double own = meanError({source[f]}, {ours[f]});
        // The neighbour is the next frame, and for the last one the first. A file shifted by one
        // frame would have a small mean error as well, since the frames are much alike, but it
        // would fail here.
        double next = meanError({source[(f + 1) % 60]}, {ours[f]});
        EXPECT_LT(own, next) << "frame " << f + 1;
    }
    // An optional second opinion, taken when Pillow is installed: it gives 60 frames without the
    // ring frame, and they must match ffmpeg's byte for byte.
    if (std::system("python3 -c 'import PIL' >/dev/null 2>&1") == 0) {
        std::vector<std::vector<uint8_t>> pillow = decodedFrames(dir_, "clip.flc", w, h, "pillow");
        ASSERT_EQ(pillow.size(), 60u) << slurpText(dir_ / "decode.txt");
        for (size_t f = 0; f < pillow.size(); ++f) ASSERT_EQ(pillow[f], ours[f]) << "Pillow's frame " << f + 1;
    }
}

// A video cut in half: the frames before the cut, a warning and exit 0,
// whether the container says how many frames it holds (an MP4 with its index
// first) or its duration (Matroska); an MP4 whose index was to come at the
// end has nothing to decode.  FFmpeg's own lines only with --verbose.
TEST_F(Zanenc, AVideoCutShortGivesTheFramesBeforeTheCut) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    if (!enc::canReduceColours()) GTEST_SKIP() << "zanenc is built without libimagequant";
    // The three files differ in what survives the cut. In the first the index stands in front, in
    // the second the container gives a duration, 50 frames at 25 a second being 2 s, and in the
    // third the index is lost, so the run ends with 1.
    const struct {
        const char* name;
        const char* flags;
        int code;
        const char* said;
    } kCases[] = {
        {"indexed.mp4", "-movflags +faststart", 0, "the video is damaged or cut short after frame "},
        {"clip.mkv", "", 0, " of the 50 frames it says it holds (cut short?): the "},
        {"plain.mp4", "", 1, "(an MP4 file without its index, which is written at the end: cut short?)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A whole clip is made under another name, and head copies the first half of its bytes to
        // the name that the tool is given.
        std::string make = "cd '" + dir_.string() +
                           "' && ffmpeg -v error -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 "
                           "-pix_fmt yuv420p " + c.flags + " -y whole_" + c.name + " && head -c $(( $(stat -c %s whole_" +
                           c.name + ") / 2 )) whole_" + c.name + " > " + c.name;
        ASSERT_EQ(std::system(make.c_str()), 0);
        Outcome r = run(std::string("--overwrite --from=") + c.name + " cut.flc");
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // FFmpeg marks its log lines with the address of the part that wrote them, as in " @ 0x",
        // so this text tells them from the tool's own messages.
        EXPECT_EQ(r.out.find(" @ 0x"), std::string::npos) << "FFmpeg's own lines: " << r.out;
        if (c.code != 0) continue;
        ref::File head;
        ASSERT_EQ(ref::parse(read("cut.flc"), head), "");
        // Half of the bytes is not exactly half of the frames, as they differ in size, so a range
        // around 25 is accepted. The exact number is then taken from the header and looked for in
        // the message.
        EXPECT_GT(head.frames, 10);
        EXPECT_LT(head.frames, 40);
        EXPECT_NE(r.out.find("the " + std::to_string(head.frames) + " frames decoded are encoded"), std::string::npos);
        if (c.name == std::string("clip.mkv")) {
            EXPECT_NE(r.out.find("ends after " + std::to_string(head.frames) + " of the 50"), std::string::npos);
            // The same damaged file again with --verbose: now the lines must appear, which shows
            // that the check above did not pass just because FFmpeg had nothing to say.
            Outcome verbose = run(std::string("--overwrite --verbose --from=") + c.name + " cut.flc");
            EXPECT_NE(verbose.out.find(" @ 0x"), std::string::npos) << verbose.out;
        }
    }
}

}  // namespace

#endif

namespace {

// Deep-colour files: the header's magic and depth; a folder of the preview
// frames makes the same file as the generator; options for other kinds refused.
TEST_F(Zanenc, DeepColourFiles) {
    // The kind follows from the file's name: .dta files carry the magic 0xAF44 and .flx files
    // 0xAF12, which is also that of .flc, so the depth field is what tells a .flx apart. The third
    // case gives no --depth and expects 16.
    const struct {
        const char* args;
        const char* name;
        uint16_t magic, depth;
    } made[] = {
        {"--gen=balls --size=64x40 --frames=3 --depth=24 --every-chunk --preview=p24", "a.dta", 0xAF44, 24},
        {"--gen=plasma --size=64x40 --frames=3 --depth=15 --preview=p15", "b.dta", 0xAF44, 15},
        {"--gen=sunset --size=64x40 --frames=3 --every-chunk --preview=px", "c.flx", 0xAF12, 16},
    };
    for (const auto& c : made) {
        SCOPED_TRACE(c.args);
        Outcome r = run(std::string(c.args) + " " + c.name);
        ASSERT_EQ(r.code, 0) << r.out;
        std::vector<uint8_t> file = read(c.name);
        ASSERT_GT(file.size(), 128u);
        // The header is read by hand: the magic at byte 4, the frame count at 6 and the depth at
        // 12, low byte first.
        EXPECT_EQ(file[4] | file[5] << 8, c.magic);
        EXPECT_EQ(file[12] | file[13] << 8, c.depth);
        EXPECT_EQ(file[6] | file[7] << 8, 3);
    }
    // The preview folder holds pictures and no settings, so the encoding options have to be given
    // again for the second file to equal the first.
    const std::string depth24 = "--every-chunk --depth=24";
    ASSERT_EQ(run("--from=p24 " + depth24 + " a2.dta").code, 0);
    EXPECT_EQ(read("a2.dta"), read("a.dta"));
    ASSERT_EQ(run("--from=px --every-chunk c2.flx").code, 0);
    EXPECT_EQ(read("c2.flx"), read("c.flx"));
    // The options are refused for the kind of file they stand with or, as with --depth=12, for
    // their value. Code 2 marks a bad option, so the refusal is not a failure during encoding.
    for (const char* bad : {"--depth=16 x.flc", "--every-chunk x.flh", "--depth=12 x.dta", "--depth=24 x.flx",
                            "--prefix x.dta"}) {
        Outcome r = run(bad);
        EXPECT_EQ(r.code, 2) << bad << "\n" << r.out;
    }
}

}  // namespace
