// The launcher's options, one table: each option's name, whether it takes a
// value, the help text, the default and the handler.  The parser, --help,
// the man page's list and the shell completion all follow this table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/launcher/launcher.h"

namespace launcher {

enum class Value {
    None,      // --name alone
    Required,  // --name=VALUE, VALUE not empty
};

struct Option {
    std::string name;   // "--card"
    Value value = Value::None;
    std::string label;  // the value's name in the help: --card=NAME
    // The help: the first line beside the name, every further line under
    // it at the help's column.
    std::string help;
    // The values the option takes, when it takes a choice of names; the
    // shell completes them.  With listValues the help lists them too,
    // wrapped under its first line.
    std::vector<std::string> values;
    bool listValues = false;
    // Handed to the handler before the arguments are read ("": none; the
    // LaunchOptions member keeps its own).
    std::string defaultValue;
    // Takes the value ("" for Value::None) into the options; false with
    // the message in error.
    std::function<bool(const std::string& value, LaunchOptions& o, std::string& error)> handle;
};

// Every option of the launcher, in the order --help gives them.
const std::vector<Option>& options();

// The launcher's part of --help.
void printHelp();

}  // namespace launcher
