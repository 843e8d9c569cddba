/*
 * Runs shell commands for tests and collects their exit code and streams by way of two files in a
 * folder, which a ScratchDir can supply and later remove.
 */
#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ztest {

ScratchDir::ScratchDir(const std::string& stem) {
    std::string tmpl = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place; on failure path stays empty and the destructor removes
    // nothing.
    if (mkdtemp(tmpl.data())) path = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
}

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // A quote closes the word, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

RunResult runCaptured(const std::string& command, const fs::path& logs) {
    const fs::path out = logs / "out.txt", err = logs / "err.txt";
    const std::string cmd = command + " </dev/null >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

}  // namespace ztest
