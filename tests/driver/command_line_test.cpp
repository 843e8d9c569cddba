// The command line read in-process: the text helpers, every option rule
// that only sets a field, and the arguments that end the program.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "emu/machine.h"
#include "emu/host_run.h"

namespace {

// What one run of parse left behind, apart from the options: those stay in the global playOptions,
// so a test must read them before its next call of parse.
struct Outcome {
    int exitCode;  // -1: parseCommandLine returned
    std::string out;
};

// Runs parseCommandLine on a bare machine (no BIOS answers, nothing open).
Outcome parse(const std::vector<std::string>& args) {
    // A fresh machine for each call, so that no open file or register state passes from one case
    // to the next.
    emu::Machine m;
    std::string out;
    m.consoleOut = [&](const char* s, size_t n) { out.append(s, n); };
    // The options and the saved screen are globals. Without these resets a switch such as /TIME
    // would still be on in the cases after the one that gave it.
    resetPlayOptions();
    resetTextScreen();
    // The program name takes place 0, as in a real argv, so a case with no arguments gives a count
    // of 1.
    std::vector<std::string> copy{"ZANTOR"};
    copy.insert(copy.end(), args.begin(), args.end());
    // The pointers lead into the strings of copy, so they are taken only once copy is complete:
    // another insertion could move the strings. The closing null is not part of the count passed
    // on.
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = hostrun::runGuarded(m, [&] { parseCommandLine(int(copy.size()), argv.data()); });
    return {code, out};
}

// Drops one closing line end and returns what follows the last one left: "a\nb\n" gives "b". Text
// without a line end comes back whole, and empty text stays empty.
std::string lastLine(const std::string& out) {
    std::string s = out;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// The second line of the usage text, without its line end because lastLine strips that.
const std::string kUsageTail = "        /key=c /force /time /debug";

TEST(TextHelpers, UpperCopySubstringAndExtension) {
    char buf[16];
    EXPECT_EQ(upperCopy(buf, sizeof buf, "aZz09{}..\\x"), 11);
    EXPECT_STREQ(buf, "AZZ09{}..\\X");
    // Room for 4 bytes holds 3 characters and the zero; the result counts what was stored, not the
    // 6 characters given.
    EXPECT_EQ(upperCopy(buf, 4, "abcdef"), 3);  // cut to the room, still terminated
    EXPECT_STREQ(buf, "ABC");

    struct Sub {
        const char* text;
        uint16_t start, length;
        const char* expected;
    };
    // Positions count from 1: start 8 of "/SPEED=12" is the "1", and a length of 100 stops at the
    // end of the text. A start past the end gives an empty string, not an error.
    for (const Sub& s : {Sub{"/SPEED=12", 1, 7, "/SPEED="}, Sub{"/SPEED=12", 8, 100, "12"},
                         Sub{"/ST", 1, 5, "/ST"}, Sub{"abc", 4, 2, ""}, Sub{"abc", 9, 2, ""},
                         Sub{"abc", 2, 0, ""}}) {
        EXPECT_EQ(substring(buf, sizeof buf, s.text, s.start, s.length), strlen(s.expected)) << s.text;
        EXPECT_STREQ(buf, s.expected) << s.text << " " << s.start;
    }

    struct Ext {
        const char* name;
        const char* expected;
    };
    // A dot anywhere in the path keeps the extension off, even one in a folder name ("A.B\C") or
    // in "..".
    for (const Ext& e : {Ext{"INTRO", "INTRO.FLI"}, Ext{"INTRO.FLH", "INTRO.FLH"}, Ext{"..\\INTRO", "..\\INTRO"},
                         Ext{"A.B\\C", "A.B\\C"}, Ext{"", ".FLI"}, Ext{"X.", "X."}}) {
        ASSERT_TRUE(addDefaultExtension(buf, sizeof buf, e.name, ".FLI"));
        EXPECT_STREQ(buf, e.expected);
    }
    // 12 characters and the extension need 17 bytes with the zero.
    EXPECT_FALSE(addDefaultExtension(buf, sizeof buf, "ABCDEFGHIJKL", ".FLI"));
    // A refused name leaves an empty string behind, not a cut one.
    EXPECT_STREQ(buf, "");
    // 11 characters, 4 of extension and the zero fill the 16 bytes exactly.
    EXPECT_TRUE(addDefaultExtension(buf, sizeof buf, "ABCDEFGHIJK", ".FLI"));
}

TEST(TextHelpers, OptionNumberKeepsTheLow16Bits) {
    struct Case {
        const char* value;
        int16_t expected;
    };
    // Leading white space and one sign are taken, then digits up to the first other character, so
    // "- 5" and "+-3" give 0. Only the low 16 bits stay, read as signed: 40000 - 65536 = -25536,
    // and 99999999999 ends in E7FFh, which is -6145.
    for (const Case& c : {Case{"12", 12}, Case{" \t\n\v\f\r+12x", 12}, Case{"-5", -5}, Case{"", 0}, Case{"x", 0},
                          Case{"- 5", 0}, Case{"+-3", 0}, Case{"65536", 0}, Case{"40000", -25536},
                          Case{"1000", 1000}, Case{"-32768", -32768}, Case{"99999999999", -6145}}) {
        EXPECT_EQ(optionNumber(c.value), c.expected) << '"' << c.value << '"';
    }
}

TEST(ParseCommandLine, OptionsSetTheirFields) {
    struct Case {
        std::vector<std::string> args;
        // Changes a set of default options into the expected one. Fields it leaves alone are
        // compared too, so an option that sets a second field by mistake fails its case.
        std::function<void(PlayOptions&)> expect;
    };
    // A mode is brought into 0 to 3 (7 becomes 3, -5 becomes 0), while a repeated option keeps its
    // last value. /KEY takes a letter's own code with its case kept (x is 120, X is 88), or a
    // number such as 27; "q1" counts as the letter q, and "!" gives 0.
    const std::vector<Case> cases = {
        {{"a"}, [](PlayOptions& e) {}},
        {{"/mode=2", "a"}, [](PlayOptions& e) { e.modeOverride = 2; }},
        {{"/Mode=7", "a"}, [](PlayOptions& e) { e.modeOverride = 3; }},
        {{"/MODE=-5", "a"}, [](PlayOptions& e) { e.modeOverride = 0; }},
        {{"/MODE=x", "a"}, [](PlayOptions& e) { e.modeOverride = 0; }},
        {{"/MODE=1", "/MODE=3", "a"}, [](PlayOptions& e) { e.modeOverride = 3; }},
        {{"/SPEED=0", "a"}, [](PlayOptions& e) { e.speedOverride = 0; }},
        {{"/speed=1000", "a"}, [](PlayOptions& e) { e.speedOverride = 1000; }},
        {{"/SPEED=", "a"}, [](PlayOptions& e) { e.speedOverride = 0; }},
        {{"/SPEED=65536", "a"}, [](PlayOptions& e) { e.speedOverride = 0; }},
        {{"/SPEED= +7x", "a"}, [](PlayOptions& e) { e.speedOverride = 7; }},
        {{"/N=0", "a"}, [](PlayOptions& e) { e.repeatCount = 0; }},
        {{"/n=3", "a"}, [](PlayOptions& e) { e.repeatCount = 3; }},
        {{"/N=32767", "a"}, [](PlayOptions& e) { e.repeatCount = 32767; }},
        {{"/STAY", "a"}, [](PlayOptions& e) { e.restoreText = false; }},
        {{"/STAYING", "a"}, [](PlayOptions& e) { e.restoreText = false; }},
        {{"/KEY=x", "a"}, [](PlayOptions& e) { e.stopKey = 120; }},
        {{"/key=X", "a"}, [](PlayOptions& e) { e.stopKey = 88; }},
        {{"/KEY=q1", "a"}, [](PlayOptions& e) { e.stopKey = 113; }},
        {{"/KEY=27", "a"}, [](PlayOptions& e) { e.stopKey = 27; }},
        {{"/KEY=", "a"}, [](PlayOptions& e) { e.stopKey = 0; }},
        {{"/KEY=!", "a"}, [](PlayOptions& e) { e.stopKey = 0; }},
        {{"/FORCE", "a"}, [](PlayOptions& e) { e.checkCard = false; }},
        {{"/TIME", "a"}, [](PlayOptions& e) { e.reportTime = true; }},
        {{"/DEBUGGER", "a"}, [](PlayOptions& e) { e.debugReport = true; }},
        {{"/TIME", "/TIME", "/DEBUG", "/stay", "/force", "a"},
         [](PlayOptions& e) {
             e.reportTime = e.debugReport = true;
             // These two are on by default, so their switches turn them off.
             e.restoreText = e.checkCard = false;
         }},
        // File names: upper-cased, the extension added only where no dot is.
        {{"intro"}, [](PlayOptions& e) { strcpy(e.fileName, "INTRO.FLI"); }},
        {{"Intro.flh"}, [](PlayOptions& e) { strcpy(e.fileName, "INTRO.FLH"); }},
        {{"..\\intro"}, [](PlayOptions& e) { strcpy(e.fileName, "..\\INTRO"); }},
        {{"-N=3"}, [](PlayOptions& e) { strcpy(e.fileName, "-N=3.FLI"); }},
        {{"/STAY"}, [](PlayOptions& e) {
             // With no name given, the extension is added to an empty name.
             e.restoreText = false;
             strcpy(e.fileName, ".FLI");
         }},
        {{"/N=1", "/N=2", "/N=3", "/N=4", "/N=5", "/N=6", "/N=7", "/N=8", "x"},
         [](PlayOptions& e) {
             // Eight options and a name make nine arguments, which are accepted; the next test
             // shows ten refused.
             e.repeatCount = 8;
             strcpy(e.fileName, "X.FLI");
         }},
        // The longest name that still takes the extension: 123 + 4 characters.
        {{std::string(123, 'n')}, [](PlayOptions& e) { strcpy(e.fileName, (std::string(123, 'N') + ".FLI").c_str()); }},
    };
    for (const Case& c : cases) {
        Outcome r = parse(c.args);
        std::string label = ::testing::PrintToString(c.args);
        // Any other code means that parsing ended early, and the fields below would be those of an
        // unfinished run.
        ASSERT_EQ(r.exitCode, -1) << label << "\n" << r.out;
        EXPECT_EQ(r.out, "") << label;
        // Zeroed first, which is already the default of the repeat count, the stop key and the two
        // report switches.
        PlayOptions e{};
        // What the argument "a", used by most cases, turns into.
        strcpy(e.fileName, "A.FLI");
        // -1 stands for "not given". It has to differ from 0, which /SPEED=0 and /MODE=0 set, and
        // no option can produce it: /SPEED=-1 is refused and negative modes become 0.
        e.speedOverride = -1;
        e.modeOverride = -1;
        e.restoreText = true;
        e.checkCard = true;
        c.expect(e);
        const PlayOptions& o = playOptions;
        EXPECT_STREQ(o.fileName, e.fileName) << label;
        EXPECT_EQ(o.speedOverride, e.speedOverride) << label;
        EXPECT_EQ(o.modeOverride, e.modeOverride) << label;
        EXPECT_EQ(o.repeatCount, e.repeatCount) << label;
        EXPECT_EQ(o.restoreText, e.restoreText) << label;
        EXPECT_EQ(o.stopKey, e.stopKey) << label;
        EXPECT_EQ(o.checkCard, e.checkCard) << label;
        EXPECT_EQ(o.reportTime, e.reportTime) << label;
        EXPECT_EQ(o.debugReport, e.debugReport) << label;
    }
}

TEST(ParseCommandLine, TheFirstFailingArgumentEndsTheProgram) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string lastLine;
    };
    const std::string speed = "Invalid /SPEED=n option.";
    const std::string repeat = "Invalid /N=n option.";
    // The number of arguments is checked first: ten end in the usage text even when "?" leads
    // them. After that they are taken from left to right, so of two bad options the earlier one
    // names the error, and "?" hides an over-long argument behind it. The length limit is 127
    // characters: 123 + 4 still fits, 124 + 4 does not.
    const std::vector<Case> cases = {
        {{}, 1, kUsageTail},
        {std::vector<std::string>(10, "/STAY"), 1, kUsageTail},
        {{"?", "a", "/STAY", "/STAY", "/STAY", "/STAY", "/STAY", "/STAY", "/STAY", "/STAY"}, 1, kUsageTail},
        {{"/?"}, 1, kUsageTail},
        {{"/ST", "a"}, 1, kUsageTail},
        {{"/X", "a"}, 1, kUsageTail},
        {{"/NX=1", "a"}, 1, kUsageTail},
        {{"FOO", "BAR"}, 1, kUsageTail},
        {{"FOO", "FOO"}, 1, kUsageTail},
        {{"/SPEED=1001", "a"}, 1, speed},
        {{"/SPEED=-1", "a"}, 1, speed},
        {{"a", "/SPEED=5000", "?"}, 1, speed},
        {{"/N=-1"}, 1, repeat},
        {{"/N=40000"}, 1, repeat},
        {{"/SPEED=1001", "/N=-1"}, 1, speed},
        {{"/N=-1", "/SPEED=1001"}, 1, repeat},
        {{"/N=-1", "?"}, 1, repeat},
        {{"a", "b", "/N=-1"}, 1, kUsageTail},
        // Over-long arguments, and a name the extension would make too long.
        {{std::string(128, 'a')}, 1, kUsageTail},
        {{"/STAY" + std::string(123, 'x')}, 1, kUsageTail},
        {{std::string(127, 'a') + "."}, 1, kUsageTail},
        {{std::string(124, 'a')}, 1, kUsageTail},
        {{"?", std::string(200, 'a')}, 0, ""},
    };
    for (const Case& c : cases) {
        Outcome r = parse(c.args);
        std::string label = ::testing::PrintToString(c.args).substr(0, 60);
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        // Failures print the banner and then end in one known line. The help has no such fixed end
        // here, so it is only searched for its usage line.
        if (c.exitCode == 1) {
            EXPECT_EQ(r.out.substr(0, 8), "\nZANTOR ") << label;
            EXPECT_EQ(lastLine(r.out), c.lastLine) << label;
        } else {
            EXPECT_NE(r.out.find("Usage:  ZANTOR"), std::string::npos) << label;
        }
    }
}

// Options before the "?" have taken effect, and those after it are not read: /SPEED=5000 would
// otherwise have ended the run with code 1.
TEST(ParseCommandLine, AHelpRequestAfterValidOptionsShowsTheHelp) {
    Outcome r = parse({"/SPEED=5", "?", "/SPEED=5000"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(playOptions.speedOverride, 5);
    EXPECT_EQ(lastLine(r.out).substr(0, 3), "   ");
}

}  // namespace
