// Outputs that never clobber, with the real programs: two runs aiming at one
// output (the second refused at once, the first's whole file kept, in both
// orders), a capture killed outright (no partial PNG, nothing hidden left),
// and a full disk for every kind of output (the message names the file and
// the system's reason, and nothing is left).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/record/recording.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";
const fs::path kZanenc = fs::path(ZANTOR_BUILD_DIR) / "zanenc";

class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDemo / "demo.fli")) GTEST_FAIL() << "the demo files are built with the program";
    }
    std::string zantor(const std::string& args) const {
        return "timeout 120 " + shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual " + args;
    }
    ztest::RunResult sh(const std::string& cmd) { return ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && " + cmd, dir); }

    ztest::ScratchDir dir{"zantor-outputs"};
};

TEST_F(Outputs, ASecondRunAimingAtTheSameOutputIsRefusedAtOnceInEitherOrder) {
    if (!recording::gifSupported()) GTEST_SKIP() << recording::gifMissing();
    // Runs of two files, each of many passes (a second or so): the GIF that
    // stays is the whole GIF of whichever began first, as that run alone
    // makes it.  The second begins once the first holds the name.
    const std::string flc = "--export=out.gif " + shellQuoted((kDemo / "demo.flc").string()) + " /N=12";
    const std::string fli = "--export=out.gif " + shellQuoted((kDemo / "demo.fli").string()) + " /N=60";
    for (bool flcFirst : {true, false}) {
        SCOPED_TRACE(flcFirst ? "the FLC first" : "the FLI first");
        const std::string& first = flcFirst ? flc : fli;
        const std::string& second = flcFirst ? fli : flc;
        ASSERT_EQ(sh(zantor(first) + " && mv out.gif alone.gif").code, 0);
        sh("{ " + zantor(first) + " 2>first.err & pid=$!; " + ztest::waitForWriterIn(dir.path) + "; " +
                    zantor(second) + " 2>second.err; echo $? >second.rc; wait $pid; echo $? >first.rc; }");
        EXPECT_EQ(slurp(dir / "first.rc"), "0\n") << slurp(dir / "first.err");
        EXPECT_EQ(slurp(dir / "second.rc"), "2\n") << slurp(dir / "second.err");
        EXPECT_NE(slurp(dir / "second.err").find("zantor: --export: out.gif is being written by another run"),
                  std::string::npos)
            << slurp(dir / "second.err");
        EXPECT_TRUE(slurp(dir / "out.gif") == slurp(dir / "alone.gif")) << "the GIF is the first run's, whole";
        EXPECT_EQ(ztest::hiddenFilesIn(dir.path), "");
        fs::remove(dir / "out.gif");
    }
    // The encoder holds its output the same way, against zantor too.
    const std::string zanenc = shellQuoted(kZanenc.string());
    auto r = sh("{ " + zanenc + " --gen=render --size=640x480 --frames=60 out.flc 2>first.err & pid=$!; " +
                ztest::waitForWriterIn(dir.path) + "; " + zanenc + " --overwrite --gen=plasma --frames=2 out.flc " +
                "2>second.err; echo $? >second.rc; " + zantor("--thumbnail=64 " + shellQuoted((kDemo / "demo.fli").string()) +
                " out.flc") + " 2>third.err; echo $? >third.rc; wait $pid; echo $? >first.rc; }");
    EXPECT_EQ(slurp(dir / "first.rc"), "0\n") << slurp(dir / "first.err");
    EXPECT_EQ(slurp(dir / "second.rc"), "2\n");
    EXPECT_NE(slurp(dir / "second.err").find("zanenc: out.flc is being written by another run"), std::string::npos)
        << slurp(dir / "second.err");
    EXPECT_EQ(slurp(dir / "third.rc"), "2\n");
    EXPECT_NE(slurp(dir / "third.err").find("out.flc is being written by another run"), std::string::npos)
        << slurp(dir / "third.err");
    EXPECT_EQ(slurp(dir / "out.flc").substr(4, 2), "\x12\xAF") << "the FLC of the first run";
}

// A whole PNG ends with its IEND chunk.
bool wholePng(const fs::path& p) {
    static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    std::string b = slurp(p);
    return b.size() > 12 && b.compare(b.size() - 12, 12, kEnd) == 0 && b.compare(1, 3, "PNG") == 0;
}

TEST_F(Outputs, ACaptureKilledOutrightLeavesNoPartialPng) {
    // In real time: the kill comes while frames are being written.
    auto r = sh("{ timeout 60 " + shellQuoted(ZANTOR_BIN) + " --display=none --capture=cap " +
                shellQuoted((kDemo / "demo.flc").string()) +
                " & pid=$!; i=0; while [ ! -e cap/frame00006.png ] && [ $i -lt 3000 ]; do sleep 0.002; i=$((i+1)); "
                "done; kill -KILL $pid; wait $pid; }");
    EXPECT_EQ(r.code, 128 + 9);
    size_t pngs = 0;
    for (const auto& e : fs::directory_iterator(dir / "cap")) {
        std::string name = e.path().filename().string();
        EXPECT_NE(name[0], '.') << "a file being written is left: " << name;
        if (e.path().extension() != ".png") continue;
        ++pngs;
        EXPECT_TRUE(wholePng(e.path())) << name;
    }
    EXPECT_GE(pngs, 6u);
    // The list names PNGs on disk only (the last one on disk may be
    // unlisted: killed between the two).
    std::string list = slurp(dir / "cap" / "frames.ffconcat");
    size_t listed = 0;
    for (size_t at = list.find("file "); at != std::string::npos; at = list.find("file ", at + 1)) {
        std::string name = list.substr(at + 5, list.find('\n', at) - at - 5);
        EXPECT_TRUE(fs::exists(dir / "cap" / name)) << name;
        ++listed;
    }
    EXPECT_GE(listed + 1, pngs);
}

TEST_F(Outputs, AFullDiskNamesTheFileAndTheReasonAndLeavesNothing) {
    fs::path small = dir / "small";
    ztest::SmallDisk disk(small, "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why;
    const std::string flc = shellQuoted((kDemo / "demo.flc").string());
    struct Case {
        std::string command, file;
        bool needs;
    };
    const bool gif = recording::gifSupported();
    auto video = [](recording::VideoKind k) { return recording::videoMissing(k, false).empty(); };
    const Case kCases[] = {
        {zantor("--capture=small/cap " + flc + " /N=1"), "small/cap/", true},
        {zantor("--export=small/out.gif " + flc + " /N=1"), "small/out.gif", gif},
        {zantor("--export=small/out.mp4 " + flc + " /N=1"), "small/out.mp4", video(recording::VideoKind::Mp4)},
        {zantor("--export=small/out.mkv " + flc + " /N=1"), "small/out.mkv", video(recording::VideoKind::Mkv)},
        {zantor("--export=small/out.webm " + flc + " /N=1"), "small/out.webm", video(recording::VideoKind::WebM)},
        {zantor("--thumbnail=256 " + flc + " small/thumb.png"), "small/thumb.png", true},
        {shellQuoted(kZanenc.string()) + " --gen=plasma --frames=8 small/out.fli", "small/out.fli", true},
    };
    for (const Case& c : kCases) {
        if (!c.needs) continue;
        SCOPED_TRACE(c.command);
        // The disk full but for a few pages: the first writes may go.
        ASSERT_EQ(sh("rm -rf small/* && { dd if=/dev/zero of=small/filler bs=4096 2>/dev/null; "
                     "truncate -s -16384 small/filler; }").code, 0);
        auto r = sh(c.command);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("cannot write " + c.file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;
        EXPECT_EQ(ztest::hiddenFilesIn(small), "");
        if (c.file.back() != '/') EXPECT_FALSE(fs::exists(dir / c.file));
    }
}

TEST_F(Outputs, ASignalWhileTheFilesAreFinishedStillEndsWith128PlusIt) {
    if (!ztest::haveFfmpeg() || !recording::videoMissing(recording::VideoKind::WebM, false).empty())
        GTEST_SKIP() << "no WebM export here";
    // The capture's list gets its last duration when the recording ends,
    // before the video is finished; VP9 then codes the frames it held back,
    // at twice the size, which takes a while: the signal comes then.
    auto r = sh("{ " + zantor("--capture=cap --scale=2 --export=out.webm " +
                              shellQuoted((kDemo / "demo.flc").string()) + " /N=1") +
                " 2>err.txt & pid=$!; i=0; while [ $i -lt 30000 ] && ! awk '/^file/ { f++ } /^duration/ { d++ } "
                "END { exit !(f > 0 && f == d) }' cap/frames.ffconcat 2>/dev/null; do i=$((i+1)); done; "
                "kill -TERM $pid; wait $pid; }");
    EXPECT_EQ(r.code, 128 + 15) << slurp(dir / "err.txt");
    std::string frames = ztest::commandOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                                              "stream=nb_read_frames -of csv=p=0 " +
                                              shellQuoted((dir / "out.webm").string()));
    EXPECT_EQ(std::atoi(frames.c_str()), 64) << "the video is whole";
    EXPECT_EQ(ztest::hiddenFilesIn(dir.path), "");
}

}  // namespace
