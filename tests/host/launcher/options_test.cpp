// The launcher's option table against what describes it elsewhere: the man
// page's list of launcher options and the bash completion name every option
// of the table and no other, and complete each one's values.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/launcher/options.h"
#include "support/process.h"

namespace {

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

}  // namespace
