// Headless work that ends by itself and recordings that survive being cut
// short, with the real zantor binary: a recording without /N= holds one
// pass and ends; a play without a screen whose standard input is no
// terminal does the same, never reading the ring frame; /DEBUG's key wait takes the end of standard
// input; scripted keys still decide when they are given; a capture ended by
// SIGTERM or by a full disk lists exactly the PNGs on disk, each with its
// time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "emu/timer.h"
#include "encoder/encoder.h"
#include "host/record/recording.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";

// The header's frame count of an animation file.
int framesOf(const fs::path& anim) {
    std::string h = slurp(anim);
    return h.size() < 8 ? -1 : int(uint8_t(h[6]) | uint8_t(h[7]) << 8);
}

// The concat list read back: its files in order with their durations (-1
// when a file has none).
struct Listed {
    std::vector<std::string> files;
    std::vector<double> durations;
};
Listed readList(const fs::path& list) {
    Listed l;
    std::istringstream in(slurp(list));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "ffconcat version 1.0");
    for (std::string word; in >> word;) {
        if (word == "file") {
            std::string f;
            in >> f;
            l.files.push_back(f);
            l.durations.push_back(-1);
        } else if (word == "duration") {
            double d;
            in >> d;
            EXPECT_FALSE(l.durations.empty());
            if (!l.durations.empty()) l.durations.back() = d;
        }
    }
    return l;
}

std::vector<std::string> pngsIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every PNG on disk is listed, in order, with a duration above zero.
void expectListMatchesDisk(const fs::path& cap) {
    Listed l = readList(cap / "frames.ffconcat");
    EXPECT_EQ(l.files, pngsIn(cap));
    for (size_t i = 0; i < l.durations.size(); ++i) EXPECT_GT(l.durations[i], 0) << l.files[i];
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDemo / "demo.fli")) GTEST_FAIL() << "the demo files are built with the program";
    }
    // zantor without a screen, standard input closed.
    ztest::RunResult run(const std::string& args, const std::string& clock = "--clock=virtual") {
        return ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && timeout 60 " +
                                      shellQuoted(ZANTOR_BIN) + " --display=none " + clock + " " + args,
                                  dir);
    }
    ztest::ScratchDir dir{"zantor-headless"};
};

TEST_F(Headless, ARecordingWithoutPassesHoldsOnePassAndEnds) {
    std::vector<std::string> outputs = {"--capture=cap"};
    if (recording::gifSupported()) outputs.push_back("--export=out.gif");
    if (recording::videoMissing(recording::VideoKind::Mp4, false).empty()) outputs.push_back("--export=out.mp4");
    for (const char* demo : {"demo.fli", "demo.flc", "demo.flh"}) {
        for (const std::string& output : outputs) {
            // The HiColor GIF (a palette for each frame) is the GIF tests'.
            if (std::string(demo) == "demo.flh" && output == "--export=out.gif") continue;
            SCOPED_TRACE(std::string(demo) + " " + output);
            std::string card = std::string(demo) == "demo.flh" ? "--card=tseng4000 --hicolor-dac " : "";
            // In real time: it must end by itself (timeout would give 124).
            // Under AddressSanitizer the GIF's encoding takes longer than the
            // play itself; there the GIF plays on the virtual clock.
            std::string clock = "";
            if (kSanitized && output == "--export=out.gif") clock = "--clock=virtual";
            auto r = run(card + "--overwrite " + output + " " + shellQuoted((kDemo / demo).string()), clock);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.err.find("zantor: recorded one pass (no /N= given); /N=n plays and records n passes"),
                      std::string::npos)
                << r.err;
            if (output == "--capture=cap") {
                EXPECT_EQ(int(pngsIn(dir / "cap").size()), framesOf(kDemo / demo));
                expectListMatchesDisk(dir / "cap");
            }
        }
    }
    // /N= records every pass it plays; no line about it.
    auto two = run("--overwrite --capture=cap " + shellQuoted((kDemo / "demo.fli").string()) + " /N=2");
    EXPECT_EQ(two.code, 0);
    EXPECT_EQ(two.err, "");
    EXPECT_EQ(int(pngsIn(dir / "cap").size()), 2 * framesOf(kDemo / "demo.fli"));
}

// The one pass ends with its last frame, as /N=1 does: a ring frame cut
// short (or damaged) is never read, and every frame of the pass was shown.
TEST_F(Headless, OnePassNeverReadsTheRingFrame) {
    std::vector<enc::Frame> frames(6);
    for (size_t f = 0; f < frames.size(); ++f) {
        frames[f].pixels.assign(320 * 200, uint8_t(f + 1));
        for (size_t i = 0; i < 320 * 40; ++i) frames[f].pixels[(f * 7919 + i * 13) % (320 * 200)] = uint8_t(f * 40 + i);
        frames[f].palette.fill(uint8_t(f * 9));
    }
    enc::FlicOptions o;
    o.speed = 2;
    enc::Encoded whole = enc::encodeFlic(o, frames);
    o.ringFrame = false;
    enc::Encoded noRing = enc::encodeFlic(o, frames);
    ASSERT_TRUE(whole.ok && noRing.ok);
    size_t ring = whole.file.size() - noRing.file.size();
    ASSERT_GT(ring, 32u);
    enc::Bytes cut(whole.file.begin(), whole.file.end() - ring / 2);
    ASSERT_TRUE(enc::saveFile((dir.path / "cut.fli").string(), cut));
    // Its looping play and /N=2 do read the ring frame, and end there.
    auto looped = run("--keys=20:esc cut.fli");
    EXPECT_EQ(looped.code, 1) << looped.err;

    std::vector<std::string> outputs = {"--capture=cap"};
    if (recording::gifSupported()) outputs.push_back("--export=out.gif");
    if (recording::videoMissing(recording::VideoKind::Mp4, false).empty()) outputs.push_back("--export=out.mp4");
    for (const std::string& output : outputs) {
        for (const char* key : {"", " /KEY=5"}) {  // a digit stop key cannot end the play
            SCOPED_TRACE(output + key);
            auto r = run("--overwrite " + output + " cut.fli" + key);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.err.find("zantor: recorded one pass (no /N= given)"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("File too short"), std::string::npos) << r.err;
            if (output == "--capture=cap") {
                EXPECT_EQ(pngsIn(dir.path / "cap").size(), frames.size());
                expectListMatchesDisk(dir.path / "cap");
            } else {
                EXPECT_TRUE(fs::exists(dir.path / output.substr(9)));
            }
        }
    }
    auto plain = run("cut.fli </dev/null");
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.err.find("zantor: played one pass"), std::string::npos) << plain.err;
}

TEST_F(Headless, WithoutAWayForAKeyThePlayEndsAfterOnePass) {
    std::string fli = shellQuoted((kDemo / "demo.fli").string());
    for (const char* passes : {"", " /N=0"}) {
        SCOPED_TRACE(passes);
        auto plain = run(fli + passes);
        EXPECT_EQ(plain.code, 0) << plain.err;
        EXPECT_NE(plain.err.find("zantor: played one pass, as no key can come"), std::string::npos) << plain.err;
    }
    // The one pass is the player's /N=1: nine arguments leave it no room.
    auto nine = run(fli + " /STAY /TIME /FORCE /MODE=0 /MODE=0 /MODE=0 /MODE=0 /MODE=0");
    EXPECT_EQ(nine.code, 2);
    EXPECT_NE(nine.err.find("nine player arguments leave no room for the /N=1"), std::string::npos) << nine.err;

    // /DEBUG's wait takes the end of standard input as the key.
    auto debug = run(shellQuoted((kDemo / "demo.flc").string()) + " /DEBUG </dev/null", "");
    EXPECT_EQ(debug.code, 0) << debug.err;
    EXPECT_NE(debug.out.find("64 frames, 8 bits"), std::string::npos) << debug.out;

    // Scripted keys can come: the looping play goes on until theirs.
    int frames = framesOf(kDemo / "demo.fli");
    auto keyed = run("--capture=cap --keys=" + std::to_string(frames * 2 + 5) + ":x " + fli);
    EXPECT_EQ(keyed.code, 0) << keyed.err;
    EXPECT_EQ(keyed.err, "");
    EXPECT_GT(int(pngsIn(dir / "cap").size()), frames * 2);
}

// SIGTERM once a chosen frame is on disk, in real time: the list names
// exactly the PNGs on disk, the last with the time it was shown; the video
// made beside it is finished, with those frames and that time.
TEST_F(Headless, ACaptureEndedBySignalListsExactlyItsPngs) {
    bool video = recording::videoMissing(recording::VideoKind::Mp4, false).empty() &&
                 std::system("ffprobe -version >/dev/null 2>&1") == 0;
    for (int at : {1, 10, 30}) {
        SCOPED_TRACE(at);
        fs::remove_all(dir / "cap");
        char png[32];
        std::snprintf(png, sizeof png, "cap/frame%05d.png", at);
        std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && { " + shellQuoted(ZANTOR_BIN) +
                          " --display=none --overwrite --capture=cap " + (video ? "--export=v.mp4 " : "") +
                          shellQuoted((kDemo / "demo.flc").string()) +
                          " & pid=$!; i=0; while [ ! -e " + png +
                          " ] && [ $i -lt 600 ]; do sleep 0.01; i=$((i+1)); done; kill -TERM $pid; wait $pid; }";
        auto r = ztest::runCaptured(cmd, dir);
        EXPECT_EQ(r.code, 143) << r.err;
        size_t n = pngsIn(dir / "cap").size();
        EXPECT_GE(n, size_t(at));
        EXPECT_LT(n, size_t(framesOf(kDemo / "demo.flc"))) << "the signal came within the pass";
        expectListMatchesDisk(dir / "cap");
        if (!video) continue;
        Listed l = readList(dir / "cap" / "frames.ffconcat");
        double shown = 0;
        for (double d : l.durations) shown += d;
        std::string probe;
        std::string probeCmd = "ffprobe -v error -count_frames -select_streams v -show_entries "
                               "stream=nb_read_frames:format=duration -of default=nw=1 " +
                               shellQuoted((dir / "v.mp4").string());
        if (FILE* p = ::popen(probeCmd.c_str(), "r")) {
            char buf[512];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) probe.append(buf, got);
            ::pclose(p);
        }
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(n) + "\n"), std::string::npos) << probe;
        size_t d = probe.find("duration=");
        ASSERT_NE(d, std::string::npos) << probe;
        EXPECT_NEAR(std::atof(probe.c_str() + d + 9), shown, 0.0015) << probe;
    }
}

// A disk that fills: a tmpfs of 1 MB holds some of the FLC demo's frames.
TEST_F(Headless, ACaptureStoppedByAFullDiskListsExactlyItsPngs) {
    fs::path mnt = dir / "small";
    ztest::SmallDisk disk(mnt, "1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why;
    auto r = run("--capture=small/cap " + shellQuoted((kDemo / "demo.flc").string()));
    EXPECT_EQ(r.code, 2) << "a file that cannot be written";
    EXPECT_NE(r.err.find("capture stopped"), std::string::npos) << r.err;
    size_t n = pngsIn(mnt / "cap").size();
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, size_t(framesOf(kDemo / "demo.flc")));
    expectListMatchesDisk(mnt / "cap");
    Listed l = readList(mnt / "cap" / "frames.ffconcat");
    // The last frame was shown until the frame that could not be written.
    ASSERT_FALSE(l.durations.empty());
    EXPECT_NEAR(l.durations.back(), l.durations.front(), 0.0005);
}

// A folder that stops taking files (its write permission taken away while
// the capture runs, as an unprivileged user, since root writes anyway):
// the list names exactly the PNGs that were written.
TEST_F(Headless, ACaptureStoppedByAReadOnlyFolderListsExactlyItsPngs) {
    if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv to run the capture as an unprivileged user";
    fs::permissions(dir.path, fs::perms::all);
    fs::create_directories(dir / "cap");
    fs::permissions(dir / "cap", fs::perms::all);
    std::string cmd = "cd " + shellQuoted(dir.path.string()) +
                      " && { setpriv --reuid=65534 --regid=65534 --clear-groups " + shellQuoted(ZANTOR_BIN) +
                      " --display=none --capture=cap " + shellQuoted((kDemo / "demo.flc").string()) +
                      " & pid=$!; i=0; while [ ! -e cap/frame00008.png ] && [ $i -lt 600 ]; do sleep 0.01; "
                      "i=$((i+1)); done; chmod 555 cap; wait $pid; }";
    auto r = ztest::runCaptured(cmd, dir);
    fs::permissions(dir / "cap", fs::perms::all);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("capture stopped"), std::string::npos) << r.err;
    size_t n = pngsIn(dir / "cap").size();
    EXPECT_GE(n, 8u);
    EXPECT_LT(n, size_t(framesOf(kDemo / "demo.flc")));
    expectListMatchesDisk(dir / "cap");
}

}  // namespace
