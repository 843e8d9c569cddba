// The sound of a file with audio records in the recordings: --capture's
// audio.wav, and the sound track of each video kind read back by ffprobe
// and ffmpeg: the samples of the records played (exactly where the track is
// lossless, within the codec's error where not), and as long as the video;
// in the one pass of a recording without /N= as in /N=1, and pass after
// pass in /N=2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "host/record/recording.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

// The plays recorded: the player's arguments after the file, the passes.
const struct Play {
    const char* args;
    int passes;
} kPlays[] = {{"", 1}, {"/N=1", 1}, {"/N=2", 2}};

struct SoundRecording : ::testing::Test {
    ztest::ScratchDir dir{"zantor-sound-export"};
    std::vector<uint8_t> pass;  // the records of frames 1-10 (not the ring frame's)

    void SetUp() override {
        // 10 frames (and the ring frame) of 100 ms at 22,050 Hz: a 220 Hz
        // tone whose loudness changes from frame to frame (the ring
        // frame's record too).
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        o.width = 64;
        o.height = 40;
        o.speed = 100;
        enc::Encoded e = enc::encodeFlic(o, enc::demo::plasma(64, 40, 10));
        ASSERT_TRUE(e.ok) << e.error;
        enc::FileShape s;
        s.sound.rate = 22050;
        s.sound.perFrame = 2205;
        for (int i = 0; i < 11 * 2205; ++i)
            s.sound.samples.push_back(
                uint8_t(std::lround(128 + (20 + 6 * (i / 2205)) * std::sin(2 * M_PI * 220 * i / 22050.0))));
        std::string error;
        ASSERT_TRUE(enc::reshapeFile(e, s, error)) << error;
        ASSERT_TRUE(enc::saveFile((dir.path / "S.FLC").string(), e.file));
        pass.assign(s.sound.samples.begin(), s.sound.samples.begin() + 10 * 2205);
    }

    // The sound of the passes of a play.
    std::vector<uint8_t> played(const Play& p) const {
        std::vector<uint8_t> all;
        for (int n = 0; n < p.passes; ++n) all.insert(all.end(), pass.begin(), pass.end());
        return all;
    }

    // What a command writes on its standard output.
    std::string output(const std::string& cmd) { return ztest::runCaptured(cmd, dir.path).out; }

    ztest::RunResult zantor(const std::string& options, const Play& p = kPlays[1]) {
        return ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && timeout 120 " + shellQuoted(ZANTOR_BIN) +
                                      " --display=none --clock=virtual --overwrite " + options + " S.FLC " + p.args,
                                  dir);
    }
};

TEST_F(SoundRecording, CaptureWritesTheSoundAsAudioWav) {
    for (const Play& p : kPlays) {
        SCOPED_TRACE(std::string("S.FLC ") + p.args);
        fs::remove_all(dir.path / "cap");
        ztest::RunResult r = zantor("--capture=cap", p);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string wav = slurp(dir.path / "cap" / "audio.wav");
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        const uint8_t* h = reinterpret_cast<const uint8_t*>(wav.data());
        EXPECT_EQ(h[22] | h[23] << 8, 1);                                            // mono
        EXPECT_EQ(uint32_t(h[24] | h[25] << 8 | h[26] << 16 | h[27] << 24), 22050u);  // rate
        EXPECT_EQ(h[34], 8);                                                         // unsigned 8-bit
        EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.end()), played(p)) << "the frames' 1.0 s of sound a pass";
        // As long as the frames the list gives.
        std::istringstream list(slurp(dir.path / "cap" / "frames.ffconcat"));
        double frames = 0, d;
        for (std::string key; list >> key;)
            if (key == "duration" && list >> d) frames += d;
        EXPECT_NEAR(frames, (wav.size() - 44) / 22050.0, 0.1);
    }
}

TEST_F(SoundRecording, VideosCarryTheSoundTrack) {
    if (std::system("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    struct Case {
        const char* name;
        const char* options;
        const char* codec;
        bool exact;
    } cases[] = {
        {"s.mp4", "", "aac", false},
        {"s.webm", "", "opus", false},
        {"s.mkv", "", "flac", true},
        {"l.mkv", "--lossless", "pcm_u8", true},
        {"l.mp4", "--lossless", "flac", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = fs::path(c.name).extension().string().substr(1);
        std::string missing = recording::videoMissing(
            kind == "mp4" ? recording::VideoKind::Mp4 : kind == "mkv" ? recording::VideoKind::Mkv : recording::VideoKind::WebM,
            std::string(c.options) == "--lossless");
        if (!missing.empty()) {
            std::printf("%s: %s\n", c.name, missing.c_str());
            continue;
        }
        for (const Play& p : kPlays) {
            SCOPED_TRACE(std::string("S.FLC ") + p.args);
            ztest::RunResult r = zantor(std::string(c.options) + " --export=" + c.name, p);
            ASSERT_EQ(r.code, 0) << r.err;
            const std::string file = shellQuoted((dir.path / c.name).string());
            EXPECT_EQ(output("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels -of csv=p=0 " + file),
                      std::string(c.codec) + ",1\n");
            // Both tracks as long as the play's 10 frames of 100 ms a pass,
            // and as each other, within a frame.
            double ends[2];
            for (const char* track : {"v", "a"}) {
                const std::string d = output("ffprobe -v error -select_streams " + std::string(track) +
                                             " -show_entries packet=pts_time,duration_time -of csv=p=0 " + file);
                // The last packet's end; where a container keeps no duration
                // of its own (Matroska's video), the gap before it.
                double end = 0, last = -1, gap = 0;
                for (size_t at = 0; at < d.size();) {
                    size_t line = d.find('\n', at);
                    const std::string l = d.substr(at, line - at);
                    at = line == std::string::npos ? d.size() : line + 1;
                    double pts = 0, dur = 0;
                    const int got = std::sscanf(l.c_str(), "%lf,%lf", &pts, &dur);
                    if (got < 1) continue;
                    if (last >= 0 && pts > last) gap = pts - last;
                    last = std::max(last, pts);
                    end = std::max(end, pts + (got == 2 ? dur : gap));
                }
                EXPECT_NEAR(end, 1.0 * p.passes, 0.1) << track << " track";
                ends[*track == 'a'] = end;
            }
            EXPECT_NEAR(ends[0], ends[1], 0.1);
            // The sound decoded at the records' own rate and format.
            const std::string raw = output("ffmpeg -v error -i " + file + " -map 0:a -f u8 -ac 1 -ar 22050 -");
            const std::vector<uint8_t> played = this->played(p);
            ASSERT_GE(raw.size(), played.size());
            std::vector<uint8_t> heard(raw.begin(), raw.begin() + long(played.size()));
            if (c.exact) {
                EXPECT_EQ(heard, played);
                EXPECT_EQ(raw.size(), played.size());
                continue;
            }
            double error = 0, signal = 0;
            for (size_t i = 0; i < played.size(); ++i) {
                error += std::pow(double(heard[i]) - played[i], 2);
                signal += std::pow(double(played[i]) - 128, 2);
            }
            const double snr = 10 * std::log10(signal / std::max(error, 1.0));
            std::printf("%s %s: %.1f dB signal to error\n", c.name, p.args, snr);
            EXPECT_GT(snr, 15.0) << "the sound lost to the codec";
        }
    }
}

TEST_F(SoundRecording, AFrameTimeOfItsOwnLeavesTheSoundOut) {
    ztest::RunResult r = zantor("--fps=25 --capture=cap");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the sound is left out"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "cap" / "audio.wav"));
}

}  // namespace
