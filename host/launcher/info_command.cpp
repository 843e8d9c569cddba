/*
 * Describes each named file or pipe in turn: text goes out as each is done, JSON as one document
 * at the end. A failure adds a line on stderr and turns the exit code to 1, yet the other files
 * are still described.
 */
#include <cstdio>
#include <memory>

#include "host/launcher/commands.h"
#include "host/launcher/info.h"
#include "host/launcher/standard_input.h"

namespace launcher {

int runInfo(const LaunchOptions& o) {
    if (o.playerArgs.empty()) {
        std::fprintf(stderr, "zantor: --info takes the files to describe: zantor --info [--json] FILE...\n"
                             "Try \"zantor --help\".\n");
        return kUsageError;
    }
    std::vector<info::Facts> all;
    int code = 0;
    for (const std::string& name : o.playerArgs) {
        info::Facts f;
        if (isPipeArgument(name)) {
            auto bytes = std::make_shared<std::vector<uint8_t>>();
            std::string error;
            if (readPipe(name, *bytes, error)) {
                f = info::describe(name, bytes);
            } else {
                // isAnimation keeps its default of false, so the test below reports a failed read
                // too.
                f.path = name;
                f.error = error;
            }
        } else {
            f = info::describe(name);
        }
        if (!f.isAnimation) {
            std::fprintf(stderr, "zantor: %s\n", f.error.c_str());
            code = 1;
        }
        // Addresses are compared, not names, so a file named twice still gets its blank line
        // between.
        if (!o.json) std::fputs((info::asText(f) + (&name != &o.playerArgs.back() ? "\n" : "")).c_str(), stdout);
        all.push_back(std::move(f));
    }
    if (o.json) std::fputs(info::asJson(all).c_str(), stdout);
    std::fflush(stdout);
    return code;
}

}  // namespace launcher
