#include "host/display/terminal_key.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/display/terminal.h"

namespace display {

namespace {

// Plain data for the signal handler, set before it is installed.
struct RawState {
    volatile sig_atomic_t raw = 0;
    struct termios saved;
};
RawState g_raw;

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[3];  // the handlers there before the wait

void giveBack() {
    if (!g_raw.raw) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw.saved);
    g_raw.raw = 0;
}

// Async-signal-safe: tcsetattr(3), _exit(2) and the handler there before
// (one that ends a recording first, at the next chance).
void onStopSignal(int sig) {
    giveBack();
    for (int i = 0; i < 3; ++i) {
        if (kStopSignals[i] != sig) continue;
        void (*h)(int) = g_before[i].sa_handler;
        if (!(g_before[i].sa_flags & SA_SIGINFO) && h != SIG_DFL && h != SIG_IGN) {
            h(sig);
            return;
        }
    }
    _exit(128 + sig);
}

bool makeRaw() {
    if (g_raw.raw) return true;
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_raw.saved) != 0) return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onStopSignal;
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &sa, &g_before[i]);
    struct termios raw = g_raw.saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw.raw = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        g_raw.raw = 0;
        return false;
    }
    return true;
}

}  // namespace

void TerminalKey::release() {
    if (!g_raw.raw) return;
    giveBack();
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &g_before[i], nullptr);
}

int TerminalKey::wait(int ms, uint16_t& key) {
    if (gone_ || !makeRaw()) return -1;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return 0;
    char buf[64];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    if (n <= 0) {
        gone_ = true;
        release();
        return -1;
    }
    // An escape sequence comes whole or not at all: the first key of what
    // came counts, a lone Escape included.
    std::vector<uint16_t> keys;
    parseTerminalKeys(buf, size_t(n), false, keys);
    release();
    if (keys.empty()) return 0;
    key = keys.front();
    return 1;
}

}  // namespace display
