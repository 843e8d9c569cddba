// Thumbnails: the thumbnailer entry's Exec line run as a file manager runs
// it gives a PNG of the capture's first frame (in the 4:3 shape) scaled by
// area to fit the size, compared with Pillow's exact area scaling (nearest
// up by the output size, then box reduction by the input size); a file
// whose first frame is one colour gives its first frame that is not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "encoder/encoder.h"
#include "host/record/thumbnail.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;

const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";

// Tries each interpreter by having it import PIL, so a python3 without Pillow is passed over. An
// empty result means that none will do, and the caller skips its test on it.
std::string python() {
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(p) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) return p;
    return "";
}

// The Exec line of the thumbnailer entry with %s, %i and %o filled in and
// the program the entry names replaced by the one built here.
std::string execLine(const std::string& size, const fs::path& in, const fs::path& out) {
    std::ifstream entry(fs::path(ZANTOR_SOURCE_DIR) / "host/share/zantor.thumbnailer");
    std::string line, exec;
    // Cuts off the five characters of Exec=; were there several such lines, the last would win.
    while (std::getline(entry, line))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    EXPECT_EQ(exec.rfind("zantor ", 0), 0u) << exec;
    // Only the six letters of zantor are dropped: the space after them stays and parts the quoted
    // binary from its arguments. The check above is what makes six the right number.
    exec = shellQuoted(ZANTOR_BIN) + exec.substr(6);
    exec = std::regex_replace(exec, std::regex("%s"), size);
    // The paths are quoted as they go in, because the finished line is run by a shell.
    exec = std::regex_replace(exec, std::regex("%i"), shellQuoted(in.string()));
    return std::regex_replace(exec, std::regex("%o"), shellQuoted(out.string()));
}

TEST(Thumbnail, TheExecLineGivesTheCaptureScaled) {
    std::string py = python();
    if (py.empty()) GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ztest::ScratchDir dir("zantor-thumb");
    for (const char* name : {"demo.fli", "demo.flc", "demo.flh"}) {
        SCOPED_TRACE(name);
        fs::path cap = dir / (std::string("cap-") + name);
        // The reference has to be taken with --aspect=4:3, the shape of the thumbnail: from a
        // capture of 200 rows the script would average other rows than the thumbnail does.
        ztest::RunResult c = ztest::runCaptured(shellQuoted(ZANTOR_BIN) +
                                                    " --display=none --clock=virtual --aspect=4:3 --capture=" +
                                                    shellQuoted(cap.string()) + " " +
                                                    shellQuoted((kDemo / name).string()) + " /N=1",
                                                dir);
        ASSERT_EQ(c.code, 0) << c.err;
        for (const char* size : {"128", "256"}) {
            fs::path out = dir / (std::string(name) + "." + size + ".png");
            ztest::RunResult t = ztest::runCaptured(execLine(size, kDemo / name, out), dir);
            ASSERT_EQ(t.code, 0) << t.err;
            ztest::PngPicture png;
            ASSERT_TRUE(ztest::readPng(out.string(), png));
            EXPECT_EQ(png.width, unsigned(std::atoi(size)));
            EXPECT_EQ(png.height, unsigned(std::atoi(size)) * 3 / 4);  // every demo's screen is 4:3
            // The largest difference of any channel from the exact area scaling.
            std::string script =
                "from PIL import Image, ImageChops\n"
                "from math import gcd\n"
                "import sys\n"
                "c = Image.open(sys.argv[1]).convert('RGB'); t = Image.open(sys.argv[2]).convert('RGB')\n"
                "(w, h), (ow, oh) = c.size, t.size\n"
                "gx, gy = gcd(w, ow), gcd(h, oh)\n"
                "r = c.resize((w * ow // gx, h * oh // gy), Image.NEAREST).reduce((w // gx, h // gy))\n"
                "print(max(e[1] for e in ImageChops.difference(r, t).getextrema()))\n";
            // For a 320x240 capture and a 128x96 thumbnail the divisors are 64 and 48: the picture
            // is enlarged by 128/64 = 2 to 640x480, then each 5x5 block is averaged, which gives
            // 128x96 without any fractional pixel. The unnamed stream closes at the end of this
            // statement, so the script is complete on disk before python reads it.
            std::ofstream(dir / "compare.py") << script;
            ztest::RunResult d = ztest::runCaptured(py + " " + shellQuoted((dir / "compare.py").string()) + " " +
                                                        shellQuoted((cap / "frame00001.png").string()) + " " +
                                                        shellQuoted(out.string()),
                                                    dir);
            // Has to come before the number is read: a script that failed prints none, and atoi
            // would turn the empty text into 0, a perfect match.
            ASSERT_EQ(d.code, 0) << d.err;
            EXPECT_LE(std::atoi(d.out.c_str()), 1) << size;  // Pillow's reduction rounds differently
        }
    }
}

TEST(Thumbnail, ABlankFirstFrameGivesTheFirstFrameThatIsNot) {
    ztest::ScratchDir dir("zantor-thumb");
    enc::FlicOptions o;
    std::vector<enc::Frame> frames(3);
    for (int f = 0; f < 3; ++f) {
        frames[f].pixels.assign(320 * 200, 0);
        // The 768 bytes are 256 colours of three channels and wrap at 256: colour 40 is 120, 121,
        // 122 and colour 200 is 88, 89, 90 (600 to 602 less 512), so the two halves of frame 2
        // differ.
        for (int i = 0; i < 768; ++i) frames[f].palette[i] = uint8_t(i);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frames[1].pixels[size_t(y) * 320 + x] = uint8_t(x < 160 ? 40 : 200);
    // The last frame is blank too, so a thumbnail of the first or of the last frame would both
    // fail.
    frames[2].pixels.assign(320 * 200, 7);
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile((dir / "blank.fli").string(), e.file));
    // The frames as the capture has them.
    auto capture = [&](const char* file, int frame) {
        // Plays the whole file and reads back one PNG. The name is built with four zeros and the
        // number, so frame must be 1 to 9.
        fs::path cap = dir / (std::string("cap-") + file);
        fs::remove_all(cap);
        ztest::RunResult c = ztest::runCaptured(shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual --capture=" +
                                                    shellQuoted(cap.string()) + " " +
                                                    shellQuoted((dir / file).string()) + " /N=1",
                                                dir);
        // ASSERT macros cannot be used in a function that returns a value. The callers check the
        // size of the picture before they index it.
        EXPECT_EQ(c.code, 0) << c.err;
        ztest::PngPicture png;
        EXPECT_TRUE(ztest::readPng((cap / ("frame0000" + std::to_string(frame) + ".png")).string(), png));
        return png;
    };
    ztest::PngPicture second = capture("blank.fli", 2);
    ASSERT_EQ(second.rgb.size(), 320u * 200);
    ztest::RunResult t = ztest::runCaptured(execLine("64", dir / "blank.fli", dir / "t.png"), dir);
    ASSERT_EQ(t.code, 0) << t.err;
    ztest::PngPicture png;
    ASSERT_TRUE(ztest::readPng((dir / "t.png").string(), png));
    // The file is 320x200, yet the thumbnail is 64x48 and not 64x40: the 4:3 shape is applied
    // before scaling.
    ASSERT_EQ(png.width, 64u);
    ASSERT_EQ(png.height, 48u);
    // Frame 2: colour 40 on the left, 200 on the right.
    EXPECT_NE(second.rgb[0], second.rgb[319]);
    // Exact equality holds because each thumbnail pixel covers 320/64 = 5 columns and the colours
    // meet at column 160 = 32 * 5, so no pixel mixes them.
    EXPECT_EQ(png.rgb[0], second.rgb[0]);
    EXPECT_EQ(png.rgb[63], second.rgb[319]);

    // Every frame one colour: frame 1.
    for (auto& f : frames) f.pixels.assign(320 * 200, 9);
    e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(enc::saveFile((dir / "flat.fli").string(), e.file));
    ztest::PngPicture first = capture("flat.fli", 1);
    ASSERT_FALSE(first.rgb.empty());
    t = ztest::runCaptured(execLine("64", dir / "flat.fli", dir / "f.png"), dir);
    ASSERT_EQ(t.code, 0) << t.err;
    ASSERT_TRUE(ztest::readPng((dir / "f.png").string(), png));
    // With no better frame to find, the thumbnail falls back to frame 1; all 3072 pixels must have
    // its colour.
    EXPECT_EQ(png.rgb, std::vector<uint32_t>(64 * 48, first.rgb[0]));
}

TEST(Thumbnail, FittedSizeKeepsTheShape) {
    // A screen of w by h, the box size asked for, and the size expected. The longer side fills the
    // box and the other is rounded to nearest: 1024 * 128 / 1280 = 102.4 gives 102, 200 * 100 /
    // 320 = 62.5 gives 63. A side never falls to 0: 1000x1 in 10 would be 0.01 high and gives 1.
    struct Case {
        uint32_t w, h, size, ow, oh;
    } cases[] = {
        {320, 240, 128, 128, 96}, {640, 480, 256, 256, 192}, {1280, 1024, 128, 128, 102},
        {200, 320, 100, 63, 100}, {320, 240, 512, 320, 240},  // never larger than the screen
        {1000, 1, 10, 10, 1},
    };
    for (const Case& c : cases) {
        uint32_t ow, oh;
        thumbnail::fittedSize(c.w, c.h, c.size, ow, oh);
        EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h << " in " << c.size;
        EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h << " in " << c.size;
    }
}

TEST(Thumbnail, BadArgumentsAreRefused) {
    ztest::ScratchDir dir("zantor-thumb");
    // The arguments are pasted into a shell command as they are, so a path in them has to be
    // quoted here. Exit code 2 stands for bad arguments or an output that cannot be written, 1 for
    // an input that is not there.
    struct Case {
        std::string args;
        int code;
        const char* said;
    } cases[] = {
        {"--thumbnail=0 a.fli b.png", 2, "--thumbnail takes a size in pixels from 1 to 4096"},
        {"--thumbnail=big a.fli b.png", 2, "--thumbnail takes a size"},
        {"--thumbnail=128 a.fli", 2, "zantor --thumbnail=SIZE FILE OUT.png"},
        {"--thumbnail=128 missing.fli out.png", 1, "there is no file"},
        {"--thumbnail=128 " + shellQuoted((kDemo / "demo.fli").string()) + " /no/such/dir/out.png", 2,
         "cannot write /no/such/dir/out.png"},
    };
    for (const Case& c : cases) {
        // Runs in the empty scratch folder, so a.fli does not exist either: code 2 for the first
        // three cases shows that the arguments are judged before the input is looked for.
        ztest::RunResult r = ztest::runCaptured("cd " + shellQuoted(dir.path.string()) + " && " +
                                                    shellQuoted(ZANTOR_BIN) + " " + c.args,
                                                dir);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << "\n" << r.err;
    }
}

}  // namespace
