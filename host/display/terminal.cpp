// The terminal back end: the emulated screen on the terminal's alternate
// screen, as sixel, kitty or iTerm2 pictures or as symbol art (libchafa),
// keys read in raw mode.  The terminal is given back as it was on every way
// out: the normal end, a fatal message (held back while the alternate
// screen is up and written afterwards), Ctrl-C, SIGTERM, SIGHUP, a crash,
// and for the time of a Ctrl-Z.
#include "host/display/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/display/session.h"

#include "host/libs/picture_libraries.h"

namespace display {

namespace {

// What the signal handlers need to give the terminal back; plain data set
// before the handlers are installed.
struct TerminalState {
    bool rawSet = false;
    struct termios saved;
    volatile sig_atomic_t alternate = 0;  // the alternate screen is up
    volatile sig_atomic_t redraw = 0;     // the screen was wiped: draw every cell
};
TerminalState g_term;

const char kEnterAlternate[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
const char kLeaveAlternate[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void writeAll(const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, s, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void giveBackTerminal() {
    if (g_term.alternate) {
        writeAll(kLeaveAlternate, sizeof kLeaveAlternate - 1);
        g_term.alternate = 0;
    }
    if (g_term.rawSet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_term.saved);
        g_term.rawSet = false;
    }
}

void onStopSignal(int sig) {
    giveBackTerminal();
    _exit(128 + sig);
}

// Ctrl-Z: the shell gets its terminal back while the program is stopped;
// on SIGCONT raw mode and the picture come back.
void onSuspend(int) {
    int savedErrno = errno;
    bool wasUp = g_term.alternate;
    bool wasRaw = g_term.rawSet;
    struct termios raw;
    if (wasRaw) ::tcgetattr(STDIN_FILENO, &raw);
    giveBackTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::signal(SIGTSTP, onSuspend);
    if (wasRaw) g_term.rawSet = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (wasUp) {
        writeAll(kEnterAlternate, sizeof kEnterAlternate - 1);
        g_term.alternate = 1;
        g_term.redraw = 1;
    }
    errno = savedErrno;
}

void onCrash(int sig) {
    giveBackTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

#ifdef ZANTOR_HAVE_CHAFA

// The terminal's answer to a query (stdin in raw mode): what came within a
// moment, up to the final byte of a reply that begins with `start`; "" when
// it gives none.
std::string askTerminal(const char* question, const char* start, char final) {
    writeAll(question, std::strlen(question));
    std::string reply;
    for (int waited = 0; waited < 20; ++waited) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 25) <= 0 || !(p.revents & POLLIN)) {
            if (!reply.empty()) break;
            continue;
        }
        char buf[128];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, size_t(n));
        size_t at = reply.find(start);
        if (at != std::string::npos && reply.find(final, at + std::strlen(start)) != std::string::npos) break;
    }
    return reply;
}

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

class TerminalBackend : public Backend {
public:
    explicit TerminalBackend(TermGraphics kind) {
        takeTerminal();
        if (kind == TermGraphics::Auto)
            kind = autoTermGraphics(environment(),
                                    [] { return g_term.rawSet ? askTerminal("\x1b[c", "\x1b[?", 'c') : ""; });
        painter_ = std::make_unique<TerminalPainter>(kind);
        // A terminal that tells no pixel size is asked for its cell size.
        int cols, rows, w, h;
        if (painter_->pixels() && !size(cols, rows, w, h) && g_term.rawSet &&
            cellSizeReply(askTerminal("\x1b[16t", "\x1b[6;", 't'), w, h))
            cellW_ = w, cellH_ = h;
    }

    // Raw mode, and the handlers that give the terminal back.
    void takeTerminal() {
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &g_term.saved) == 0) {
            struct termios raw = g_term.saved;
            raw.c_lflag &= tcflag_t(~(ICANON | ECHO));  // Ctrl-C still interrupts
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            g_term.rawSet = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = onStopSignal;
        for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
        sa.sa_handler = onSuspend;
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTSTP, &sa, nullptr);
        sa.sa_handler = onCrash;
        sa.sa_flags = SA_RESETHAND;
        for (int s : kCrashSignals) ::sigaction(s, &sa, nullptr);
        std::atexit(giveBackTerminal);
    }

    ~TerminalBackend() override {
        leaveGraphics();
        giveBackTerminal();
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        for (int s : kStopSignals) ::sigaction(s, &sa, nullptr);
        for (int s : kCrashSignals) ::sigaction(s, &sa, nullptr);
        ::sigaction(SIGTSTP, &sa, nullptr);
    }

    void enterGraphics() override {
        if (g_term.alternate) return;
        std::fflush(stdout);
        g_term.alternate = 1;
        writeAll(kEnterAlternate, sizeof kEnterAlternate - 1);
        painter_->reset();
        haveWaiting_ = false;
    }

    void leaveGraphics() override {
        if (!g_term.alternate) return;
        writeAll(kLeaveAlternate, sizeof kLeaveAlternate - 1);
        g_term.alternate = 0;
        writeHeld();
    }

    // Frames come at the play's pace; one the terminal cannot take in time
    // waits (the newest replacing it) until drawing has used no more than
    // half of the time since the last drawing began, so that a slow
    // terminal shows fewer frames instead of slowing the play down.  The
    // waiting frame is drawn while the player waits for the next one.
    void present(const emu::Picture& p) override {
        if (!g_term.alternate) return;
        waiting_ = p;
        haveWaiting_ = true;
        drawWaiting();
    }

    void pump() override {
        readKeys(0);
        drawWaiting();
    }

    // Standard input that is no terminal (a pipe, a file) and has nothing to
    // read within the wait gives no key: the wait ends (a key wait then
    // takes it as Enter).
    bool waitInput(int ms) override {
        if (inputGone_) return false;
        drawWaiting();
        readKeys(haveWaiting_ ? std::min(ms, 5) : ms);
        if (!g_term.rawSet && !::isatty(STDIN_FILENO)) return false;
        return !inputGone_;
    }

    bool holdText(const char* s, size_t n) override {
        if (!g_term.alternate) return false;
        held_.append(s, n);
        return true;
    }

    void finish(const emu::Picture& last, bool graphics) override {
        // The last frame stays: drawn on the normal screen once the
        // alternate one is gone.
        bool wasUp = g_term.alternate;
        leaveGraphics();
        if (graphics && wasUp) {
            int cols, rows, cellW, cellH;
            size(cols, rows, cellW, cellH);
            std::string s = painter_->still(last, cols, rows > 1 ? rows - 1 : rows, cellW, cellH);
            writeAll(s.data(), s.size());
        }
        writeHeld();
        giveBackTerminal();
    }

private:
    // The terminal's size in cells and the pixel size of a cell; false when
    // the terminal tells no pixel size (then a cell is taken to be what it
    // said when asked, else 10 x 20).
    bool size(int& cols, int& rows, int& cellW, int& cellH) const {
        cols = 80, rows = 24;
        struct winsize ws;
        int xpixels = 0, ypixels = 0;
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            cols = ws.ws_col;
            rows = ws.ws_row;
            xpixels = ws.ws_xpixel;
            ypixels = ws.ws_ypixel;
        }
        cellPixels(cols, rows, xpixels, ypixels, cellW, cellH);
        bool told = xpixels >= cols && ypixels >= rows;
        if (!told && cellW_ > 0) cellW = cellW_, cellH = cellH_;
        return told;
    }

    void drawWaiting() {
        if (!haveWaiting_ || !g_term.alternate) return;
        auto start = std::chrono::steady_clock::now();
        if (start < nextDraw_) return;
        haveWaiting_ = false;
        int cols, rows, cellW, cellH;
        size(cols, rows, cellW, cellH);
        if (g_term.redraw) {
            g_term.redraw = 0;
            painter_->reset();
        }
        std::string out = painter_->draw(waiting_, cols, rows, cellW, cellH);
        writeAll(out.data(), out.size());
        auto end = std::chrono::steady_clock::now();
        nextDraw_ = end + (end - start);
    }

    void writeHeld() {
        if (held_.empty()) return;
        std::string text;
        text.swap(held_);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    // Reads what the terminal has sent, waiting up to ms for the first byte.
    void readKeys(int ms) {
        if (inputGone_) {
            return;
        }
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&p, 1, ms);
        if (ready <= 0) return;
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) inputGone_ = true;
            return;
        }
        char buf[256];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            inputGone_ = true;
            return;
        }
        if (n > 0) pending_.append(buf, size_t(n));
        std::vector<uint16_t> keys;
        size_t used = parseTerminalKeys(pending_.data(), pending_.size(), true, keys);
        if (used < pending_.size()) {
            // An escape sequence cut short: the rest comes at once or never
            // (then it was the Escape key).
            struct pollfd q = {STDIN_FILENO, POLLIN, 0};
            if (::poll(&q, 1, 30) > 0 && (q.revents & POLLIN)) {
                ssize_t m = ::read(STDIN_FILENO, buf, sizeof buf);
                if (m > 0) pending_.append(buf, size_t(m));
            }
            keys.clear();
            used = parseTerminalKeys(pending_.data(), pending_.size(), false, keys);
        }
        pending_.erase(0, used);
        for (uint16_t k : keys)
            if (push) push(k);
    }

    bool inputGone_ = false;
    std::string pending_;
    std::string held_;
    std::unique_ptr<TerminalPainter> painter_;
    int cellW_ = 0, cellH_ = 0;  // the cell size the terminal said when asked
    emu::Picture waiting_;  // the newest frame not drawn yet
    bool haveWaiting_ = false;
    std::chrono::steady_clock::time_point nextDraw_{};
};

#endif

}  // namespace

std::string terminalMissing() { return libs::missing(libs::Which::Chafa); }

std::unique_ptr<Backend> makeTerminalBackend(const std::string& graphics) {
#ifdef ZANTOR_HAVE_CHAFA
    TermGraphics kind = TermGraphics::Auto;
    if (!libs::chafa() || !::isatty(STDOUT_FILENO) || !termGraphicsOfName(graphics, kind)) return nullptr;
    return std::make_unique<TerminalBackend>(kind);
#else
    return nullptr;
#endif
}

}  // namespace display

