/*
 * Runs shell commands for tests and sets up the folders, small disks and waits around them.
 * runCaptured quotes its log paths with shellQuoted, blocks until the command ends, then reads
 * both logs back with slurp. waitForWriterIn runs nothing itself: it returns shell text for the
 * caller to put into a command.
 */
#include "support/process.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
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

SmallDisk::SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        why = std::string("cannot mount a tmpfs here (needs root): ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
    if (mounted()) ::umount2(at_.c_str(), MNT_DETACH);
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

bool haveFfmpeg() {
    return std::system("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1") == 0;
}

std::string waitForWriterIn(const fs::path& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return "false";
    char pattern[96];
    // Device and inode in hex identify the folder however its path is spelled.
    std::snprintf(pattern, sizeof pattern, "@zantor-output/%llx/%llx/", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino);
    // 3000 sleeps of 0.01 s make the 30 s limit; /proc/net/unix shows abstract socket names with a
    // leading @.
    return std::string("i=0; while ! grep -q ") + pattern + " /proc/net/unix && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done";
}

std::string hiddenFilesIn(const fs::path& folder) {
    std::string names;
    std::error_code ec;
    // The iterator skips . and .., and with ec a missing folder gives an empty result instead of
    // throwing.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        if (!n.empty() && n[0] == '.') names += n + " ";
    }
    return names;
}

}  // namespace ztest
