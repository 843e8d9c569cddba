// The real zantor program from end to end on the virtual clock: whole
// encoder-made files on several cards, every captured frame compared with
// the frame the encoder was given; keys, passes, the report, the time line
// and a mode that cannot be set.  Every run has a time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "play/rig.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Result = ztest::RunResult;
using ztest::shellQuoted;

const std::string kBanner = "\nZANTOR  FLI/FLC/FLH animation player  version 0.1\n\n";

class EndToEnd : public ::testing::Test {
protected:
    // zantor --display=none --clock=virtual, then args, in the scratch
    // folder; a run that does not end within two minutes is killed.
    Result run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && timeout 120 " + shellQuoted(ZANTOR_BIN) +
                          " --display=none --clock=virtual";
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        return ztest::runCaptured(cmd, dir);
    }

    void save(const std::string& name, const enc::Bytes& bytes) {
        ASSERT_TRUE(enc::saveFile((dir / name).string(), bytes));
    }

    // The frames captured into folder sub, in order.
    size_t captured(const std::string& sub) {
        size_t n = 0;
        while (fs::exists(dir / sub / frameName(n + 1))) ++n;
        return n;
    }
    static std::string frameName(size_t n) {
        char b[32];
        std::snprintf(b, sizeof b, "frame%05zu.png", n);
        return b;
    }

    ztest::ScratchDir dir{"zantor-e2e"};
};

// Frames of flat lines (they compress well at any size) with a box that
// moves and a palette that changes from frame to frame.  Entry 0, what the
// screen beside a smaller animation shows, stays black.
std::vector<enc::Frame> bands(int w, int h, int n, bool sixBit) {
    std::vector<enc::Frame> frames(n);
    for (int f = 0; f < n; ++f) {
        enc::Frame& fr = frames[f];
        fr.pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool box = x >= 10 + f * 13 && x < 60 + f * 13 && y >= 5 + f * 7 && y < 45 + f * 7;
                fr.pixels[size_t(y) * w + x] = uint8_t(box ? 250 : 1 + (y / 3) % 200);
            }
        for (int i = 0; i < 768; ++i) {
            int v = (i * 7 + f * 23) & 0xFF;
            fr.palette[i] = uint8_t(i < 3 ? 0 : sixBit ? v >> 2 : v);
        }
    }
    return frames;
}

// The demo pictures with their palettes cut to 6 bits.
std::vector<enc::Frame> sixBit(std::vector<enc::Frame> frames) {
    for (enc::Frame& f : frames)
        for (uint8_t& c : f.palette) c = uint8_t(c >> 2);
    return frames;
}

TEST_F(EndToEnd, EveryCapturedFrameIsTheEncodersFrame) {
    struct Anim {
        const char* name;
        uint16_t magic;
        int w, h;
        bool sixBitPalette;
        std::vector<enc::Frame> frames;     // FLI and FLC
        std::vector<enc::FlhFrame> flh;     // FLH
        std::vector<std::vector<std::string>> cards;  // launcher options of each card
    };
    std::vector<Anim> anims;
    anims.push_back({"FLI.FLI", enc::kMagicFli, 320, 200, true, sixBit(enc::demo::plasma(320, 200, 4)), {},
                     {{"--card=vga"}, {"--card=vesa"}, {"--card=tseng4000"}, {"--card=paradise"}, {"--card=trident"}}});
    anims.push_back({"SMALL.FLC", enc::kMagicFlc, 320, 200, false, enc::demo::sunset(320, 200, 3), {},
                     {{"--card=vga"}, {"--card=vesa"}, {"--card=paradise"}}});
    anims.push_back({"ODD.FLC", enc::kMagicFlc, 301, 187, false, bands(301, 187, 3, false), {},
                     {{"--card=vesa"}, {"--card=trident"}}});
    anims.push_back({"VGA.FLC", enc::kMagicFlc, 640, 480, false, bands(640, 480, 3, false), {},
                     {{"--card=vesa"}, {"--card=tseng4000"}, {"--card=paradise"}, {"--card=trident"}}});
    anims.push_back({"SVGA.FLC", enc::kMagicFlc, 800, 600, false, bands(800, 600, 3, false), {},
                     {{"--card=vesa"}, {"--card=tseng4000"}, {"--card=trident"}}});
    anims.push_back({"COLOR.FLH", enc::kMagicFlh, 640, 480, false, {}, enc::demo::balls(640, 480, 3),
                     {{"--card=vesa"}, {"--card=tseng4000", "--hicolor-dac"}, {"--card=atixl"}}});

    for (const Anim& a : anims) {
        enc::Encoded e;
        if (a.magic == enc::kMagicFlh) {
            enc::FlhOptions o;
            o.width = uint16_t(a.w);
            o.height = uint16_t(a.h);
            e = enc::encodeFlh(o, a.flh);
        } else {
            enc::FlicOptions o;
            o.magic = a.magic;
            o.width = uint16_t(a.w);
            o.height = uint16_t(a.h);
            o.sixBitPalette = a.sixBitPalette;
            e = enc::encodeFlic(o, a.frames);
        }
        ASSERT_TRUE(e.ok) << a.name << ": " << e.error;
        save(a.name, e.file);
        size_t count = a.magic == enc::kMagicFlh ? a.flh.size() : a.frames.size();
        for (const std::vector<std::string>& card : a.cards) {
            std::string label = std::string(a.name) + " " + card[0];
            SCOPED_TRACE(label);
            std::string sub = "cap" + std::to_string(&card - &a.cards[0]) + a.name;
            std::vector<std::string> args = card;
            args.push_back("--capture=" + sub);
            args.push_back(a.name);
            args.push_back("/N=1");
            Result r = run(args);
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            ASSERT_EQ(captured(sub), count);
            for (size_t n = 0; n < count; ++n) {
                ztest::PngPicture png;
                ASSERT_TRUE(ztest::readPng((dir / sub / frameName(n + 1)).string(), png)) << n + 1;
                std::vector<uint32_t> want = a.magic == enc::kMagicFlh
                                                 ? playrig::expectedRgb(a.flh[n])
                                                 : playrig::expectedRgb(a.frames[n], a.sixBitPalette);
                EXPECT_EQ(playrig::compareScreen(png.rgb, png.width, png.height, want, a.w, a.h), "")
                    << "frame " << n + 1;
            }
        }
    }
}

// The part of a w x h picture that a screen of sw x sh shows: its top left.
std::vector<uint32_t> cropped(const std::vector<uint32_t>& rgb, int w, int h, int sw, int sh) {
    std::vector<uint32_t> out;
    for (int y = 0; y < std::min(h, sh); ++y)
        for (int x = 0; x < std::min(w, sw); ++x) out.push_back(rgb[size_t(y) * w + x]);
    return out;
}

TEST_F(EndToEnd, RenderedFilesWithFramesFarOver64KBPlayFrameExact) {
    // Dithered, rendered-looking frames: the first frame's BYTE_RUN and every
    // DELTA_FLC of the pan are each one chunk of far more than 64 KB.  The
    // 800x600 file has no ring frame, a prefix record and BYTE_RUN lines
    // with a packet count of 0; on the Paradise card its mode is 640x480,
    // which shows the left and top of it.
    struct File {
        const char* name;
        int w, h;
        bool ring, prefix, countZero;
        std::vector<std::string> cards;
    } files[] = {
        {"R640.FLC", 640, 480, true, false, false, {"vesa", "paradise", "ncr"}},
        {"R800.FLC", 800, 600, false, true, true, {"vesa", "paradise", "ncr"}},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        std::vector<enc::Frame> frames = enc::demo::render(f.w, f.h, 3);
        for (size_t i = 1; i < frames.size(); ++i) frames[i].plan.pixels = enc::PixelPlan::DeltaFlc;
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        o.width = uint16_t(f.w);
        o.height = uint16_t(f.h);
        o.ringFrame = f.ring;
        o.prefixChunk = f.prefix;
        o.byteRunCountZero = f.countZero;
        o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
        enc::Encoded e = enc::encodeFlic(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        ASSERT_GT(e.frames[0].size, 200000u);
        for (size_t i = 1; i < e.frames.size(); ++i) ASSERT_GT(e.frames[i].size, 65536u) << "frame " << i + 1;
        save(f.name, e.file);
        for (const std::string& card : f.cards) {
            SCOPED_TRACE(card);
            // Once, and the looping play stopped by a key after two passes.
            for (bool looping : {false, true}) {
                const size_t shown = looping ? 1 + 2 * frames.size() : frames.size();
                std::string sub = std::string("cap-") + card + (looping ? "-loop-" : "-once-") + f.name;
                std::vector<std::string> args{"--card=" + card, "--capture=" + sub};
                if (looping) args.push_back("--keys=" + std::to_string(shown) + ":esc");
                args.push_back(f.name);
                if (!looping) args.push_back("/N=1");
                Result r = run(args);
                ASSERT_EQ(r.code, 0) << r.out << r.err;
                ASSERT_EQ(captured(sub), shown);
                for (size_t n = 0; n < shown; ++n) {
                    ztest::PngPicture png;
                    ASSERT_TRUE(ztest::readPng((dir / sub / frameName(n + 1)).string(), png)) << n + 1;
                    const int sw = int(png.width), sh = int(png.height);
                    std::vector<uint32_t> want = playrig::expectedRgb(frames[n % frames.size()], false);
                    EXPECT_EQ(playrig::compareScreen(png.rgb, sw, sh, cropped(want, f.w, f.h, sw, sh),
                                                     std::min(f.w, sw), std::min(f.h, sh)),
                              "")
                        << "frame " << n + 1;
                }
            }
        }
    }
}

TEST_F(EndToEnd, KeysAndPasses) {
    save("A.FLI", playrig::flic(enc::kMagicFli, playrig::stripes(320, 200, 3), 320, 200, 5));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        size_t frames;
    } cases[] = {
        {"a key stops the looping play", {"--keys=5:space", "A.FLI"}, 5},
        {"/KEY=27 ignores the others", {"--keys=2:space,3:x,7:esc", "A.FLI", "/KEY=27"}, 7},
        {"/KEY=x", {"--keys=2:space,4:x", "A.FLI", "/KEY=x"}, 4},
        {"digits change the speed only", {"--keys=1:9,2:1,3:left", "A.FLI"}, 3},
        {"/N=3 plays three passes, keys unread", {"--keys=1:esc", "A.FLI", "/N=3"}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sub = "cap" + std::to_string(&c - cases);
        std::vector<std::string> args{"--capture=" + sub};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = run(args);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(captured(sub), c.frames);
    }
}

TEST_F(EndToEnd, LoopingPlayOfAFileWithoutFramesEndsOnAKey) {
    enc::Bytes file = playrig::flic(enc::kMagicFli, playrig::stripes(320, 200, 2), 320, 200, 0);
    playrig::setFrames(file, 0);
    save("EMPTY.FLI", file);
    Result r = run({"--capture=cap", "--keys=1:esc", "EMPTY.FLI"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(captured("cap"), 1u);
}

TEST_F(EndToEnd, TimeLineCountsThePlayedTime) {
    // 12 waits of 64 steps: 49,920 units, 195 ticks, 10.7 seconds.
    save("A.FLI", playrig::flic(enc::kMagicFli, playrig::stripes(320, 200, 13), 320, 200, 64));
    Result r = run({"A.FLI", "/N=1", "/TIME"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Time: 10\n");
}

// The 12-byte header has no speed field: 5 steps a frame (69.7 ms) under
// either reading of an FLC's field, 300 waits in 20.9 seconds.
TEST_F(EndToEnd, AShortHeaderPlaysFiveStepsAFrame) {
    enc::Encoded e = enc::encodeFlic([] {
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        o.width = 32;
        o.height = 20;
        o.speed = 1000;  // not in the file: its place holds frame 1's record
        o.ringFrame = false;
        return o;
    }(), playrig::stripes(32, 20, 301));
    enc::FileShape carpet;
    carpet.shortHeader = true;
    std::string error;
    ASSERT_TRUE(e.ok && enc::reshapeFile(e, carpet, error)) << e.error << error;
    save("CARPET.FLC", e.file);
    for (const char* rule : {"--flc-speed=ms", "--flc-speed=steps"}) {
        Result r = run({rule, "CARPET.FLC", "/N=1", "/TIME"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Time: 20\n") << rule;
    }
}

TEST_F(EndToEnd, FlcSpeedFieldAsMillisecondsOrAsSteps) {
    // 301 frames 70 ms apart: the last is shown 300 waits after the first.
    // Read as milliseconds a wait is 5 steps (69.7 ms): 97,500 units, 380
    // ticks, 20.9 seconds; read as steps (70 - 50 = 20) it is 279 ms:
    // 390,000 units, 1,523 ticks, 83.7 seconds.
    const int kFrames = 301;
    save("T70.FLC", playrig::flic(enc::kMagicFlc, playrig::stripes(32, 20, kFrames), 32, 20, 70));
    const struct {
        const char* rule;
        const char* time;
    } kCases[] = {{"--flc-speed=ms", "Time: 20\n"}, {"--flc-speed=steps", "Time: 83\n"}};
    for (const auto& c : kCases) {
        Result r = run({c.rule, "T70.FLC", "/N=1", "/TIME"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.time) << c.rule;
    }
    // The default is milliseconds; the user's own /SPEED= stays the player's.
    EXPECT_EQ(run({"T70.FLC", "/N=1", "/TIME"}).out, "Time: 20\n");
    EXPECT_EQ(run({"T70.FLC", "/N=1", "/TIME", "/SPEED=70"}).out, "Time: 83\n");

    // A deep-colour file of AF44h holds milliseconds too: 5 steps a wait;
    // read as steps (as ZANTOR.EXE reads it) 70 steps, 976 ms: 292.9 seconds.
    enc::DeepOptions deep;
    deep.width = 32;
    deep.height = 20;
    deep.speed = 70;
    std::vector<enc::DeepFrame> frames(kFrames);
    for (int f = 0; f < kFrames; ++f) frames[size_t(f)].pixels.assign(32 * 20, uint32_t(f * 97) & 0xFFFF);
    const enc::Encoded e = enc::encodeDeep(deep, frames);
    ASSERT_TRUE(e.ok) << e.error;
    save("T70.DTA", e.file);
    EXPECT_EQ(run({"T70.DTA", "/N=1", "/TIME"}).out, "Time: 20\n");
    EXPECT_EQ(run({"--flc-speed=steps", "T70.DTA", "/N=1", "/TIME"}).out, "Time: 292\n");

    // ffmpeg's timestamp of the last frame, against the player's time:
    // within one step (65 units of 1/256 tick) a wait, and the second the
    // time line cuts off.
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is not installed";
    Result probe = ztest::runCaptured("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                          shellQuoted((dir / "T70.FLC").string()),
                                      dir);
    ASSERT_EQ(probe.code, 0) << probe.err;
    std::vector<double> pts;
    for (size_t at = 0; at < probe.out.size();) {
        size_t end = probe.out.find('\n', at);
        pts.push_back(std::atof(probe.out.substr(at, end - at).c_str()));
        at = end == std::string::npos ? probe.out.size() : end + 1;
    }
    ASSERT_GE(pts.size(), size_t(kFrames));
    const double ffmpeg = pts[kFrames - 1] - pts[0];
    const double stepSeconds = 65.0 * 256 / 1193182;
    int played = std::atoi(run({"T70.FLC", "/N=1", "/TIME"}).out.substr(6).c_str());
    EXPECT_NEAR(ffmpeg, 21.0, 0.001);
    EXPECT_LE(std::abs(played + 0.5 - ffmpeg), (kFrames - 1) * stepSeconds + 0.5)
        << "ffmpeg " << ffmpeg << " s, the player " << played << " s";
}

TEST_F(EndToEnd, DebugReportThenThePlay) {
    save("A.FLC", playrig::flic(enc::kMagicFlc, playrig::stripes(48, 30, 2), 48, 30, 60));
    // The space ends the report's wait and never reaches the play.
    Result r = run({"--card=tseng4000", "--hicolor-dac", "--xms=4096", "--capture=cap", "--keys=0:space,3:esc", "A.FLC",
                    "/DEBUG"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kBanner +
                         "\n4096k XMS found. 4096k available.\n\n"
                         "VGA type is: Tseng 4000, 1024k\n"
                         "HiColor type is: Tseng 4000\n"
                         "DAC type is: 15bit (HiColor)\n\n"
                         "Animation is SuperVGA type.\n"
                         "width 48, height 30\n"
                         "2 frames, 8 bits, speed 60.\n");
    EXPECT_EQ(captured("cap"), 3u);

    Result none = run({"--card=vga", "--xms=0", "--keys=0:enter,1:esc", "A.FLC", "/DEBUG"});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_NE(none.out.find("\nNo XMS available.\n\nVGA type is: UNKNOWN, 256k\n"), std::string::npos) << none.out;
}

TEST_F(EndToEnd, ModeThatCannotBeSetEndsTheRun) {
    std::vector<enc::Frame> frames(1);
    frames[0].pixels.assign(640 * 480, 3);
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = 640;
    o.height = 480;
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    save("BIG.FLC", e.file);
    Result r = run({"--card=vga", "--keys=1:esc", "BIG.FLC"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kBanner + "Can't set VGA/SuperVGA mode!\n");
    Result missing = run({"NOSUCH.FLI"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, kBanner + "Can't open animation, or unrecognized type.\n");
}

}  // namespace
