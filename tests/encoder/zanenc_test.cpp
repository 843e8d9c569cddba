// The zanenc command: PNG folders in, files out, speeds and refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reference.h"

namespace fs = std::filesystem;

namespace {

// run() changes directory before it starts the tool, so this path has to hold from any working
// directory.
const fs::path kTool = fs::path(ZANTOR_BUILD_DIR) / "zanenc";

// What one run left behind: the exit code, or -1 without a normal exit, and standard output and
// error mixed in one text.
struct Outcome {
    int code;
    std::string out;
};

class Zanenc : public testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves dir_ empty, and TearDown still runs; its check of dir_ is for this
        // case.
        if (!fs::exists(kTool)) GTEST_SKIP() << "zanenc is not built";
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("zanenc_test_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // The shell splits args into words, so a case can hold several options. File names in args are
    // relative to dir_, and each run overwrites log.txt.
    Outcome run(const std::string& args) {
        fs::path log = dir_ / "log.txt";
        std::string cmd = "cd '" + dir_.string() + "' && '" + kTool.string() + "' " + args + " > '" + log.string() +
                          "' 2>&1";
        int status = std::system(cmd.c_str());
        std::ifstream in(log);
        // std::system gives a wait status, not an exit code, so it has to be unpacked first.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }
    // A file that cannot be opened gives an empty vector, not a failure, so callers check the exit
    // code of the run first.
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
    // ref::parse answers with an empty text on success. A file it refuses gives an empty list.
    if (ref::parse(file, f) != "") return out;
    ref::Screen s;
    s.width = f.width;
    s.height = f.height;
    s.pitch = f.magic == 0xAF11 ? 320 : f.width;
    s.mem.assign(65536 + size_t(s.pitch) * f.height, 0);
    for (size_t at : f.frameOffsets) {
        // Frames are applied in file order to one screen, because a frame may change only part of
        // the one before. A failure drops the pictures gathered so far, so a half-decoded file
        // cannot pass for a short one.
        if (ref::applyFrame(file, at, f.magic, s) != "") return {};
        std::vector<uint32_t> pic;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // Colours are compared, not pixel values, since two palettes may number the same
                // colour differently.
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
    // Four frames and the ring frame. The count also matters because two files that failed to
    // decode would give equal empty lists.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a, b);
}

TEST_F(Zanenc, SpeedOptionsSetTheHeaderField) {
    // A time in milliseconds is turned into steps of about 13.95 ms: 70 / 13.95 is 5.02, stored as
    // 5, or as 55 where the field holds steps + 50.
    const struct {
        const char* args;
        uint32_t field;
        const char* said;  // what the summary line says the field holds
    } cases[] = {
        {"--frames=2 --speed=7 x.fli", 7, "speed field 7 (steps)"},
        {"--frames=2 --speed-ms=70 x.fli", 5, "speed field 5 (steps)"},
        {"--frames=2 --size=64x48 --speed=20 --flc-speed-field=steps x.flc", 70, "speed field 70 (steps + 50)"},
        {"--frames=2 --size=64x48 --speed-ms=70 --flc-speed-field=steps x.flc", 55, "speed field 55 (steps + 50)"},
        {"--frames=2 --size=64x48 --speed-ms=70 x.flc", 70, "speed field 70 (milliseconds)"},
        {"--frames=2 --size=64x48 --speed-ms=200 --flc-speed-field=ms x.flc", 200, "speed field 200 (milliseconds)"},
        {"--frames=2 --size=64x48 --speed=20 x.flc", 279, "speed field 279 (milliseconds)"},  // 20 x 13.95 ms
        {"--frames=2 --size=64x48 --speed=0 x.flc", 0, "speed field 0 (milliseconds)"},
        {"--frames=2 --size=64x48 --speed-raw=7 x.flc", 7, "speed field 7 (as given)"},
        {"--frames=2 --size=64x48 --speed=3 --kind=flh x.out", 3, "speed field 3 (steps)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        // The output name is the last word of args, so each case must end with it.
        std::string name = std::string(c.args).substr(std::string(c.args).rfind(' ') + 1);
        std::vector<uint8_t> f = read(name);
        ref::File h;
        ASSERT_EQ(ref::parse(f, h), "");
        EXPECT_EQ(h.speed, c.field);
        // The header counts 2 frames while the file holds 3: the ring frame is left out of the
        // count.
        EXPECT_EQ(h.frames, 2);
        EXPECT_EQ(h.frameOffsets.size(), 3u);
    }
    ASSERT_EQ(run("--frames=2 --no-ring y.fli").code, 0);
    ref::File h;
    ASSERT_EQ(ref::parse(read("y.fli"), h), "");
    EXPECT_EQ(h.frameOffsets.size(), 2u);
}

TEST_F(Zanenc, BadRequestsAreRefused) {
    // The folder must exist, so that the refusal is about its lack of PNG files.
    fs::create_directories(dir_ / "empty");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--gen=balls x.fli", "15-bit"},
        {"--gen=plasma x.flh", "palette frames"},
        {"--gen=nothing x.fli", "unknown generator"},
        {"--from=empty x.fli", "no PNG files"},
        {"--size=400x300 x.fli", "at most 320x200"},
        {"--size=12 x.fli", "--size"},
        {"--bogus x.fli", "unknown option"},
        {"x.gif", "kind of file"},
        {"--flc-speed-field=jiffies x.flc", "--flc-speed-field is ms or steps"},
        {"--palette=best x.flc", "--palette is per-frame or global"},
        {"", "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // Checked once after the loop: no refused request that names x.fli may leave a file there.
    EXPECT_FALSE(fs::exists(dir_ / "x.fli"));
}

}  // namespace
