// What a Linux user meets first, on the real zantor binary: the help, a
// wrong file name, files named by absolute path, by a relative name in
// lower case and by a name that climbs out of the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

using ztest::shellQuoted;

// GoogleTest builds a new fixture for every test, so each one starts with its own scratch folder:
// SetUp puts a two-frame animation in home/anims and leaves work empty as a second place to start
// from. Tests call run and then look at out and err.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        enc::FlicOptions o;
        std::vector<enc::Frame> frames(2);
        for (int f = 0; f < 2; ++f) {
            frames[f].pixels.assign(320 * 200, uint8_t(f + 1));
            // The palette has three entries per colour: f = 0 sets entry 3, the first channel of
            // colour 1, and f = 1 sets entry 6, that of colour 2, matching the pixel values above.
            frames[f].palette[3 * (f + 1)] = 200;
        }
        enc::Encoded e = enc::encodeFlic(o, frames);
        // A fatal failure here keeps the test body from running without its animation.
        ASSERT_TRUE(e.ok) << e.error;
        fs::create_directories(dir / "home" / "anims");
        fs::create_directories(dir / "work");
        ASSERT_TRUE(enc::saveFile((dir / "home" / "anims" / "intro.fli").string(), e.file));
    }
    // Runs zantor in cwd with no display and no terminal.
    int run(const std::vector<std::string>& args, const fs::path& cwd) {
        // The && keeps zantor from starting in the wrong folder if cd fails, and timeout turns a
        // hang into exit code 124, which no test here expects.
        std::string cmd = "cd " + shellQuoted(cwd.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " +
                          shellQuoted(ZANTOR_BIN);
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        ztest::RunResult r = ztest::runCaptured(cmd, dir.path);
        out = r.out;
        err = r.err;
        return r.code;
    }

    ztest::ScratchDir dir{"zantor-first"};
    // Overwritten by each run, so check them before the next call.
    std::string out, err;
};

TEST_F(FirstRun, HelpExplainsBothKindsOfOptions) {
    ASSERT_EQ(run({"--help"}, dir), 0);
    for (const char* text : {"--display=WHERE", "window", "terminal", "F11", "--capture=DIR", "/home/me/anims/intro.fli",
                             "/STAY", "/SPEED=n", "Usage:  ZANTOR"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
}

TEST_F(FirstRun, FilesByTheirHostNames) {
    fs::path anims = dir / "home" / "anims";
    // Relative names resolve against cwd: from work, ../home/anims/intro.fli reaches the file,
    // while plain intro.fli from the top folder finds nothing.
    const struct {
        const char* what;
        std::vector<std::string> args;
        fs::path cwd;
        int code;
        // An empty message is found at position 0, so those cases rest on the exit code and the
        // captured frame.
        const char* message;  // in the output or the errors
    } kCases[] = {
        {"absolute path", {(anims / "intro.fli").string(), "/N=2"}, dir / "work", 0, ""},
        {"relative, lower case", {"home/anims/intro.fli", "/N=1"}, dir, 0, ""},
        {"relative, no extension", {"home/anims/intro", "/N=1"}, dir, 0, ""},
        {"climbing out of the folder", {"../home/anims/intro.fli", "/N=1"}, dir / "work", 0, ""},
        {"wrong name", {"intro.fli", "/N=1"}, dir, 1, "Can't open animation"},
        {"absolute path that is not there",
         {(anims / "missing.fli").string()},
         dir,
         1,
         "there is no file"},
    };
    for (const auto& c : kCases) {
        // The capture folder is given by its full path because cwd changes between cases.
        std::vector<std::string> args{"--display=none", "--clock=virtual", "--capture=" + (dir / "cap").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A frame left by an earlier case would otherwise satisfy the check below.
        fs::remove_all(dir / "cap");
        EXPECT_EQ(run(args, c.cwd), c.code) << c.what << "\n" << out << err;
        EXPECT_NE((out + err).find(c.message), std::string::npos) << c.what << "\n" << out << err;
        if (c.code == 0) EXPECT_TRUE(fs::exists(dir / "cap" / "frame00001.png")) << c.what << ": frames were shown";
    }
}

}  // namespace

namespace {

TEST_F(FirstRun, AScreenThatIsNotThereIsAClearError) {
    fs::path anim = dir / "home" / "anims" / "intro.fli";
    const struct {
        const char* option;
        const char* message;
    } kCases[] = {
        {"--display=window", "zantor: --display=window: "},  // no DISPLAY, or no window support built in
        {"--display=terminal", "zantor: --display=terminal: standard output is not a terminal"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(run({c.option, anim.string(), "/N=1"}, dir), 2) << c.option;
        // Only err is searched, so the message has to arrive on standard error.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.option << ": " << err;
        EXPECT_EQ(out, "") << "the player did not start";
    }
}

}  // namespace
