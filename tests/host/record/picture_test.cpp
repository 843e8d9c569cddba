// What a recording holds and how it is timed, read back by ffprobe, ffmpeg
// and the PNG reader: the animation's own picture (64x48, 333x401, 320x200,
// a 321x240 file clipped by its mode, --frame=screen), the pixels' aspect
// of 320x200 videos, --scale=auto against the capture (PSNR), --chroma,
// the lossless MP4 warning, --fps and a file of speed 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/record/recording.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

const fs::path kZanenc = fs::path(ZANTOR_BUILD_DIR) / "zanenc";

using ztest::haveFfmpeg;

// A command's output without the line end (and ffprobe's trailing comma).
std::string output(const std::string& cmd) {
    // Line ends and commas are stripped in any mix, so "64,48,\n" becomes "64,48". A command that
    // prints nothing gives an empty string, which then fails the comparison in the test.
    std::string out = ztest::commandOutput(cmd);
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

// The false asks about the ordinary, lossy export; lossless needs its own query with true, as the
// chroma test makes. ffmpeg is required too, because the checks read the video back with it.
bool video(recording::VideoKind k) { return haveFfmpeg() && recording::videoMissing(k, false).empty(); }

class Pictures : public ::testing::Test {
protected:
    // The command runs inside the scratch directory, so tests pass bare file names and find the
    // results under dir. A hang is cut off after 120 seconds and shows up as a non-zero code.
    ztest::RunResult zantor(const std::string& args) {
        return ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && timeout 120 " +
                                      shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual " + args,
                                  dir);
    }
    // An FLC of our encoder's sunset (sharp-edged bands of a few colours).
    void make(const std::string& name, const std::string& options) {
        // A failed ASSERT here leaves only this helper; the calling test runs on. The six frames
        // are what the duration counts further down rely on, and --overwrite lets a loop make the
        // same name again.
        ASSERT_EQ(std::system((shellQuoted(kZanenc.string()) + " --overwrite --gen=sunset --frames=6 " + options + " " +
                               shellQuoted((dir / name).string()) + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    // csv=p=0 drops the section name, leaving bare values joined by commas, such as "320,200,5:6".
    std::string probe(const std::string& file, const std::string& entries) {
        return output("ffprobe -v error -select_streams v -show_entries stream=" + entries + " -of csv=p=0 " +
                      shellQuoted((dir / file).string()));
    }
    // An unreadable PNG gives a word instead of a size, so the comparison fails with a telling
    // message.
    std::string pngSize(const fs::path& p) {
        ztest::PngPicture png;
        if (!ztest::readPng(p.string(), png)) return "unreadable";
        return std::to_string(png.width) + "x" + std::to_string(png.height);
    }
    ztest::ScratchDir dir{"zantor-pictures"};
};

TEST_F(Pictures, TheAnimationsOwnPictureInEveryOutput) {
    const struct {
        const char* size;
        const char* options;  // to zantor
        const char* shown;    // the capture's, the GIF's and WebM's size
        const char* mp4;      // H.264 4:2:0: even
        // 5:6 makes 320x200 fill a 4:3 screen: 320 * 5/6 is about 266.7, and 266.7 / 200 is 4:3.
        const char* sar;      // of the MP4
        const char* says;     // on standard error
    } kCases[] = {
        {"64x48", "", "64x48", "64x48", "1:1", ""},
        {"333x401", "", "333x401", "334x402", "1:1", "stored as 334x402"},
        {"320x200", "", "320x200", "320x200", "5:6", ""},
        {"320x200", "--aspect=square ", "320x200", "320x200", "1:1", ""},
        {"64x48", "--frame=screen ", "320x200", "320x200", "5:6", ""},
        {"321x240", "", "320x200", "320x200", "5:6", "the animation is 321x240; the screen shows 320x200 of it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.options);
        make("a.flc", std::string("--size=") + c.size);
        // Frames of the case before must go first, or a stale frame00001.png could be measured.
        fs::remove_all(dir / "cap");
        auto r = zantor(std::string("--overwrite --capture=cap --export=a.gif ") + c.options + "a.flc");
        ASSERT_EQ(r.code, 0) << r.err;
        // Messages are gathered over the capture and MP4 runs, since the note about an even size
        // concerns the MP4 alone.
        std::string said = r.err;
        EXPECT_EQ(pngSize(dir / "cap" / "frame00001.png"), c.shown);
        // 1024 is larger than every picture here, and the expected sizes show it acts as a limit:
        // 64x48 is not enlarged.
        auto t = zantor(std::string("--thumbnail=1024 ") + c.options + "a.flc t.png");
        ASSERT_EQ(t.code, 0) << t.err;
        // The thumbnail keeps the 4:3 screen's shape of 320x200 pictures.
        EXPECT_EQ(pngSize(dir / "t.png"), std::string(c.shown) == "320x200" ? "320x240" : c.shown);
        if (haveFfmpeg() && recording::gifSupported()) EXPECT_EQ(probe("a.gif", "width,height"), std::string(c.shown).replace(std::string(c.shown).find('x'), 1, ","));
        if (video(recording::VideoKind::Mp4)) {
            auto v = zantor(std::string("--overwrite --export=a.mp4 ") + c.options + "a.flc");
            ASSERT_EQ(v.code, 0) << v.err;
            said += v.err;
            std::string mp4 = c.mp4;
            // The expected size is rewritten to ffprobe's form: "334x402" with "1:1" becomes
            // "334,402,1:1".
            EXPECT_EQ(probe("a.mp4", "width,height,sample_aspect_ratio"), mp4.replace(mp4.find('x'), 1, ",") + "," + c.sar);
        }
        if (video(recording::VideoKind::WebM)) {
            auto v = zantor(std::string("--overwrite --export=a.webm ") + c.options + "a.flc");
            ASSERT_EQ(v.code, 0) << v.err;
            std::string webm = c.shown;
            EXPECT_EQ(probe("a.webm", "width,height"), webm.replace(webm.find('x'), 1, ","));
            // WebM keeps the shape as the whole size to display: 267x200.
            if (std::string(c.sar) == "5:6") {
                // The ratio arrives as "a:b"; atof stops at the colon, and the second call starts
                // just after it. 267/200 is 1.335, about 0.0017 from 4:3 and so within the
                // tolerance, while 266/200 would miss it.
                std::string dar = probe("a.webm", "display_aspect_ratio");
                EXPECT_NEAR(std::atof(dar.c_str()) / std::atof(dar.c_str() + dar.find(':') + 1), 4.0 / 3, 0.003) << dar;
            }
        }
        // An empty text is found in any string, so cases without a message pass here whatever was
        // said.
        if (video(recording::VideoKind::Mp4)) EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    // A 320x200 HiColor file is shown in a 640x480 mode: its pixels are
    // square there.
    if (video(recording::VideoKind::Mp4)) {
        ASSERT_EQ(std::system((shellQuoted(kZanenc.string()) + " --overwrite --gen=balls --frames=3 --size=320x200 " +
                               shellQuoted((dir / "h.flh").string()) + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        auto v = zantor("--card=tseng4000 --hicolor-dac --export=h.mp4 h.flh");
        ASSERT_EQ(v.code, 0) << v.err;
        EXPECT_EQ(probe("h.mp4", "width,height,sample_aspect_ratio"), "320,200,1:1");
    }
}

// PSNR in RGB of every frame of a video against the capture scaled the same
// way (nearest neighbour): the mean over the frames.
double psnrAgainstCapture(const fs::path& dir, const std::string& video, int scale) {
    // Failures come back as negative numbers: -1 when ffmpeg cannot decode the video, -2 when it
    // holds fewer frames than the capture, -3 when no captured PNG could be read.
    fs::path raw = dir / (video + ".rgb");
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate; raw frame i
    // must be the picture of PNG i.
    std::string cmd = "ffmpeg -v error -i " + shellQuoted((dir / video).string()) +
                      " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + shellQuoted(raw.string());
    if (std::system(cmd.c_str()) != 0) return -1;
    std::string all = slurp(raw);
    double sum = 0;
    int n = 0;
    // The capture sets the number of frames compared: counting starts at 1, as its file names do,
    // and the first PNG that cannot be read ends the loop.
    for (int i = 1;; ++i) {
        char cap[32];
        std::snprintf(cap, sizeof cap, "frame%05d.png", i);
        ztest::PngPicture c;
        if (!ztest::readPng((dir / "cap" / cap).string(), c)) break;
        const uint32_t w = c.width * uint32_t(scale), h = c.height * uint32_t(scale);
        // Bytes of one raw frame, three to a pixel: 1280x800 takes 3,072,000. Frame i therefore
        // starts at size * (i - 1).
        const size_t size = size_t(w) * h * 3;
        if (all.size() < size * i) return -2;
        const unsigned char* v = reinterpret_cast<const unsigned char*>(all.data()) + size * (i - 1);
        double sq = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Integer division maps each scale by scale block back to one captured pixel: at
                // scale 4, columns 0 to 3 all read column 0.
                uint32_t b = c.rgb[size_t(y / uint32_t(scale)) * c.width + x / uint32_t(scale)];
                const unsigned char* a = v + (size_t(y) * w + x) * 3;
                for (int k = 0; k < 3; ++k) {
                    // The captured pixel is packed with red highest, so shifts of 16, 8 and 0
                    // follow the r, g, b byte order of the raw frame.
                    double d = double(a[k]) - double(b >> (16 - 8 * k) & 0xFF);
                    sq += d * d;
                }
            }
        // size counts channels, so the quotient is the mean squared error per channel. The floor
        // avoids dividing by zero: an identical frame scores about 138 dB instead of infinity.
        sum += 10 * std::log10(255.0 * 255.0 / std::max(sq / double(size), 1e-9));
        ++n;
    }
    return n ? sum / n : -3;
}

TEST_F(Pictures, ScaleAutoKeepsPixelArtSharpInVideo) {
    if (!video(recording::VideoKind::Mp4)) GTEST_SKIP() << "no MP4 export here";
    make("p.flc", "--size=320x200");
    // This one capture serves as the reference for both videos; it holds the unscaled 320x200
    // pixels, which the comparison enlarges itself.
    ASSERT_EQ(zantor("--capture=cap --export=one.mp4 --aspect=square p.flc /N=1").code, 0);
    auto r = zantor("--export=auto.mp4 --scale=auto p.flc /N=1");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(probe("auto.mp4", "width,height,sample_aspect_ratio"), "1280,800,5:6");
    double one = psnrAgainstCapture(dir, "one.mp4", 1), four = psnrAgainstCapture(dir, "auto.mp4", 4);
    std::printf("PSNR against the capture: --scale=1 %.1f dB, --scale=auto (4) %.1f dB\n", one, four);
    EXPECT_GT(four, 38.0);
    // 4:2:0 stores one colour sample for each 2x2 pixels. At scale 4 such a group lies inside one
    // enlarged pixel, while at scale 1 it mixes four different ones, which blurs coloured edges.
    EXPECT_GT(four, one + 5.0);
}

TEST_F(Pictures, ChromaAndTheLosslessMp4Warning) {
    make("c.flc", "--size=64x48");
    if (video(recording::VideoKind::Mp4)) {
        auto refused = zantor("--chroma=444 --export=c.mp4 c.flc");
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("--chroma=444 goes into .webm"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir / "c.mp4"));
        // Lossless MP4 can be missing where the ordinary kind is present, so it is asked for
        // separately. The warning does not stop the export: the code stays 0.
        if (recording::videoMissing(recording::VideoKind::Mp4, true).empty()) {
            auto lossless = zantor("--lossless --export=c.mp4 c.flc");
            EXPECT_EQ(lossless.code, 0) << lossless.err;
            EXPECT_NE(lossless.err.find("browsers show in false colours; lossless .webm keeps the exact pixels"),
                      std::string::npos)
                << lossless.err;
        }
    }
    if (video(recording::VideoKind::WebM)) {
        auto full = zantor("--chroma=444 --export=c.webm c.flc");
        ASSERT_EQ(full.code, 0) << full.err;
        // VP9's Profile 1 is the 8-bit profile for chroma finer than 4:2:0, so both fields must
        // change together.
        EXPECT_EQ(probe("c.webm", "profile,pix_fmt"), "Profile 1,yuv444p");
        EXPECT_EQ(zantor("--chroma=422 --export=d.webm c.flc").code, 2);
    }
}

// The capture list's durations in seconds.
std::vector<double> durations(const fs::path& list) {
    std::vector<double> d;
    std::string s = slurp(list);
    // The 9 added below is the length of "duration "; atof then reads up to the line end.
    for (size_t at = s.find("duration "); at != std::string::npos; at = s.find("duration ", at + 1))
        d.push_back(std::atof(s.c_str() + at + 9));
    return d;
}

TEST_F(Pictures, FrameTimesOfFpsAndOfASpeedZeroFile) {
    make("zero.flc", "--size=64x48 --speed-raw=0");
    make("zero.fli", "--size=64x48 --speed-raw=0 --kind=fli");
    make("paced.flc", "--size=64x48 --speed-ms=100");
    // An --fps value sets the frame time over the file's own speed, whether that is 0 or 100 ms:
    // 12.5 frames a second gives 0.080 s.
    const struct {
        const char* args;
        double seconds;  // each frame
        const char* says;
    } kCases[] = {
        {"zero.flc", 0.070, "the file's speed is 0 (no wait between frames): each frame is recorded for 70 ms"},
        {"zero.fli", 5.0 / 70, "each frame is recorded for 5/70 s, the FLI default"},
        {"--fps=25 zero.flc", 0.040, ""},
        {"--fps=30000/1001 paced.flc", 1001.0 / 30000, ""},
        {"--fps=12.5 paced.flc", 0.080, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(dir / "cap");
        auto r = zantor(std::string("--capture=cap ") + c.args + " /N=2");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The empty text above matches anything, so these cases need the opposite check: with
        // --fps given, the speed of 0 must not be mentioned.
        if (!*c.says) EXPECT_EQ(r.err.find("speed is 0"), std::string::npos) << r.err;
        std::vector<double> d = durations(dir / "cap" / "frames.ffconcat");
        // Six frames in each of two passes.
        ASSERT_EQ(d.size(), 12u);
        double total = 0;
        for (double x : d) {
            EXPECT_NEAR(x, c.seconds, 0.0000021);  // a microsecond and a timer cycle
            total += x;
        }
        // Rounding each time alone would fail here: 1001/30000 s rounds to 0.033367, and twelve of
        // those make 0.400404 instead of 0.4004, 4 microseconds too long.
        EXPECT_NEAR(total, 12 * c.seconds, 0.000002) << "no rounding error is gathered";
        if (recording::gifSupported()) {
            ASSERT_EQ(zantor(std::string("--overwrite --export=t.gif ") + c.args + " /N=1").code, 0);
            // GIF delays count in hundredths of a second, so the single pass of six frames may be
            // off by about one: 30/70 s is 0.4286, stored at best as 0.43.
            if (haveFfmpeg())
                EXPECT_NEAR(std::atof(probe("t.gif", "duration").c_str()), 6 * c.seconds, 0.011);
        }
    }
    // Zero, 1001 and a word are refused with code 2, though the fraction 30000/1001 and the
    // decimal 12.5 are accepted above.
    EXPECT_EQ(zantor("--fps=0 --capture=cap zero.flc").code, 2);
    EXPECT_EQ(zantor("--fps=1001 --capture=cap zero.flc").code, 2);
    EXPECT_EQ(zantor("--fps=abc --capture=cap zero.flc").code, 2);
}

}  // namespace
