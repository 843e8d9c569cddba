// The real program on its command line: what it prints on standard output
// and the exit code, for every way the command line can end a run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

const std::string kBanner = "\nZANTOR  FLI/FLC/FLH animation player  version 0.1\n\n";
const std::string kUsage =
    "Usage:  ZANTOR [?] filespec.{FLI,FLH} /mode=0,1,.. /speed=n /n=n /stay\n"
    "        /key=c /force /time /debug\n";
const std::string kCantOpen = "Can't open animation, or unrecognized type.\n";

struct Result {
    int exitCode;
    std::string out;
};

using ztest::shellQuoted;

// A folder that is drive C: for the runs, with a few files in it.
class Cli : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/zantor-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(system(("mkdir " + shellQuoted(dir + "/SUB")).c_str()), 0);
        writeHeader("INTRO.FLI", 0xAF11, 128, true);
        writeHeader("CLIP", 0xAF12, 128, true);  // a name without an extension
        writeHeader("-N=3.FLI", 0xAF44, 128, true);
        writeHeader("SHORT.FLI", 0xAF11, 100);
        writeHeader("WRONG.FLI", 0xAF13, 128);
    }
    static void TearDownTestSuite() { system(("rm -rf " + shellQuoted(dir)).c_str()); }

    // A header of 320x200; with frames, one empty frame and an empty ring
    // frame follow, so the file plays.
    static void writeHeader(const std::string& name, uint16_t magic, size_t length, bool frames = false) {
        std::vector<char> bytes(length, 0);
        bytes[4] = char(magic & 0xFF);
        bytes[5] = char(magic >> 8);
        if (length >= 12) {
            bytes[8] = char(320 & 0xFF), bytes[9] = char(320 >> 8);  // 320x200
            bytes[10] = char(200);
        }
        if (frames) {
            bytes[6] = 1;  // one frame
            for (int f = 0; f < 2; ++f) {
                const char empty[16] = {16, 0, 0, 0, char(0xFA), char(0xF1)};
                bytes.insert(bytes.end(), empty, empty + 16);
            }
        }
        std::ofstream(dir + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    static Result run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + shellQuoted(dir) + " && exec " + shellQuoted(ZANTOR_BIN) + " --display=none --card=vga --clock=virtual --keys=1:esc";
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        cmd += " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        Result r{-1, ""};
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
};

std::string Cli::dir;

TEST_F(Cli, EveryWayTheCommandLineEndsARun) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    const std::string usage = kBanner + kUsage;
    const std::string cantOpen = kBanner + kCantOpen;
    const std::string speed = kBanner + "Invalid /SPEED=n option.\n";
    const std::string repeat = kBanner + "Invalid /N=n option.\n";
    const std::string hicolor = kBanner + "Can't set HiColor mode!  Card detected: Unknown, mode Unknown.\n";
    const std::string report = kBanner +
                               "\n15360k XMS found. 15360k available.\n\n"
                               "VGA type is: UNKNOWN, 256k\nHiColor type is: Unknown\nDAC type is: UNKNOWN.\n\n"
                               "Animation is original type.\nwidth 320, height 200\n1 frames, 0 bits, speed 0.\n";
    std::vector<std::string> nine(8, "/STAY"), ten(9, "/STAY");
    nine.push_back("nofile");
    ten.push_back("?");
    const std::vector<Case> cases = {
        {{}, 1, usage},
        {nine, 1, cantOpen},
        {ten, 1, usage},
        {{"/?"}, 1, usage},
        {{"/ST", "intro"}, 1, usage},
        {{"/STAYING", "intro"}, 0, ""},
        {{"FOO", "BAR"}, 1, usage},
        {{"intro", "intro"}, 1, usage},
        {{"/SPEED=1001", "intro"}, 1, speed},
        {{"/SPEED=-1", "intro"}, 1, speed},
        {{"/SPEED=0", "/SPEED=1000", "/SPEED=65536", "intro"}, 0, ""},
        {{"/SPEED=5000", "?"}, 1, speed},
        {{"/N=-1", "intro"}, 1, repeat},
        {{"/N=40000", "intro"}, 1, repeat},
        {{"/N=0", "/KEY=", "/KEY=!", "/mode=7", "/FORCE", "/TIME", "/DEBUGGER", "intro"}, 0, report + "Time: 0\n"},
        {{std::string(128, 'A')}, 1, usage},
        {{std::string(124, 'A')}, 1, usage},  // too long once ".FLI" is added
        // Names: upper-cased, ".FLI" added only to a name without any dot.
        {{"Intro"}, 0, ""},
        {{"intro.fli"}, 0, ""},
        {{"clip"}, 1, cantOpen},
        {{"sub\\..\\clip"}, 0, ""},
        {{"-N=3"}, 1, hicolor},  // an FLH file: the plain VGA has no HiColor mode
        {{"/STAY"}, 1, cantOpen},  // the name is ".FLI"
        {{"nofile"}, 1, cantOpen},
        {{"short"}, 1, cantOpen},
        {{"wrong"}, 1, cantOpen},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        std::string label = ::testing::PrintToString(c.args).substr(0, 70);
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        EXPECT_EQ(r.out, c.out) << label;
    }
}

TEST_F(Cli, TheHelpScreen) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"?"}, {"?", "/SPEED=5000"}, {"/stay", "?"}}) {
        Result r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.out.substr(0, kBanner.size()), kBanner);
        std::vector<std::string> lines;
        size_t at = kBanner.size(), nl;
        while ((nl = r.out.find('\n', at)) != std::string::npos) {
            lines.push_back(r.out.substr(at, nl - at));
            at = nl + 1;
        }
        EXPECT_EQ(at, r.out.size()) << "the help ends with a line end";
        // Fourteen indented lines, the usage line as it stands (two lines),
        // two more indented lines of which the first repeats the fourteenth.
        ASSERT_EQ(lines.size(), 18u) << r.out;
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17}) {
            EXPECT_EQ(lines[i].substr(0, 3), "   ") << i;
            EXPECT_GT(lines[i].size(), 3u) << i;
            EXPECT_LE(lines[i].size(), 80u) << i;
        }
        EXPECT_EQ(lines[14] + "\n" + lines[15] + "\n", kUsage);
        EXPECT_EQ(lines[16], lines[13]);
    }
}

}  // namespace
