// A file argument names the host file of exactly that name (case, any
// bytes, any length, no dot); the player's own rule (any case, .FLI added
// without a dot) only when none does, and a name that rule finds several
// files for opens none.  The play, --info and --thumbnail alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;

// A 320x200 FLI of `frames` frames: the frame count tells the files apart.
void writeFli(const fs::path& p, int frames) {
    enc::FlicOptions o;
    std::vector<enc::Frame> f(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        f[size_t(i)].pixels.assign(320 * 200, uint8_t(i * 7 + 1));
        for (int c = 0; c < 768; ++c) f[size_t(i)].palette[size_t(c)] = uint8_t(c + i);
    }
    enc::Encoded e = enc::encodeFlic(o, f);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile(p.string(), e.file));
}

class HostNamesTest : public ::testing::Test {
protected:
    ztest::RunResult run(const fs::path& cwd, const std::vector<std::string>& args) {
        std::string cmd = "cd " + shellQuoted(cwd.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " +
                          shellQuoted(ZANTOR_BIN);
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        return ztest::runCaptured(cmd, dir);
    }
    // The frames the player reports for the file it opened (its /DEBUG
    // report), and what --info counts; "" where it opened none.
    std::string playedFrames(const fs::path& cwd, const std::string& name) {
        ztest::RunResult r = run(cwd, {"--display=none", "--clock=virtual", name, "/N=1", "/DEBUG"});
        size_t at = r.out.find(" frames, 8 bits");
        if (r.code != 0 || at == std::string::npos) return "";
        return r.out.substr(r.out.rfind('\n', at) + 1, at - r.out.rfind('\n', at) - 1);
    }
    std::string infoFrames(const fs::path& cwd, const std::string& name) {
        ztest::RunResult r = run(cwd, {"--info", name});
        size_t at = r.out.find("frames      ");
        if (r.code != 0 || at == std::string::npos) return "";
        at += 12;
        return r.out.substr(at, r.out.find_first_not_of("0123456789", at) - at);
    }

    ztest::ScratchDir dir{"zantor-names"};
};

TEST_F(HostNamesTest, ANameThatExistsIsThatFile) {
    const std::string quoteSpaceNewline = "a \"clip\"\nof\tmine*?.flc";
    const std::string long200 = std::string(196, 'n') + ".flc";
    struct Case {
        std::string name;
        int frames;
    } cases[] = {
        {"clip.flc", 2}, {"CLIP.FLC", 3}, {"Clip.flc", 4},  // case variants, each itself
        {"clip", 5},                                          // no dot: no .FLI added
        {quoteSpaceNewline, 6},
        {long200, 7},
        {"back\\slash|<b>.fli", 8},
    };
    for (const Case& c : cases) writeFli(dir / c.name, c.frames);
    writeFli(dir / "CLIP.FLI", 9);  // what the DOS rule would make of "clip"
    for (const Case& c : cases) {
        std::string want = std::to_string(c.frames);
        EXPECT_EQ(playedFrames(dir, c.name), want) << c.name;
        EXPECT_EQ(infoFrames(dir, c.name), want) << c.name;
        EXPECT_EQ(playedFrames("/", (dir / c.name).string()), want) << "by its absolute path: " << c.name;
    }
    ztest::RunResult t = run(dir, {"--thumbnail=32", long200, "thumb.png"});
    EXPECT_EQ(t.code, 0) << t.err;
    EXPECT_TRUE(fs::exists(dir / "thumb.png"));
}

TEST_F(HostNamesTest, OtherwiseThePlayersRuleFindsOneFileOrNone) {
    fs::create_directories(dir / "one");
    writeFli(dir / "one" / "CLIP.FLC", 2);
    writeFli(dir / "one" / "INTRO.FLI", 3);
    EXPECT_EQ(playedFrames(dir / "one", "clip.flc"), "2");  // any case
    EXPECT_EQ(infoFrames(dir / "one", "Clip.Flc"), "2");
    EXPECT_EQ(playedFrames(dir / "one", "intro"), "3");  // .FLI added
    EXPECT_EQ(playedFrames(dir, "one/intro"), "3");

    // Names that differ only in case, asked by a third spelling: none is
    // opened, and the message names them.
    fs::create_directories(dir / "two");
    writeFli(dir / "two" / "clip.flc", 2);
    writeFli(dir / "two" / "CLIP.FLC", 3);
    const std::string message = "CLIP.FLC, matched in any case, names 2 files: CLIP.FLC and clip.flc; name the one "
                                "to play exactly as it is written\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--display=none", "--clock=virtual", "Clip.flc", "/N=1"},
          std::vector<std::string>{"--info", "Clip.flc"}, std::vector<std::string>{"--thumbnail=32", "Clip.flc", "t.png"}}) {
        ztest::RunResult r = run(dir / "two", args);
        EXPECT_EQ(r.code, 1) << args[0];
        ASSERT_GE(r.err.size(), message.size()) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << args[0];
        EXPECT_NE(r.err.find((dir / "two").string() + "/CLIP.FLC, matched"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "two" / "t.png"));
}

}  // namespace
