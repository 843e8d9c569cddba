// The launcher's own options, on the real zantor binary: good values reach
// the player, bad ones end the run with exit code 2 and a message; host
// files named by absolute path reach the player through a drive of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "emu/cards/registry.h"
#include "encoder/encoder.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Result = ztest::RunResult;
using ztest::shellQuoted;
using ztest::slurp;

class LauncherTest : public ::testing::Test {
protected:
    // Runs zantor in folder cwd (default: the scratch folder), standard
    // input closed; a play that never stops is ended after a minute.
    Result run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        std::string cmd = "cd " + shellQuoted((cwd.empty() ? dir.path : cwd).string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " + shellQuoted(ZANTOR_BIN);
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        return ztest::runCaptured(cmd, dir);
    }

    // A small FLI animation of `count` frames and its ring frame.
    void writeAnimation(const fs::path& p, int count = 2) {
        enc::FlicOptions o;
        std::vector<enc::Frame> frames(count);
        for (int f = 0; f < count; ++f) {
            frames[f].pixels.assign(320 * 200, uint8_t(f * 9 + 1));
            for (int i = 0; i < 768; ++i) frames[f].palette[i] = uint8_t(i * 3 + f * 40);
        }
        enc::Encoded e = enc::encodeFlic(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(enc::saveFile(p.string(), e.file));
    }

    ztest::ScratchDir dir{"zantor-launch"};
};

TEST_F(LauncherTest, BadValuesEndTheRunWithCode2) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--card=foo"}, "unknown card \"foo\"; the cards are: vesa, vga, none, ati,"},
        {{"--card=VGA"}, "unknown card \"VGA\""},
        {{"--card="}, "--card needs a value"},
        {{"--card"}, "--card needs a value"},
        {{"--vram=0"}, "--vram takes a number of KB from 64 to 16384"},
        {{"--vram=63"}, "--vram takes"},
        {{"--vram=16385"}, "--vram takes"},
        {{"--vram=-64"}, "--vram takes"},
        {{"--vram=+64"}, "--vram takes"},
        {{"--vram=512k"}, "--vram takes"},
        {{"--xms=65536"}, "--xms takes a number of KB from 0 to 65535"},
        {{"--xms=1.5"}, "--xms takes"},
        {{"--display=tv"}, "--display is auto, window, terminal or none, not \"tv\""},
        {{"--clock=fast"}, "--clock is real or virtual, not \"fast\""},
        {{"--flc-speed=jiffies"}, "--flc-speed is ms or steps, not \"jiffies\""},
        {{"--controls=vcr"}, "--controls is pc or media, not \"vcr\""},
        {{"--controls=media", "--capture=out", "A.FLI"}, "--controls=media does not go with --capture or --export"},
        {{"--flc-speed"}, "--flc-speed needs a value"},
        {{"--keys=5"}, "--keys: \"5\" is not FRAME:KEY"},
        {{"--keys=5:"}, "is not FRAME:KEY"},
        {{"--keys=x:a"}, "\"x:a\" is not FRAME:KEY"},
        {{"--keys=-1:a"}, "is not FRAME:KEY"},
        {{"--keys=5:tab"}, "\"5:tab\" is not FRAME:KEY"},
        {{"--keys=5:ab"}, "is not FRAME:KEY"},
        {{"--keys=5:f11"}, "is not FRAME:KEY"},
        {{"--keys=1:a,,2:b"}, "\"\" is not FRAME:KEY"},
        {{"--keys=1:a,"}, "\"\" is not FRAME:KEY"},
        {{"--hicolor-dac=yes"}, "--hicolor-dac takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--frames=3"}, "unknown option --frames"},
        {{"--display=none", "anim.fli", "--bogus"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find("zantor --help"), std::string::npos) << c.args.back();
    }
    EXPECT_NE(run({"--card=foo"}).err.find("tseng4000, aheada, aheadb, acumos, oak, atixl"), std::string::npos);
}

TEST_F(LauncherTest, GoodValuesAreTakenAndThePlayerGetsTheRest) {
    // No player argument: the player answers with its usage line and 1.
    const std::vector<std::vector<std::string>> good = {
        {},
        {"--card=vga", "--vram=512"},
        {"--card=none", "--xms=0"},
        {"--card=vesa", "--vram=64", "--vram=16384", "--xms=65535"},
        {"--clock=virtual", "--clock=real"},
        {"--flc-speed=steps", "--flc-speed=ms"},
        {"--display=auto"},
        {"--keys=0:esc,10:space,2:a,3:Z,4:enter,5:left,6:right,7:up,8:down,9:F1,11:f10,12:1,13:/"},
    };
    std::string usage;
    for (const auto& args : good) {
        std::vector<std::string> a = args;
        if (args.empty() || args[0] != "--display=auto") a.push_back("--display=none");
        Result r = run(a);
        EXPECT_EQ(r.code, 1) << (args.empty() ? "" : args[0]) << r.err;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");  // standard output is not a terminal: nothing to say
        if (usage.empty()) usage = r.out;
        EXPECT_EQ(r.out, usage);
    }

    // Player arguments in order and unchanged, launcher options anywhere.
    Result help = run({"--display=none", "?"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("/SPEED"), std::string::npos);
    EXPECT_EQ(run({"?", "--display=none"}).out, help.out);
    // After a lone "--" every argument is the player's.
    Result rest = run({"--display=none", "--", "--card=foo"});
    EXPECT_EQ(rest.code, 1);
    EXPECT_EQ(rest.err, "zantor: there is no file " + (dir / "--CARD=FOO.FLI").string() +
                            " (the name is matched in any case; .FLI is added to a name without a dot)\n");
}

TEST_F(LauncherTest, HelpAndVersion) {
    Result r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Usage: zantor [launcher options] [player arguments]\n", 0), 0u) << r.out;
    size_t own = r.out.find("--keys=LIST");
    size_t player = r.out.find("/SPEED");
    EXPECT_NE(own, std::string::npos);
    ASSERT_NE(player, std::string::npos);
    EXPECT_LT(own, player);  // the launcher's text, then the player's
    EXPECT_EQ(r.out.substr(r.out.find("\nZANTOR") + 1), run({"--display=none", "?"}).out.substr(1));

    Result v = run({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out.rfind("zantor ", 0), 0u);
    EXPECT_NE(v.out.find("\nCopyright (c) 2026-2027 The ZANTOR developers\nThe MIT licence"), std::string::npos) << v.out;
    EXPECT_EQ(v.out.back(), '\n');
}

// The cards --help and the man page name, in their order, are the cards
// the emulated PC has.
TEST_F(LauncherTest, HelpAndManPageListEveryCard) {
    const std::vector<std::string>& cards = emu::cardNames();
    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::regex word("[a-z0-9]+");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
            out.push_back(it->str());
        return out;
    };

    Result help = run({"--help"});
    size_t from = help.out.find("--card=NAME");
    size_t to = help.out.find("--hicolor-dac");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    from = help.out.find("one of\n", from);
    ASSERT_LT(from, to);
    EXPECT_EQ(words(help.out.substr(from + 7, to - from - 7)), cards);

    // The man page: the bold words of the --card paragraph, without the
    // quoted separators.
    std::ifstream page(std::string(ZANTOR_SOURCE_DIR) + "/host/zantor.1");
    ASSERT_TRUE(page);
    std::string line, bold;
    bool inCard = false;
    while (std::getline(page, line)) {
        if (line.rfind(".BI \\-\\-card=", 0) == 0) {
            inCard = true;
            continue;
        }
        if (inCard && line.rfind(".TP", 0) == 0) break;
        if (inCard && (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0))
            bold += std::regex_replace(line.substr(line.find(' ')), std::regex("\"[^\"]*\""), " ") + " ";
    }
    EXPECT_EQ(words(bold), cards);
}

TEST_F(LauncherTest, FilesByHostPathAndInTheCurrentFolder) {
    fs::path anim = dir / "Anims" / "Demo.Fli";
    writeAnimation(anim);
    std::ofstream(dir / "short.fli", std::ios::binary) << std::string(100, 'x');

    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{anim.string(), "/N=1"}, 0},                  // an absolute host path
        {{"/N=1", anim.string()}, 0},
        {{"ANIMS\\DEMO.FLI", "/N=1"}, 0},              // drive C: is the current folder
        {{"anims/demo.fli", "/N=1"}, 0},
        {{(dir / "short.fli").string(), "/N=1"}, 1},  // found, but not an animation
        {{(dir / "missing.fli").string(), "/N=1"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> a = {"--display=none", "--clock=virtual", "--xms=0"};
        a.insert(a.end(), c.args.begin(), c.args.end());
        Result r = run(a);
        EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.out << r.err;
    }
}

size_t pngFiles(const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == "frames.ffconcat") continue;  // the list beside the frames
        std::string head = slurp(it->path()).substr(0, 8);
        EXPECT_EQ(head, "\x89PNG\r\n\x1a\n") << it->path();
        ++n;
    }
    return n;
}

TEST_F(LauncherTest, ScriptedKeysStopThePlayAfterTheirFrame) {
    writeAnimation(dir / "loop.fli", 4);
    struct Case {
        const char* keys;
        size_t shown;  // frames captured before the play stopped
    } cases[] = {
        {"--keys=3:x", 3},
        {"--keys=7:esc,3:space", 3},  // in frame order, whatever the order given
        {"--keys=2:5,6:enter", 6},     // a digit sets the speed and does not stop
    };
    for (const Case& c : cases) {
        fs::path cap = dir / "cap";
        fs::remove_all(cap);
        Result r = run({"--display=none", "--clock=virtual", "--capture=cap", c.keys, "loop.fli"});
        EXPECT_EQ(r.code, 0) << c.keys << r.out << r.err;
        EXPECT_EQ(pngFiles(cap), c.shown) << c.keys;
        EXPECT_TRUE(fs::exists(cap / "frame00001.png"));
    }
}

TEST_F(LauncherTest, CaptureWritesEveryFrameShown) {
    writeAnimation(dir / "two.fli", 2);
    Result r = run({"--display=none", "--clock=virtual", "--capture=out/frames", "two.fli", "/N=2"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // Two passes: frames 1 and 2, then the ring frame and frame 2 again.
    EXPECT_EQ(pngFiles(dir / "out" / "frames"), 4u);
    EXPECT_TRUE(fs::exists(dir / "out" / "frames" / "frame00004.png"));

    std::ofstream(dir / "taken") << "a file";
    r = run({"--display=none", "--capture=taken/x", "two.fli"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot make the folder taken/x"), std::string::npos) << r.err;
}

}  // namespace
