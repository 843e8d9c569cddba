// Running the zantor binary (or any shell command) from a test: a scratch
// folder that goes away with the test, shell quoting, whole-file reads, and
// a run whose output and error streams are kept in files.
#pragma once

#include <filesystem>
#include <string>

namespace ztest {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with everything in
// it when the object goes.  `stem` names it: stem-XXXXXX.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& stem = "zantor-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    operator const fs::path&() const { return path; }
    fs::path operator/(const fs::path& p) const { return path / p; }

    fs::path path;
};

// s as one word for /bin/sh.
std::string shellQuoted(const std::string& s);

// The whole content of a file; empty when it cannot be read.
std::string slurp(const fs::path& p);

struct RunResult {
    int code = -1;  // the exit code; -1 when ended by a signal
    std::string out, err;
};

// Runs `command` through the shell with standard input closed, its output
// and error streams written to out.txt and err.txt in folder `logs`.
RunResult runCaptured(const std::string& command, const fs::path& logs);

// A tmpfs of `size` ("1m") mounted at `at` (made) for as long as the object
// lives; where it cannot be mounted (not root), `why` says why.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const std::string& size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return why.empty(); }
    std::string why;

private:
    fs::path at_;
};

// What a shell command writes to standard output.
std::string commandOutput(const std::string& command);

// ffmpeg and ffprobe are on PATH.
bool haveFfmpeg();

// A shell command that waits (at most 30 s) until a run holds an output in
// `folder` (the lock of files::ReplacedFile), then returns.
std::string waitForWriterIn(const fs::path& folder);

// The names in `folder` that begin with a dot: files being written, which
// nothing should leave behind.
std::string hiddenFilesIn(const fs::path& folder);

}  // namespace ztest
