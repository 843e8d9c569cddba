// Recording a play with the real zantor binary, read back by other tools:
// the GIF through Pillow and ffmpeg (frames, pixels, delays, looping), the
// capture's concat list through ffmpeg into an MP4, old frame files kept
// unless --overwrite, and the progress line.  Tools that are missing make
// their tests skip with the reason.  The timing pieces are tested directly.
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

#include "emu/timer.h"
#include "encoder/encoder.h"
#include "host/record/recording.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;
using ztest::slurp;

// The animations built beside the program. The fixture checks for demo.fli before each test, while
// the timing and shape tests below need no files at all.
const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";

// --- timing and shape, without the program ---------------------------------

TEST(Timing, RoundingErrorsAreCarriedSoTheSumStaysExact) {
    // Frames 1/30 s apart: 3.33 hundredths each, so whole hundredths go
    // 3, 4, 3, ... and n frames last exactly round(n / 0.3) hundredths.
    recording::Timeline t;
    // Timer::kHz is used as ticks per second, so this is a thirtieth of a second rounded down to
    // whole ticks.
    const uint64_t step = emu::Timer::kHz / 30;
    // 31 frames give 30 intervals. The start at 1000 instead of 0 checks that times are counted
    // from the first frame shown.
    for (int i = 0; i <= 30; ++i) t.shown(1000 + i * step);
    uint64_t sum = 0;
    // The last frame is left out, as its end follows another rule (kLast below). For the others
    // the play's end does not matter, so 0 is passed.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        // Both ends are rounded from the start of the play and then subtracted. The ends 3.33,
        // 6.67 and 10 become 3, 7 and 10, so the delays are 3, 4 and 3. Rounding each delay by
        // itself would give 3 every time and lose a hundredth every third frame.
        uint64_t d = recording::unitsAt(t.end(i, 0), 100) - recording::unitsAt(t.start(i), 100);
        EXPECT_TRUE(d == 3 || d == 4) << i;
        sum += d;
    }
    EXPECT_EQ(sum, recording::unitsAt(30 * step, 100));
    // 30 steps fall short of a second by fewer than 30 ticks, which the rounding to hundredths
    // absorbs.
    EXPECT_EQ(sum, 100u);

    // Frames are shown at absolute ticks, but ends count from the first one. In the first case the
    // last frame starts at 2000 - 500 = 1500 and lasts 500 like the one before, so it ends at 2000
    // and the play's end of 9000 is not used. In the last case the play ends before the frame was
    // shown, which must give 0 and not a wrapped unsigned difference.
    const struct {
        std::vector<uint64_t> shown;
        uint64_t playEnd;
        uint64_t lastEnd;  // the end of the last frame, from the first
    } kLast[] = {
        {{500, 1500, 2000}, 9000, 2000},  // as long as the frame before
        {{500}, 4000, 3500},              // the only frame: until the play ended
        {{500}, 100, 0},
    };
    for (const auto& c : kLast) {
        recording::Timeline l;
        for (uint64_t s : c.shown) l.shown(s);
        EXPECT_EQ(l.end(l.size() - 1, c.playEnd), c.lastEnd);
    }
    // Three days in microseconds are 259,200,000,000, more than 32 bits hold, and must still come
    // out exact.
    EXPECT_EQ(recording::unitsAt(emu::Timer::kHz * 86400ull * 3, 1000000), 86400ull * 3 * 1000000);
}

TEST(Shape, FourThreeStretchesOnlyTheTallPixelModes) {
    // 200 and 400 lines grow by 6/5. The other three sizes are 4:3 already and must keep their
    // height.
    const struct {
        uint16_t w, h, shownH;
    } kCases[] = {{320, 200, 240}, {640, 400, 480}, {640, 480, 480}, {800, 600, 600}, {320, 240, 240}};
    for (const auto& c : kCases) {
        emu::Picture p;
        p.width = c.w, p.height = c.h, p.graphics = true;
        p.rgb.resize(size_t(c.w) * c.h);
        // With the row number as colour, a stretched row tells which source row it was copied
        // from.
        for (size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = uint32_t(i / c.w);  // each row its own colour
        EXPECT_EQ(recording::shaped(p, recording::Aspect::Square).height, c.h);
        emu::Picture s = recording::shaped(p, recording::Aspect::FourThree);
        // This has to stop the test on a mismatch, because the loop below works out the source
        // rows from shownH.
        ASSERT_EQ(s.height, c.shownH) << c.w << "x" << c.h;
        // Row y must come from source row y * h / shownH, rounded down. For 200 lines shown as
        // 240, row 6 comes from row 5 and row 239 from row 199. One column is enough, since a
        // source row has a single colour.
        for (uint32_t y = 0; y < s.height; ++y)
            ASSERT_EQ(s.rgb[size_t(y) * c.w + 7], y * c.h / c.shownH) << "row " << y;
    }
}

// --- the program --------------------------------------------------------------

std::string python() {
    // An interpreter counts only if it can import PIL, so one without Pillow is passed over for
    // the next.
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(p) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) return p;
    // Empty means that none was found, and the callers skip their test on it.
    return "";
}

// Both programs are needed: ffmpeg decodes and encodes, ffprobe measures the result.
bool haveFfmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
}

// Whole-frame time of an animation's header speed as the player paces it:
// speed steps of 65 x 256 timer cycles (FLC files hold steps + 50).
double frameSeconds(const fs::path& anim) {
    // The fields used end at byte 19, so the length check of 24 covers them. A shorter or
    // unreadable file gives 0.
    std::string h = slurp(anim);
    if (h.size() < 24) return 0;
    // Little-endian 16-bit read. The cast to uint8_t keeps bytes from 0x80 up from being
    // sign-extended where char is signed.
    auto u16 = [&](size_t o) { return unsigned(uint8_t(h[o])) | unsigned(uint8_t(h[o + 1])) << 8; };
    unsigned magic = u16(4);
    // An FLI (0xAF11) has a 16-bit speed, the other types a 32-bit one built from two halves. Only
    // 0xAF12 is converted from milliseconds below; the rest count as steps already.
    long speed = magic == 0xAF11 ? long(u16(16)) : long(u16(16) | u16(18) << 16);
    // An FLC header holds milliseconds, which the launcher hands the player
    // as the nearest whole number of its steps.
    if (magic == 0xAF12)
        speed = long(std::lround(double(speed) * double(emu::Timer::kHz) / (65 * 256 * 1000.0)));
    return double(speed) * 65 * 256 / double(emu::Timer::kHz);
}

// Gives each test a scratch folder, plays animations into it with the real binary, and reads the
// results back through Pillow or ffmpeg. The helpers report failure through their return values
// (an exit code, frames of -1, an empty list), so each test has to check these before it relies on
// the contents.
class RecordTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so missing demos show up as one clear
    // message.
    void SetUp() override {
        if (!fs::exists(kDemo / "demo.fli")) GTEST_FAIL() << "the demo files are built with the program";
    }

    // Runs in the scratch folder, so relative names in args land there. The virtual clock keeps
    // long animations from taking their real time, and timeout ends a hanging run. args goes into
    // the shell line as it is: callers must quote paths themselves.
    ztest::RunResult run(const std::string& args) {
        std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && timeout 120 " +
                          shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual " + args;
        return ztest::runCaptured(cmd, dir);
    }

    // Pillow's view of a GIF: its lines, the frames in dir/name/.
    struct Read {
        // The defaults stand for "not reported". loop starts at -2 because -1 is a real answer,
        // the one expected for a GIF that is shown once.
        int frames = -1, width = 0, height = 0, loop = -2;
        std::vector<int> delays;
    };
    // Runs the helper script, which also writes each frame as a PNG into the folder name, numbered
    // from 00001. If it cannot be started, the defaults of Read come back.
    Read readWithPillow(const std::string& py, const fs::path& gif, const std::string& name) {
        std::string out;
        std::string cmd = py + " " +
                          shellQuoted(std::string(ZANTOR_SOURCE_DIR) + "/tests/support/gif_frames.py") + " " +
                          shellQuoted(gif.string()) + " " + shellQuoted((dir / name).string());
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        Read r;
        std::istringstream in(out);
        std::string key;
        while (in >> key) {
            // The delays are read by count, so the script has to print "frames" before "delays";
            // with frames still at -1 none would be read.
            if (key == "frames")
                in >> r.frames;
            else if (key == "size")
                in >> r.width >> r.height;
            else if (key == "loop")
                in >> r.loop;
            else if (key == "delays")
                for (int i = 0; i < r.frames; ++i) {
                    int d;
                    in >> d;
                    // Delays are in milliseconds: the tests divide them by 1000 and look for
                    // 655350 as the longest.
                    r.delays.push_back(d);
                }
        }
        return r;
    }

    // Every frame ffmpeg decodes from the GIF, as RGB bytes.
    std::vector<std::string> readWithFfmpeg(const fs::path& gif, int w, int h) {
        fs::path raw = dir / "ffmpeg.rgb";
        // With passthrough ffmpeg gives out each decoded frame once, instead of repeating or
        // dropping some to hold a steady rate.
        std::string cmd = "ffmpeg -v error -i " + shellQuoted(gif.string()) +
                          " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y " + shellQuoted(raw.string());
        std::vector<std::string> frames;
        if (std::system(cmd.c_str()) != 0) return frames;
        std::string all = slurp(raw);
        size_t size = size_t(w) * h * 3;
        // A 320x200 frame takes 192000 bytes. A size of 0 would keep o from advancing, hence the
        // test for it, and a partial frame at the end is dropped.
        for (size_t o = 0; size && o + size <= all.size(); o += size) frames.push_back(all.substr(o, size));
        return frames;
    }

    // Takes 0xRRGGBB values apart into the byte order of rgb24, so that a capture compares
    // directly with a frame from readWithFfmpeg.
    static std::string rgbBytes(const ztest::PngPicture& p) {
        std::string s;
        for (uint32_t c : p.rgb) s += char(c >> 16), s += char(c >> 8), s += char(c);
        return s;
    }

    ztest::ScratchDir dir{"zantor-record"};
};

// Frames for the GIF's choices: the first three of 100 colours, then 200
// new ones (past 256 in all: the frames from there on go out as they come),
// small moves that leave most of the rectangle as it was, repeats.
enc::Encoded mixedFrames(long steps, size_t count) {
    enc::FlicOptions o;
    o.speed = uint32_t(steps);
    std::vector<enc::Frame> frames(count);
    for (size_t f = 0; f < frames.size(); ++f) {
        enc::Frame& fr = frames[f];
        const bool late = f >= 3;
        fr.pixels.resize(320 * 200);
        for (size_t i = 0; i < fr.pixels.size(); ++i) fr.pixels[i] = uint8_t((i / 320 + i % 320) % (late ? 200 : 100));
        // The block moves 20 columns a frame and is 30 wide, so it overlaps its last place by 10.
        // Frame 1 has it at columns 20 to 49, and it stops at 120 from frame 6 on.
        size_t block = std::min<size_t>(f, 6) * 20;  // frames from 7 on repeat frame 6
        for (size_t y = 50; y < 90; ++y)
            for (size_t x = block; x < block + 30; ++x) fr.pixels[y * 320 + x] = 7;
        // An exact repeat early on. Both frames also get the same palette below, so the pictures
        // are equal and not just the indices.
        if (f == 2) frames[2].pixels = frames[1].pixels;
        // The early palette is a grey ramp. The late one has no greys at all, so the picture
        // changes colour everywhere at frame 3.
        for (int c = 0; c < 256; ++c) {
            fr.palette[3 * c] = uint8_t(late ? 255 - c : c);
            fr.palette[3 * c + 1] = uint8_t(late ? c / 2 : c);
            fr.palette[3 * c + 2] = uint8_t(late ? 128 : c);
        }
    }
    return enc::encodeFlic(o, frames);
}

// One run writes both the PNG capture and the GIF, so the two describe the same play and the
// capture serves as the reference. The GIF merges repeats and splits very long delays, which makes
// frame numbers differ; frames are therefore matched by time.
TEST_F(RecordTest, TheGifShowsEveryFrameOfTheCaptureAtItsTime) {
    std::string py = python();
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    // Of the nine frames, counted from 0, frame 2 repeats 1, and 7 and 8 repeat 6.
    ASSERT_TRUE(enc::saveFile((dir / "mixed.fli").string(), mixedFrames(3, 9).file));
    // The slowest frames repeated for longer than a GIF frame's longest
    // delay (655.35 s).
    ASSERT_TRUE(enc::saveFile((dir / "slow.fli").string(), mixedFrames(32767, 110).file));
    const struct {
        fs::path file;
        int width, height;
    } kCases[] = {{kDemo / "demo.fli", 320, 200},
                  {kDemo / "demo.flc", 640, 480},
                  {kDemo / "demo.flh", 640, 480},
                  {dir / "mixed.fli", 320, 200},
                  {dir / "slow.fli", 320, 200}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file.filename().string());
        // The extension goes into the name (demofli, demoflc, demoflh). With the stem alone the
        // three demos would share one GIF, and the second run would be refused because the file
        // exists.
        std::string stem = c.file.stem().string() + c.file.extension().string().substr(1);
        fs::path gif = dir / (stem + ".gif"), cap = dir / ("cap-" + stem);
        auto r = run("--capture=" + shellQuoted(cap.string()) + " --export=" + shellQuoted(gif.string()) +
                     " " + shellQuoted(c.file.string()) + " /N=1");
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<ztest::PngPicture> captured;
        // Frame files are numbered from 1 without gaps, so the first one that cannot be read ends
        // the list.
        for (size_t i = 1;; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%05zu.png", i);
            ztest::PngPicture p;
            if (!ztest::readPng((cap / name).string(), p)) break;
            captured.push_back(std::move(p));
        }
        // Without this an empty capture would let the comparisons below pass with nothing
        // compared.
        ASSERT_GT(captured.size(), 1u);
        size_t repeats = 0;
        for (size_t i = 1; i < captured.size(); ++i) repeats += captured[i].rgb == captured[i - 1].rgb;

        Read g = readWithPillow(py, gif, "pillow-" + stem);
        ASSERT_GT(g.frames, 0);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.loop, -1) << "a play of one pass is shown once";
        // 655350 ms is 65535 hundredths, the most a GIF's 16-bit delay holds. Each such delay
        // means one more GIF frame to carry the rest of the time.
        size_t longest = size_t(std::count(g.delays.begin(), g.delays.end(), 655350));
        // Nine captured frames with three repeats and no longest delay would make 6 GIF frames.
        EXPECT_EQ(size_t(g.frames), captured.size() - repeats + longest) << "a repeated frame lengthens the one before";
        if (c.file.filename() == "slow.fli") EXPECT_GT(longest, 0u) << "the longest delay, and a frame after it";
        // Start times as running sums of the durations, with the end of the play as one more
        // entry.
        std::vector<double> shownAt{0};  // the capture's times, from its list
        {
            std::istringstream list(slurp(cap / "frames.ffconcat"));
            std::string key;
            double d;
            while (list >> key)
                if (key == "duration" && list >> d) shownAt.push_back(shownAt.back() + d);
        }
        // One duration for each frame. The loops below read shownAt[i + 1] and rely on it.
        ASSERT_EQ(shownAt.size(), captured.size() + 1);
        std::vector<std::string> viaFfmpeg;
        if (haveFfmpeg()) {
            viaFfmpeg = readWithFfmpeg(gif, c.width, c.height);
            EXPECT_EQ(viaFfmpeg.size(), size_t(g.frames)) << "ffmpeg's frame count";
        }
        // Each GIF frame is the capture's frame of its time, and each
        // capture frame is shown by the GIF for its whole time.
        std::vector<double> starts{0};
        for (int d : g.delays) starts.push_back(starts.back() + d / 1000.0);
        // The whole play may be off by one hundredth at most, however many frames it has. Errors
        // that added up would show here.
        EXPECT_LE(std::fabs(starts.back() - shownAt.back()), 0.010) << "the rounding is carried over";
        for (size_t k = 0; k < size_t(g.frames); ++k) {
            // The search starts 10 ms early, so a capture time rounded to either side is found,
            // and the next line then limits the distance on the other side too.
            auto near = std::lower_bound(shownAt.begin(), shownAt.end(), starts[k] - 0.010);
            bool begins = near != shownAt.end() && std::fabs(*near - starts[k]) <= 0.010;
            // A frame that follows a longest delay goes on with the same picture, so it may start
            // in the middle of a capture frame.
            bool longest = k > 0 && g.delays[k - 1] == 65535 * 10;
            EXPECT_TRUE(begins || longest) << "GIF frame " << k + 1 << " starts with a capture frame";
        }
        for (size_t i = 0; i < captured.size(); ++i) {
            // The middle of the frame's time is used because the GIF's change of frame can lie a
            // hundredth to either side of the capture's.
            double mid = (shownAt[i] + shownAt[i + 1]) / 2;
            // Finds the last GIF frame that starts at or before mid. With starts at 0, 0.04 and
            // 0.08, a mid of 0.06 gives k = 1. As the first start is 0, k cannot fall below 0; a
            // mid past the end gives g.frames, which the next check catches.
            size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), mid) - starts.begin()) - 1;
            ASSERT_LT(k, size_t(g.frames)) << "capture frame " << i + 1;
            char name[16];
            std::snprintf(name, sizeof name, "%05zu.png", k + 1);
            ztest::PngPicture got;
            ASSERT_TRUE(ztest::readPng((dir / ("pillow-" + stem) / name).string(), got));
            ASSERT_EQ(got.rgb, captured[i].rgb) << "Pillow's frame " << k + 1 << ", capture frame " << i + 1;
            // Without ffmpeg the list is empty and only Pillow's frames are compared.
            if (k < viaFfmpeg.size())
                ASSERT_EQ(viaFfmpeg[k], rgbBytes(captured[i])) << "ffmpeg's frame " << k + 1 << ", capture frame " << i + 1;
        }
    }
}

TEST_F(RecordTest, TheLoopingPlayGivesOnePassThatLoopsForEver) {
    std::string py = python();
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    // Eight frames and the ring frame; a key once the second pass has begun.
    enc::FlicOptions o;
    o.speed = 3;
    std::vector<enc::Frame> frames(8);
    // Each frame is one flat colour with its own red of 30 * f, from 0 to 210. As no two
    // neighbours are alike, none is merged as a repeat and the GIF's frame count equals the number
    // of frames shown.
    for (size_t f = 0; f < frames.size(); ++f) {
        frames[f].pixels.assign(320 * 200, uint8_t(f + 1));
        frames[f].palette[3 * (f + 1)] = uint8_t(30 * f);
    }
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile((dir / "loop.fli").string(), e.file));
    // The same frames without a ring frame and with a header count of 0:
    // the pass is the eight frame records the player counts.
    o.ringFrame = false;
    enc::Encoded zero = enc::encodeFlic(o, frames);
    ASSERT_TRUE(zero.ok) << zero.error;
    // Bytes 6 and 7 are the header's frame count.
    zero.file[6] = zero.file[7] = 0;
    ASSERT_TRUE(enc::saveFile((dir / "zero.fli").string(), zero.file));

    // loop is the GIF's own count: 0 repeats for ever, and n means n more showings after the
    // first, so /N=3 gives 2.
    const struct {
        const char* args;
        int frames, loop;
    } kCases[] = {
        {"--keys=12:esc loop.fli", 8, 0},  // the ring frame and the second pass are not repeated
        {"loop.fli /N=3", 8, 2},           // three passes: shown three times
        {"--keys=5:esc loop.fli", 5, 0},   // stopped in the first pass: what was shown
        {"--keys=12:esc zero.fli", 8, 0},
        {"zero.fli", 8, 0},                // a headless looping play: one pass
        {"zero.fli /N=2", 8, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        // The export refuses a file that exists, so the GIF of the case before has to go first.
        fs::remove(dir / "loop.gif");
        auto r = run(std::string("--export=loop.gif ") + c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        Read g = readWithPillow(py, dir / "loop.gif", "loop");
        EXPECT_EQ(g.frames, c.frames);
        EXPECT_EQ(g.loop, c.loop);
        // Three speed steps of 65 * 256 ticks, in milliseconds. A delay may be off by the one
        // hundredth that the carried rounding moves.
        for (int d : g.delays) EXPECT_NEAR(d, 3 * 65 * 256 * 1000.0 / emu::Timer::kHz, 10.0);
    }
}

TEST_F(RecordTest, FourThreeAndHiColorFrames) {
    std::string py = python();
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    // 320x200 stretched: every GIF row is a row of the square capture.
    auto r = run("--capture=sq --export=tall.gif --aspect=4:3 " + shellQuoted((kDemo / "demo.fli").string()) +
                 " /N=1");
    ASSERT_EQ(r.code, 0) << r.err;
    // A second play without --aspect gives the unstretched rows to compare with.
    auto s = run("--capture=square " + shellQuoted((kDemo / "demo.fli").string()) + " /N=1");
    ASSERT_EQ(s.code, 0) << s.err;
    Read g = readWithPillow(py, dir / "tall.gif", "tall");
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 240);
    ztest::PngPicture tall, square, capturedTall;
    // Comparing by number works only as long as the GIF has merged no repeat before its third
    // frame.
    ASSERT_TRUE(ztest::readPng((dir / "tall" / "00003.png").string(), tall));
    ASSERT_TRUE(ztest::readPng((dir / "square" / "frame00003.png").string(), square));
    ASSERT_TRUE(ztest::readPng((dir / "sq" / "frame00003.png").string(), capturedTall));
    EXPECT_EQ(capturedTall.rgb, tall.rgb) << "--capture takes --aspect too";
    ASSERT_EQ(tall.height, 240u);
    // 240 rows from 200: row y shows source row y * 5 / 6. Rows 0 and 1 both show row 0, and row
    // 239 shows row 199.
    for (uint32_t y = 0; y < 240; ++y)
        ASSERT_TRUE(std::equal(&tall.rgb[y * 320], &tall.rgb[y * 320] + 320, &square.rgb[(y * 5 / 6) * 320]))
            << y;

    // 15-bit frames of every colour there is: a palette of 256 made for
    // each, close to the capture, dithered only when asked.
    enc::FlhOptions fo;
    fo.speed = 2;
    std::vector<enc::FlhFrame> hi(3);
    for (size_t f = 0; f < hi.size(); ++f) {
        hi[f].pixels.resize(640 * 480);
        // 307200 pixels run through all 32768 values more than nine times, so each frame holds
        // every colour. The shift of 4096 makes the frames differ from each other.
        for (size_t i = 0; i < hi[f].pixels.size(); ++i) hi[f].pixels[i] = uint16_t((i + f * 4096) & 0x7FFF);
    }
    enc::Encoded e = enc::encodeFlh(fo, hi);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile((dir / "all.flh").string(), e.file));
    std::vector<std::vector<uint32_t>> firstFrames;  // without and with --dither
    for (const char* dither : {"", "--dither "}) {
        SCOPED_TRACE(dither);
        // Both outputs of the first round must go, or the run with --dither would be refused for
        // the old frames and the old GIF.
        fs::remove_all(dir / "hi");
        fs::remove(dir / "hi.gif");
        auto h = run(std::string("--capture=hi --export=hi.gif ") + dither + "all.flh /N=1");
        ASSERT_EQ(h.code, 0) << h.err;
        Read hg = readWithPillow(py, dir / "hi.gif", "hi-gif");
        ASSERT_EQ(hg.frames, 3);
        for (int i = 1; i <= hg.frames; ++i) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, "hi/frame%05d.png", i);
            std::snprintf(b, sizeof b, "hi-gif/%05d.png", i);
            ztest::PngPicture want, got;
            ASSERT_TRUE(ztest::readPng((dir / a).string(), want));
            ASSERT_TRUE(ztest::readPng((dir / b).string(), got));
            ASSERT_EQ(got.rgb.size(), want.rgb.size());
            double err = 0;
            size_t exact = 0;
            for (size_t k = 0; k < want.rgb.size(); ++k) {
                exact += want.rgb[k] == got.rgb[k];
                // Adds up the differences of blue, green and red. The sum is divided by three
                // times the pixel count below to give the mean per channel.
                for (int sh : {0, 8, 16})
                    err += std::abs(int((want.rgb[k] >> sh) & 0xFF) - int((got.rgb[k] >> sh) & 0xFF));
            }
            // Even spread over the cube 256 colours lie about 40 levels
            // apart: about 10 off on average at best.
            EXPECT_LT(err / (want.rgb.size() * 3.0), 14.0) << "mean error per channel, frame " << i;
            EXPECT_LT(exact, want.rgb.size() / 2) << "32768 colours cannot all be exact";
            // One picture from each round is enough to tell whether --dither had an effect.
            if (i == 1) firstFrames.push_back(got.rgb);
        }
    }
    ASSERT_EQ(firstFrames.size(), 2u);
    EXPECT_NE(firstFrames[0], firstFrames[1]) << "--dither changes the pixels";
}

TEST_F(RecordTest, TheConcatListMakesAnMp4WithThePlaysTiming) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    fs::path anim = kDemo / "demo.fli";
    auto r = run("--capture=cap " + shellQuoted(anim.string()) + " /N=1");
    ASSERT_EQ(r.code, 0) << r.err;
    size_t frames = 0;
    // Only the PNGs count, as the folder holds the concat list too.
    for (const auto& e : fs::directory_iterator(dir / "cap")) frames += e.path().extension() == ".png";
    std::string cmd = "cd " + shellQuoted(dir.path.string()) +
                      " && ffmpeg -v error -f concat -i cap/frames.ffconcat out.mp4";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string probe;
    std::string probeCmd =
        "ffprobe -v error -count_frames -select_streams v -show_entries "
        "stream=nb_read_frames,duration,r_frame_rate -of default=noprint_wrappers=1 " +
        shellQuoted((dir / "out.mp4").string());
    if (FILE* p = ::popen(probeCmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) probe.append(buf, n);
        ::pclose(p);
    }
    // The -1 values make a missing line fail the checks below, and den = 1 keeps the division
    // defined.
    double duration = -1, num = 0, den = 1;
    long count = -1;
    std::istringstream in(probe);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("duration=", 0) == 0) duration = std::atof(line.c_str() + 9);
        if (line.rfind("nb_read_frames=", 0) == 0) count = std::atol(line.c_str() + 15);
        // ffprobe gives the rate as a fraction, such as 25/1.
        if (line.rfind("r_frame_rate=", 0) == 0) std::sscanf(line.c_str() + 13, "%lf/%lf", &num, &den);
    }
    ASSERT_GT(num, 0) << probe;
    double play = frameSeconds(anim) * frames, rate = num / den;
    // The video can only end on one of its own frames, so the length may differ by one frame's
    // time, plus a millisecond for the printed digits.
    EXPECT_NEAR(duration, play, 1.0 / rate + 0.001) << probe << "the video lasts as long as the play";
    EXPECT_NEAR(double(count), play * rate, 1.0)
        << probe << "frames at the video's rate over the play's time";
}

TEST_F(RecordTest, OldFramesAndFilesAreKeptUnlessOverwriteIsGiven) {
    fs::path anim = kDemo / "demo.fli";
    ASSERT_EQ(run("--capture=cap " + shellQuoted(anim.string()) + " /N=1").code, 0);
    // The first play must leave more frames than the two of the next one. Otherwise stale files
    // could not be told from new ones.
    ASSERT_TRUE(fs::exists(dir / "cap" / "frame00048.png"));
    { std::ofstream(dir / "cap" / "notes.txt") << "mine"; }

    // Two frames of a short play into the same folder.
    enc::FlicOptions o;
    std::vector<enc::Frame> frames(2);
    // The two frames are alike, yet the capture has to write both: merging repeats is done for the
    // GIF only.
    for (auto& f : frames) f.pixels.assign(320 * 200, 1);
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok);
    ASSERT_TRUE(enc::saveFile((dir / "two.fli").string(), e.file));

    // The refusal must come before anything is deleted, which the check for frame00048.png
    // confirms.
    auto refused = run("--capture=cap two.fli /N=1");
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("already holds frame files"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(dir / "cap" / "frame00048.png")) << "nothing removed";

    auto replaced = run("--capture=cap --overwrite two.fli /N=1");
    ASSERT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_TRUE(fs::exists(dir / "cap" / "frame00002.png"));
    EXPECT_FALSE(fs::exists(dir / "cap" / "frame00003.png")) << "the old frames went";
    EXPECT_EQ(slurp(dir / "cap" / "notes.txt"), "mine") << "other files stay";
    std::string list = slurp(dir / "cap" / "frames.ffconcat");
    // The header line, then a file line and a duration line for each of the two frames: 1 + 2 * 2
    // = 5.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5) << "the list of the new run only:\n" << list;

    // Where GIF export is not supported the option itself ends with code 2, and the rest of the
    // test has nothing to work on.
    ASSERT_EQ(run("--export=a.gif two.fli /N=1").code, recording::gifSupported() ? 0 : 2);
    if (!recording::gifSupported()) return;
    std::string first = slurp(dir / "a.gif");
    auto again = run("--export=a.gif " + shellQuoted(anim.string()) + " /N=1");
    EXPECT_EQ(again.code, 2);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    // The refused export must leave the old GIF as it was, byte for byte.
    EXPECT_EQ(slurp(dir / "a.gif"), first);
    EXPECT_EQ(run("--export=a.gif --overwrite " + shellQuoted(anim.string()) + " /N=1").code, 0);
    EXPECT_NE(slurp(dir / "a.gif"), first);
    // A GIF in progress is looked for under a name that starts with a dot; after the runs none may
    // remain.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a file being written is left: " << e.path();
    EXPECT_EQ(run("--export=a.png two.fli").code, 2) << "only GIF files";
}

TEST_F(RecordTest, AnExportCutShortBySignalIsFinishedAndKept) {
    if (!recording::gifSupported()) GTEST_SKIP() << recording::gifMissing();
    // In real time one pass of the FLC demo lasts over three seconds: the
    // signal comes within it.  The GIF holds what was shown until then and
    // replaces the old file; the exit code tells the signal.
    const struct {
        const char* name;
        int number;
    } kSignals[] = {{"TERM", 15}, {"INT", 2}, {"HUP", 1}};
    // Each round starts from a plain text file again, so a GIF left by the round before cannot
    // pass for a new one.
    for (const auto& sig : kSignals) {
        SCOPED_TRACE(sig.name);
        { std::ofstream(dir / "old.gif") << "the old one"; }
        // This does not go through run(), which would set the virtual clock and finish the play
        // before the signal. The shell starts the player in the background and passes on its code
        // through wait. A shell without job control starts such a command with SIGINT ignored, so
        // the INT case also needs the program to set its own handling.
        std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && { " + shellQuoted(ZANTOR_BIN) +
                          " --display=none --overwrite --export=old.gif " +
                          shellQuoted((kDemo / "demo.flc").string()) + " & pid=$!; sleep 1; kill -" + sig.name +
                          " $pid; wait $pid; }";
        auto r = ztest::runCaptured(cmd, dir);
        // The shell's way of telling a signal: 128 + 15 = 143 for TERM.
        EXPECT_EQ(r.code, 128 + sig.number) << r.err;
        std::string gif = slurp(dir / "old.gif");
        EXPECT_EQ(gif.substr(0, 6), "GIF89a");
        // The semicolon (0x3B) is the GIF trailer, the last byte of a finished file.
        EXPECT_EQ(gif.back(), ';') << "the GIF is complete";
        for (const auto& e : fs::directory_iterator(dir.path))
            EXPECT_NE(e.path().filename().string()[0], '.') << "a file being written is left: " << e.path();
    }
}

TEST_F(RecordTest, ProgressIsShownOnATerminalOnly) {
    if (std::system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    fs::path anim = kDemo / "demo.flc";
    auto quiet = run("--capture=a " + shellQuoted(anim.string()) + " /N=1");
    ASSERT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "") << "nothing when standard error is not a terminal";

    // Under script(1) standard error is a terminal.
    std::string inner = "cd " + shellQuoted(dir.path.string()) + " && " + shellQuoted(ZANTOR_BIN) +
                        " --display=none --clock=virtual --capture=b " + shellQuoted(anim.string()) + " /N=1";
    // With -e script returns the command's own exit code, and -c runs the command on a terminal.
    // Standard error reaches that terminal as well, so the progress line is looked for in
    // shown.out.
    auto shown = ztest::runCaptured("script -qec " + shellQuoted(inner) + " /dev/null", dir);
    ASSERT_EQ(shown.code, 0) << shown.out;
    // The carriage return puts the cursor back at the start, so each update overwrites the line
    // before.
    EXPECT_NE(shown.out.find("\rzantor: 64 frames written, "), std::string::npos) << shown.out;

    std::string enc = "cd " + shellQuoted(dir.path.string()) + " && " +
                      shellQuoted(std::string(ZANTOR_BUILD_DIR) + "/zanenc") + " --frames=20 e.flc";
    auto encoded = ztest::runCaptured("script -qec " + shellQuoted(enc) + " /dev/null", dir);
    ASSERT_EQ(encoded.code, 0) << encoded.out;
    EXPECT_NE(encoded.out.find("\rzanenc: 20 frames encoded, "), std::string::npos) << encoded.out;
    // From PNG files one line goes over the whole job: the first pass
    // (reading), the palette, the encoding.
    std::string again = "cd " + shellQuoted(dir.path.string()) + " && " +
                        shellQuoted(std::string(ZANTOR_BUILD_DIR) + "/zanenc") + " --from=b e2.flc";
    // Reads the PNGs in folder b, so it depends on the capture made under script above and expects
    // its 64 frames.
    auto reread = ztest::runCaptured("script -qec " + shellQuoted(again) + " /dev/null", dir);
    ASSERT_EQ(reread.code, 0) << reread.out;
    EXPECT_NE(reread.out.find("\rzanenc: reading 1 of 64 frames, "), std::string::npos) << reread.out;
    EXPECT_NE(reread.out.find("\rzanenc: 64 frames encoded, "), std::string::npos) << reread.out;
}

}  // namespace
