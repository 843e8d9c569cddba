// The terminal back end's pixels in a real terminal: xterm as a VT340 with
// sixel graphics under Xvfb, its screen grabbed while the demo's first
// frame plays and again after /STAY left it on the normal screen.  The
// picture must be the capture of that frame scaled by a whole number
// (320x200 shown 4:3), in colours close to the capture's: within the
// rounding of the sixel palette (whole percents per channel) and of the
// 256-colour palette made for the picture.  Skipped without xvfb-run,
// xauth, xterm or Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;

constexpr uint32_t kBackground = 0xFF00FF;  // the terminal's, not in the picture

struct Match {
    int scale = 0;
    double mean = 1e9;  // mean difference per channel
    int worst = 0;      // largest difference of one channel
    double close = 0;   // the share of pixels no channel of which is off by more than 4
};

// The picture's top left corner is the first pixel (in reading order, then
// the leftmost) that is not the background inside the background's area;
// every whole scale is tried there.
Match locate(const ztest::PngPicture& screen, const ztest::PngPicture& frame) {
    int w = int(screen.width), h = int(screen.height);
    auto at = [&](int x, int y) { return screen.rgb[size_t(y) * w + x] & 0xFFFFFF; };
    int ax0 = w, ay0 = h, ax1 = -1, ay1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) == kBackground)
                ax0 = std::min(ax0, x), ay0 = std::min(ay0, y), ax1 = std::max(ax1, x), ay1 = y;
    int px = -1, py = -1;
    for (int y = ay0; y <= ay1 && py < 0; ++y)
        for (int x = ax0; x <= ax1; ++x)
            if (at(x, y) != kBackground) {
                py = y;
                break;
            }
    for (int y = py; py >= 0 && y <= ay1; ++y)
        for (int x = ax0; x <= ax1; ++x)
            if (at(x, y) != kBackground) {
                px = px < 0 ? x : std::min(px, x);
                break;
            }
    Match best;
    if (px < 0) return best;
    for (int k = 1; k <= 4; ++k) {
        int sw = int(frame.width) * k, sh = int(frame.height) * k * 6 / 5;
        if (px + sw > ax1 + 1 || py + sh > ay1 + 1) break;
        double sum = 0;
        int worst = 0;
        size_t close = 0;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                uint32_t want = frame.rgb[size_t(int64_t(y) * frame.height / sh) * frame.width + x / k];
                uint32_t got = at(px + x, py + y);
                int pixelWorst = 0;
                for (int s : {0, 8, 16}) {
                    int d = std::abs(int((want >> s) & 0xFF) - int((got >> s) & 0xFF));
                    sum += d;
                    pixelWorst = std::max(pixelWorst, d);
                }
                worst = std::max(worst, pixelWorst);
                close += pixelWorst <= 4;
            }
        double mean = sum / (double(sw) * sh * 3);
        if (mean < best.mean) best = {k, mean, worst, double(close) / (double(sw) * sh)};
    }
    return best;
}

TEST(SixelTerminal, TheFrameIsShownInRealPixelsWhilePlayingAndAfterStay) {
#ifndef ZANTOR_HAVE_CHAFA
    GTEST_SKIP() << "built without terminal pictures (libchafa)";
#endif
    if (std::system("{ command -v xvfb-run && command -v xauth && command -v xterm; } >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run, xauth (which it needs) or xterm is not installed";
    std::string py;
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (py.empty() &&
            std::system((std::string(p) + " -c 'from PIL import ImageGrab' >/dev/null 2>&1").c_str()) == 0)
            py = p;
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";

    ztest::ScratchDir dir("zantor-sixel");
    // The demo's first frame, captured, made into an animation of that
    // frame alone so that any moment of the play shows it.
    const std::string demo = std::string(ZANTOR_BUILD_DIR) + "/demo/demo.fli";
    auto cap =
        ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && " + shellQuoted(ZANTOR_BIN) +
                               " --display=none --clock=virtual --capture=cap " + shellQuoted(demo) + " /N=1",
                           dir);
    ASSERT_EQ(cap.code, 0) << cap.err;
    fs::create_directories(dir / "still");
    fs::copy_file(dir / "cap" / "frame00001.png", dir / "still" / "a.png");
    fs::copy_file(dir / "cap" / "frame00001.png", dir / "still" / "b.png");
    auto still = ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && " +
                                        shellQuoted(std::string(ZANTOR_BUILD_DIR) + "/zanenc") +
                                        " --from=still --speed=5 still.fli",
                                    dir);
    ASSERT_EQ(still.code, 0) << still.err;

    const std::string grab =
        py + " " + shellQuoted(std::string(ZANTOR_SOURCE_DIR) + "/tests/support/grab_screen.py");
    ztest::PngPicture frame;
    ASSERT_TRUE(ztest::readPng((dir / "cap" / "frame00001.png").string(), frame));
    // Asked for by name, and chosen by auto from the terminal's answer to
    // the device attributes query (a VT340 has sixel graphics).
    for (const char* kind : {"sixel", "auto"}) {
        SCOPED_TRACE(kind);
        for (const char* f : {"rc", "playing.png", "stay.png"}) fs::remove(dir / f);
        std::ofstream(dir / "play.sh")
            << shellQuoted(ZANTOR_BIN) << " --display=terminal --terminal-graphics=" << kind
            << " --keys=90:esc still.fli /STAY 2>err.txt\n"
            << "echo $? > rc\nsleep 60\n";
        // A VT340 has 16 colour registers and pictures of at most 800x480:
        // xterm is told to have more.
        std::ofstream(dir / "run.sh")
            << "cd " << shellQuoted(dir.path.string()) << "\n"
            << "xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -xrm 'XTerm*maxGraphicSize: 1600x1200'"
               " -bg '#FF00FF' -cr '#FF00FF' -geometry 140x50+0+0 -e bash play.sh 2>/dev/null &\n"
            << "xt=$!\n"
            << grab << " playing.png FF00FF 30\n"
            << "for i in $(seq 300); do [ -f rc ] && break; sleep 0.1; done\n"
            << "sleep 1\n"
            << grab << " stay.png\n"
            << "kill $xt\n";
        int rc = std::system(("timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' bash " +
                              shellQuoted((dir / "run.sh").string()) + " >/dev/null 2>&1")
                                 .c_str());
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(ztest::slurp(dir / "rc"), "0\n") << ztest::slurp(dir / "err.txt");

        for (const char* shot : {"playing.png", "stay.png"}) {
            SCOPED_TRACE(shot);
            ztest::PngPicture screen;
            ASSERT_TRUE(ztest::readPng((dir / shot).string(), screen)) << "no screenshot";
            Match m = locate(screen, frame);
            // 140 x 50 cells of xterm's 6 x 13 font: 840 x 650 pixels, room
            // for twice 320 x 240 with a line to spare.
            EXPECT_EQ(m.scale, 2) << "mean " << m.mean;
            // Sixel colours are whole percents (2.55 levels apart), and the
            // palette the library makes for the picture (256 registers)
            // merges a few of its close colours: measured 1.8 on average,
            // 92% of the pixels within 4 levels, none off by more than 26.
            EXPECT_LT(m.mean, 2.5);
            EXPECT_GT(m.close, 0.85);
            EXPECT_LE(m.worst, 48);
            std::printf("%s, %s: scale %d, mean difference %.3f, %.1f%% within 4, largest %d (of 255)\n",
                        kind, shot, m.scale, m.mean, 100 * m.close, m.worst);
        }
    }
}

}  // namespace
