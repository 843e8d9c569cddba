// Video export read back by ffprobe and ffmpeg: every frame at the play's
// due time to the millisecond, as many frames as the play showed, the
// play's duration, the codecs and pixel formats browsers play; --lossless
// gives the capture's exact pixels (FFV1 in Matroska, H.264 RGB in MP4,
// VP9 RGB in WebM; --aspect=4:3 applied); the errors that are the user's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/record/recording.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

// Tests join this path with a demo's name and quote the result, because the program runs from
// another directory.
const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";

using ztest::haveFfmpeg;
std::string output(const std::string& cmd) { return ztest::commandOutput(cmd); }

// The capture's frames with their due times in whole milliseconds from the
// first, and the play's end: the sums of the list's durations.
struct Due {
    // Names as the list gives them, relative to the capture directory, so a reader has to put that
    // directory in front.
    std::vector<std::string> files;
    std::vector<long> ms;  // one more than files: the end
};
// Reads the list word by word and acts on just two keywords, file and duration; other words are
// passed over. A name or a duration ends at the next white space.
Due dueTimes(const fs::path& cap) {
    Due d;
    std::istringstream in(slurp(cap / "frames.ffconcat"));
    // The sum stays in microseconds and only the running total is rounded, so rounding errors do
    // not add up. Two durations of 0.028571 give 29 and then 57 ms; rounding each one first would
    // give 58.
    long long us = 0;
    d.ms.push_back(0);
    for (std::string word; in >> word;) {
        if (word == "file") {
            std::string f;
            in >> f;
            d.files.push_back(f);
        } else if (word == "duration") {
            std::string t;
            in >> t;
            size_t dot = t.find('.');
            // The digits after the dot are taken as a whole number of microseconds, which requires
            // exactly six of them: 0.028571 adds 28571.
            us += std::atoll(t.substr(0, dot).c_str()) * 1000000 + std::atoll(t.substr(dot + 1).c_str());
            d.ms.push_back(long((us + 500) / 1000));
        }
    }
    return d;
}

// Each test gets a scratch directory of its own, and the program runs inside it.
class VideoExport : public ::testing::Test {
protected:
    // Missing demo files fail the test, since the build makes them; missing ffmpeg tools only skip
    // it. Either way the test body does not run.
    void SetUp() override {
        if (!fs::exists(kDemo / "demo.fli")) GTEST_FAIL() << "the demo files are built with the program";
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    // The cd makes relative names such as cap and v.mp4 land in the scratch directory. After 120
    // seconds timeout ends a hanging run with a nonzero code. The shell sees args as they are, so
    // callers must quote paths themselves.
    ztest::RunResult run(const std::string& args) {
        return ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && timeout 120 " +
                                      shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual " + args,
                                  dir);
    }
    ztest::ScratchDir dir{"zantor-video"};
};

TEST_F(VideoExport, EveryFrameAtThePlaysDueTime) {
    const struct {
        const char* ext;
        recording::VideoKind kind;
        const char* codec;
    } kKinds[] = {{"mp4", recording::VideoKind::Mp4, "h264"},
                  {"mkv", recording::VideoKind::Mkv, "h264"},
                  {"webm", recording::VideoKind::WebM, "vp9"}};
    for (const auto& k : kKinds) {
        std::string missing = recording::videoMissing(k.kind, false);
        // The skip returns from the whole test, so the kinds after this one in the table are not
        // tried either.
        if (!missing.empty()) GTEST_SKIP() << missing;
        for (const char* demo : {"demo.fli", "demo.flc"}) {
            // Two passes add a pass boundary, where two frames can fall due within the same
            // millisecond.
            for (const char* passes : {"", " /N=2"}) {
                SCOPED_TRACE(std::string(demo) + " ." + k.ext + passes);
                std::string video = std::string("v.") + k.ext;
                // One run writes both the capture and the video, so both describe the same play.
                // The names are used again by the next run, hence --overwrite.
                auto r = run("--overwrite --capture=cap --export=" + video + " " +
                             shellQuoted((kDemo / demo).string()) + passes);
                ASSERT_EQ(r.code, 0) << r.err;
                Due due = dueTimes(dir / "cap");
                // The loop below indexes ms by frame and the duration check takes its last entry
                // as the end.
                ASSERT_EQ(due.ms.size(), due.files.size() + 1);

                std::string path = shellQuoted((dir / video).string());
                std::istringstream frames(output("ffprobe -v error -select_streams v -show_entries frame=pts_time "
                                                 "-of csv=p=0 " + path));
                // ffprobe prints seconds; rounding instead of truncating keeps a product like
                // 28.9999 at 29.
                std::vector<long> got;
                for (std::string line; std::getline(frames, line);)
                    if (!line.empty()) got.push_back(std::lround(std::atof(line.c_str()) * 1000));
                ASSERT_EQ(got.size(), due.files.size()) << "a video frame for every frame shown";
                // A frame shown within the millisecond of the one before (the
                // first frame of a pass of /N= comes at once after the last of
                // the pass before) is a millisecond after it.
                long before = -1;
                for (size_t i = 0; i < got.size(); ++i) {
                    // Due times 0, 29, 29, 57 are expected at 0, 29, 30, 57. Because before holds
                    // the expected time and not the due one, a third frame due at 29 would be
                    // expected at 31. Starting from -1 lets the first frame stand at 0.
                    long expected = std::max(due.ms[i], before + 1);
                    ASSERT_EQ(got[i], expected) << "frame " << i + 1 << " due at " << due.ms[i];
                    before = expected;
                }

                std::string stream = output("ffprobe -v error -select_streams v -show_entries "
                                            "stream=codec_name,pix_fmt:format=duration -of default=nw=1 " + path);
                EXPECT_NE(stream.find(std::string("codec_name=") + k.codec), std::string::npos) << stream;
                EXPECT_NE(stream.find("pix_fmt=yuv420p"), std::string::npos) << stream;
                // Only the container's duration is asked for, so the first match is the right one;
                // the 9 added below is the length of "duration=".
                size_t at = stream.find("duration=");
                ASSERT_NE(at, std::string::npos) << stream;
                EXPECT_EQ(std::lround(std::atof(stream.c_str() + at + 9) * 1000), due.ms.back())
                    << "the video lasts as long as the play: " << stream;
            }
        }
    }
}

TEST_F(VideoExport, LosslessExportsHoldTheCapturesPixels) {
    const struct {
        const char* demo;
        const char* options;
        // The size expected of both the captured PNGs and the decoded video; it also sets the
        // bytes per frame below.
        uint32_t w, h;
        const char* ext;
        recording::VideoKind kind;
        const char* codec;
    } kCases[] = {
        {"demo.flc", "", 640, 480, "mkv", recording::VideoKind::Mkv, "ffv1"},
        {"demo.fli", "--aspect=square ", 320, 200, "mkv", recording::VideoKind::Mkv, "ffv1"},
        {"demo.flh", "--card=tseng4000 --hicolor-dac ", 640, 480, "mkv", recording::VideoKind::Mkv, "ffv1"},
        {"demo.fli", "", 320, 200, "mp4", recording::VideoKind::Mp4, "h264"},
        {"demo.fli", "", 320, 200, "webm", recording::VideoKind::WebM, "vp9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.demo) + " " + c.options + c.ext);
        std::string missing = recording::videoMissing(c.kind, true);
        if (!missing.empty()) GTEST_SKIP() << missing;
        std::string video = std::string("v.") + c.ext;
        auto r = run(std::string("--overwrite --lossless --capture=cap --export=") + video + " " + c.options +
                     shellQuoted((kDemo / c.demo).string()));
        ASSERT_EQ(r.code, 0) << r.err;
        fs::path raw = dir / "v.rgb";
        // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, which
        // would upset the frame count. The -y replaces the v.rgb of the case before.
        std::string cmd = "ffmpeg -v error -i " + shellQuoted((dir / video).string()) +
                          " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + shellQuoted(raw.string());
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_NE(output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                         shellQuoted((dir / video).string())).find(c.codec),
                  std::string::npos);
        std::string all = slurp(raw);
        Due due = dueTimes(dir / "cap");
        // Three bytes a pixel without padding, so 320 x 200 makes 192000 bytes and frame i starts
        // at i * 192000.
        size_t size = size_t(c.w) * c.h * 3;
        ASSERT_EQ(all.size(), size * due.files.size());
        for (size_t i = 0; i < due.files.size(); ++i) {
            ztest::PngPicture png;
            ASSERT_TRUE(ztest::readPng((dir / "cap" / due.files[i]).string(), png));
            ASSERT_EQ(png.width, c.w);
            ASSERT_EQ(png.height, c.h);
            std::string rgb;
            // Each pixel is packed with red in bits 16 to 23, and the casts keep the low eight
            // bits: 0x123456 becomes the bytes 12, 34, 56, the order of rgb24.
            for (uint32_t p : png.rgb) rgb += char(p >> 16), rgb += char(p >> 8), rgb += char(p);
            // Comparing inside ASSERT_TRUE keeps a mismatch from printing whole frames of raw
            // bytes.
            ASSERT_TRUE(all.compare(i * size, size, rgb) == 0) << "frame " << i + 1;
        }
    }
}

TEST_F(VideoExport, TheUsersErrorsEndWithExitTwoAndLeaveNothing) {
    std::string fli = shellQuoted((kDemo / "demo.fli").string());
    { std::ofstream(dir / "old.mp4") << "the old one"; }
    const struct {
        std::string args;
        const char* says;
    } kCases[] = {
        {"--export=v.avi " + fli, "writes .gif, .mp4, .mkv or .webm files"},
        {"--export=old.mp4 " + fli, "already exists; --overwrite replaces it"},
        {"--export=nowhere/v.mp4 " + fli, "cannot write nowhere/v.mp4"},
        {"--lossless=1 --export=v.mp4 " + fli, "--lossless takes no value"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto r = run(c.args);
        // Code 2 also tells a refusal from a run cut off by timeout, which ends with 124.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The refused export must leave the existing file's content as it was.
    EXPECT_EQ(slurp(dir / "old.mp4"), "the old one");
    // The directory iterator leaves out . and .., so a name with a leading dot here is a real
    // leftover.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a file being written is left: " << e.path();
}

}  // namespace
