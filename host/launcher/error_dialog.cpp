#include "host/launcher/error_dialog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/display/session.h"

extern char** environ;

namespace launcher {

namespace {

constexpr size_t kKeptBytes = 16384;
const char* const kTitle = "zantor - the play failed";

// The first bytes written on standard error: plain storage, which a write
// while the program ends still finds.
char keptBytes[kKeptBytes];
size_t keptLength = 0;
FILE* realStderr = nullptr;

// Standard error as a stream that writes to file descriptor 2 and keeps a
// copy of the first bytes.
ssize_t keepAndWrite(void*, const char* buf, size_t size) {
    size_t room = std::min(size, kKeptBytes - keptLength);
    std::memcpy(keptBytes + keptLength, buf, room);
    keptLength += room;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(STDERR_FILENO, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return ssize_t(size);
}

// notify-send, if it is there: the title and the text as a desktop
// notification.  True when it ran and said it showed it.
bool notify(const std::string& text) {
    std::vector<std::string> args = {"notify-send", "--app-name=zantor", "--icon=zantor", "--urgency=critical",
                                     kTitle, text};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, "notify-send", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ErrorDialog::ErrorDialog(bool wanted) {
    active_ = wanted && !::isatty(STDERR_FILENO) && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    if (!active_) return;
    cookie_io_functions_t io = {};
    io.write = keepAndWrite;
    FILE* tee = ::fopencookie(nullptr, "w", io);
    if (!tee) {
        active_ = false;
        return;
    }
    std::setvbuf(tee, nullptr, _IONBF, 0);
    std::fflush(stderr);
    realStderr = stderr;
    stderr = tee;
}

// The stream stays open: a library loaded meanwhile (SDL2's C++ runtime)
// may have taken it for its own error stream and writes to it until the
// program ends.
ErrorDialog::~ErrorDialog() {
    if (!active_ || !realStderr) return;
    stderr = realStderr;
    realStderr = nullptr;
}

std::string ErrorDialog::message(const std::string& playerText, const std::string& errorText) {
    std::string text;
    // The player's message: its last line.
    size_t end = playerText.find_last_not_of("\r\n");
    if (end != std::string::npos) {
        size_t start = playerText.find_last_of('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        text = playerText.substr(start, end + 1 - start);
        while (!text.empty() && text.back() == '\r') text.pop_back();
    }
    // The launcher's lines, without the program's name and the pointer to
    // --help.
    size_t at = 0;
    while (at < errorText.size()) {
        size_t nl = errorText.find('\n', at);
        std::string line = errorText.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? errorText.size() : nl + 1;
        if (line.rfind("zantor: ", 0) == 0) line.erase(0, 8);
        if (line.empty() || line.rfind("Try \"zantor --help\"", 0) == 0) continue;
        text += (text.empty() ? "" : "\n\n") + line;
    }
    return text;
}

void ErrorDialog::finish(int exitCode, const std::string& playerText) {
    if (!active_ || (exitCode != 1 && exitCode != 2)) return;
    std::string text = message(exitCode == 1 ? playerText : "", std::string(keptBytes, keptLength));
    if (text.empty()) return;
    if (!display::showErrorBox(kTitle, text)) notify(text);
}

}  // namespace launcher
