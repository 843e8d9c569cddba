// The launcher's option table against what describes it elsewhere: the man
// page's list of launcher options and the bash, zsh and fish completions
// name every option of the table and no other, with each one's values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/launcher/options.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;

std::set<std::string> tableNames() {
    std::set<std::string> names;
    for (const launcher::Option& o : launcher::options()) names.insert(o.name);
    return names;
}

std::set<std::string> lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.insert(line);
    return out;
}

// What the bash completion offers for the words given (the last one being
// completed), with zantor as the program named.
std::set<std::string> completed(const std::vector<std::string>& words) {
    ztest::ScratchDir dir("zantor-complete");
    std::string array = shellQuoted(ZANTOR_BIN);
    for (const std::string& w : words) array += " " + shellQuoted(w);
    std::string script = ". " + shellQuoted(std::string(ZANTOR_SOURCE_DIR) + "/host/share/zantor.bash-completion") +
                         "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size()) +
                         "; _zantor; printf '%s\\n' \"${COMPREPLY[@]}\"";
    ztest::RunResult r = ztest::runCaptured("bash -c " + shellQuoted(script) + " 2>/dev/null", dir);
    return lines(r.out);
}

TEST(OptionTable, ManPageNamesEveryOption) {
    std::ifstream page(std::string(ZANTOR_SOURCE_DIR) + "/host/zantor.1");
    ASSERT_TRUE(page);
    // The first word of every entry of the launcher options (the line
    // after each .TP), "\-" read as "-"; the entry "--" is the end of them.
    std::set<std::string> named;
    std::regex option(R"((\\-\\-[a-z0-9\\-]*))");
    bool inSection = false, entry = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) inSection = line == ".SH LAUNCHER OPTIONS";
        if (!inSection) continue;
        if (entry) {
            std::smatch m;
            if (std::regex_search(line, m, option)) {
                std::string name = std::regex_replace(m.str(1), std::regex(R"(\\-)"), "-");
                if (name != "--") named.insert(name);
            }
        }
        entry = line.rfind(".TP", 0) == 0;
    }
    EXPECT_EQ(named, tableNames());
}

TEST(OptionTable, BashCompletionNamesEveryOptionAndItsValues) {
    std::set<std::string> offered;
    for (const std::string& w : completed({"--"})) offered.insert(w.substr(0, w.find('=')));
    EXPECT_EQ(offered, tableNames());
    // An option that takes a value is offered with its "=".
    for (const launcher::Option& o : launcher::options()) {
        std::set<std::string> one = completed({o.name});
        EXPECT_EQ(one.count(o.name + (o.value == launcher::Value::Required ? "=" : "")), 1u) << o.name;
        if (o.values.empty()) continue;
        // "--card=" reaches the function as "--card" "=" "".
        std::set<std::string> values = completed({o.name, "=", ""});
        EXPECT_EQ(values, std::set<std::string>(o.values.begin(), o.values.end())) << o.name;
    }
}

// The player's options are completed in the case begun: "/s" keeps its
// "s" (with the files of /sbin, /srv, /sys beside /speed= and /stay).
TEST(OptionTable, BashCompletionKeepsWhatWasTyped) {
    for (const char* typed : {"/s", "/S", "/n="}) {
        std::set<std::string> offered = completed({typed});
        EXPECT_FALSE(offered.empty()) << typed;
        for (const std::string& w : offered) EXPECT_EQ(w.rfind(typed, 0), 0u) << typed << ": " << w;
    }
    EXPECT_EQ(completed({"/s"}).count("/speed="), 1u);
    EXPECT_EQ(completed({"/S"}).count("/SPEED="), 1u);
}

std::string shareFile(const char* name) { return ztest::slurp(fs::path(ZANTOR_SOURCE_DIR) / "host/share" / name); }

// The options a completion file names, with the values it lists for each
// (empty when it lists none or computes them).
std::map<std::string, std::set<std::string>> named(const std::string& text, const std::regex& entry) {
    std::map<std::string, std::set<std::string>> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
        std::set<std::string>& values = out["--" + (*it)[1].str()];
        std::istringstream words(std::regex_replace((*it)[2].str(), std::regex(R"(\\)"), ""));
        for (std::string w; words >> w;) values.insert(w);
    }
    return out;
}

TEST(OptionTable, ZshAndFishCompletionsNameEveryOptionAndItsValues) {
    // zsh: '--name=[help]:message:(a b c)' or '--name[help]'; fish:
    // complete -c zantor -l name [-a 'a b c'].
    auto zsh = named(shareFile("zantor.zsh-completion"), std::regex(R"('(?:\([^)]*\))?--([a-z-]+)=?\[[^\]]*\](?::[^:']*:\(([^)]*)\))?)"));
    auto fish = named(shareFile("zantor.fish"), std::regex(R"(complete -c zantor -l ([a-z-]+)(?: -x)?(?: -a '([^'(]*)')?)"));
    for (const auto* files : {&zsh, &fish}) {
        std::set<std::string> names;
        for (const auto& f : *files) names.insert(f.first);
        EXPECT_EQ(names, tableNames()) << (files == &zsh ? "zsh" : "fish");
        for (const launcher::Option& o : launcher::options()) {
            if (o.values.empty() || o.listValues) continue;  // the cards are read from --help
            EXPECT_EQ(files->count(o.name) ? files->at(o.name) : std::set<std::string>{},
                      std::set<std::string>(o.values.begin(), o.values.end()))
                << (files == &zsh ? "zsh " : "fish ") << o.name;
        }
    }
}

// fish itself, where it is installed: the options, the cards read from the
// help and the player's options in the case begun.
TEST(OptionTable, FishCompletes) {
    if (std::system("command -v fish >/dev/null 2>&1") != 0) GTEST_SKIP() << "fish is not installed";
    ztest::ScratchDir dir("zantor-fish");
    auto fish = [&](const std::string& line) {
        std::string script = "source " + shellQuoted(std::string(ZANTOR_SOURCE_DIR) + "/host/share/zantor.fish") +
                             "; complete -C " + shellQuoted(line);
        std::string bin = fs::path(ZANTOR_BIN).parent_path().string();
        ztest::RunResult r = ztest::runCaptured(
            "PATH=" + shellQuoted(bin) + ":$PATH fish --no-config -c " + shellQuoted(script), dir);
        std::set<std::string> out;
        for (const std::string& l : lines(r.out)) out.insert(l.substr(0, l.find('\t')));
        return out;
    };
    std::set<std::string> offered;
    for (const std::string& w : fish("zantor --")) offered.insert(w);
    EXPECT_EQ(offered, tableNames());
    EXPECT_EQ(fish("zantor --card=tseng"), (std::set<std::string>{"--card=tseng3000", "--card=tseng4000"}));
    EXPECT_EQ(fish("zantor --clock="), (std::set<std::string>{"--clock=real", "--clock=virtual"}));
    std::set<std::string> player = fish("zantor /s");
    EXPECT_EQ(player.count("/speed="), 1u);
    EXPECT_EQ(player.count("/stay"), 1u);
}

}  // namespace
