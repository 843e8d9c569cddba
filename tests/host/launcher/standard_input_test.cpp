// An animation read from a pipe: "zantor -" and a file argument naming a
// pipe give the player the same file as its name would; what a pipe cannot
// give (too much, nothing of an animation) ends the run with exit code 1
// and a line that says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/launcher/standard_input.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;

const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";

// Every file of a capture folder (the PNGs and the concat list), by name.
std::vector<std::pair<std::string, std::string>> captured(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back({e.path().filename().string(), ztest::slurp(e.path())});
    std::sort(files.begin(), files.end());
    return files;
}

class StandardInputTest : public ::testing::Test {
protected:
    // A shell command line run in the scratch folder with bash (for <(...)).
    ztest::RunResult shell(const std::string& line) {
        std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && Z=" + shellQuoted(ZANTOR_BIN) +
                          " timeout 60 bash -c " + shellQuoted(line);
        return ztest::runCaptured(cmd, dir);
    }
    ztest::ScratchDir dir{"zantor-stdin"};
};

TEST_F(StandardInputTest, APipeGivesTheSameFramesAsTheFile) {
    for (const char* name : {"demo.flc", "demo.fli", "demo.flh"}) {
        SCOPED_TRACE(name);
        const std::string file = shellQuoted((kDemo / name).string());
        const std::string play = " --display=none --clock=virtual --capture=";
        ztest::RunResult fromFile = shell("$Z" + play + "file " + file + " /N=1");
        ASSERT_EQ(fromFile.code, 0) << fromFile.err;
        struct Way {
            const char* dir;
            std::string line;
        } ways[] = {
            {"dash", "cat " + file + " | $Z" + play + "dash - /N=1"},
            {"devstdin", "cat " + file + " | $Z" + play + "devstdin /dev/stdin /N=1"},
            {"fd", "$Z" + play + "fd <(cat " + file + ") /N=1"},
        };
        for (const Way& w : ways) {
            ztest::RunResult r = shell(w.line);
            ASSERT_EQ(r.code, 0) << w.line << "\n" << r.err;
            EXPECT_EQ(captured(dir / w.dir), captured(dir / "file")) << w.line;
        }
        for (const char* d : {"file", "dash", "devstdin", "fd"}) fs::remove_all(dir / d);
    }
}

TEST_F(StandardInputTest, WhatAPipeCannotGiveIsSaid) {
    const std::string fli = shellQuoted((kDemo / "demo.fli").string());
    struct Case {
        std::string line;
        int code;
        const char* said;  // on standard error
    } cases[] = {
        {"printf hello | $Z --display=none -", 1, "standard input holds 5 bytes, fewer than the 128-byte header"},
        {"$Z --display=none - </dev/null", 1, "standard input is empty"},
        {"head -c 300 /dev/zero | $Z --display=none -", 1, "standard input is not an FLI, FLC or FLH file"},
        {"head -c " + std::to_string(launcher::kMaxPipeBytes + 1) + " /dev/zero | $Z --display=none -", 1,
         "standard input gives more than 256 MB, more than is read from a pipe"},
        // A pipe that never ends is refused at the first byte past the most
        // (the writer then meets a closed pipe), for a play and for --info.
        {"cat /dev/zero | $Z --display=none -", 1, "standard input gives more than 256 MB"},
        {"cat /dev/zero | $Z --info -", 1, "standard input gives more than 256 MB"},
        // Exactly the most is read (and found to be no animation).
        {"head -c " + std::to_string(launcher::kMaxPipeBytes) + " /dev/zero | $Z --display=none -", 1,
         "standard input is not an FLI, FLC or FLH file"},
        {"cat " + fli + " | $Z --display=none --clock=virtual - /N=1 /TIME", 0, ""},
    };
    for (const Case& c : cases) {
        ztest::RunResult r = shell(c.line);
        EXPECT_EQ(r.code, c.code) << c.line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.line << "\n" << r.err;
        if (c.code == 1 && std::string(c.said).find("gives more") == std::string::npos && c.line.find("--info") == std::string::npos)
            EXPECT_NE(r.out.find("Can't open animation, or unrecognized type."), std::string::npos) << r.out;
    }
}

}  // namespace
