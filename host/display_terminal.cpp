// The terminal back end: the emulated screen on the terminal's alternate
// screen in half-block cells, keys read in raw mode.  The terminal is given
// back as it was on every way out: the normal end, a fatal message (held
// back while the alternate screen is up and written afterwards), Ctrl-C,
// SIGTERM, SIGHUP and a crash.
#include "host/display_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/display.h"

namespace display {

// --- keys ------------------------------------------------------------------

namespace {

// The number before the final "~" names the key. The numbering skips 16, so F1..F5 subtract 11 and
// F6..F10 subtract 12: 17 gives kF1 + 0x500, five scan codes above F1. An unknown number gives 0,
// which the caller drops.
uint16_t keyOfTilde(int n) {
    switch (n) {
        case 1:
        case 7: return key::kHome;
        case 2: return key::kInsert;
        case 3: return key::kDelete;
        case 4:
        case 8: return key::kEnd;
        case 5: return key::kPageUp;
        case 6: return key::kPageDown;
        case 11: case 12: case 13: case 14: case 15: return uint16_t(key::kF1 + ((n - 11) << 8));
        case 17: case 18: case 19: case 20: case 21: return uint16_t(key::kF1 + ((n - 12) << 8));
        case 23: return key::kF11;
        case 24: return key::kF12;
        default: return 0;
    }
}

// The letter alone names the key here. F2 to F4 are reached by adding to the high byte, where a PC
// key code holds its scan code.
uint16_t keyOfFinal(char c) {
    switch (c) {
        case 'A': return key::kUp;
        case 'B': return key::kDown;
        case 'C': return key::kRight;
        case 'D': return key::kLeft;
        case 'H': return key::kHome;
        case 'F': return key::kEnd;
        case 'P': return key::kF1;
        case 'Q': return uint16_t(key::kF1 + 0x100);
        case 'R': return uint16_t(key::kF1 + 0x200);
        case 'S': return uint16_t(key::kF1 + 0x300);
        default: return 0;
    }
}

}  // namespace

// Keys are appended to out, which is not cleared here. With more false the result is n, so nothing
// stays behind.
size_t parseTerminalKeys(const char* s, size_t n, bool more, std::vector<uint16_t>& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != 0x1B) {
            if (uint16_t k = pcKeyOfChar(c)) out.push_back(k);
            ++i;  // bytes of other characters (UTF-8 and such) have no PC key
            continue;
        }
        // An ESC as the last byte is ambiguous. With more true its index is returned, so the
        // caller keeps it and parses it again with what follows.
        if (i + 1 >= n) {
            if (more) return i;  // the rest of a sequence may follow
            out.push_back(key::kEsc);
            return n;
        }
        char kind = s[i + 1];
        // Only the ESC is used up here and the next byte is read as a key of its own, so ESC x
        // gives Escape and then x.
        if (kind != '[' && kind != 'O') {
            out.push_back(key::kEsc);  // Escape, then what came after it
            ++i;
            continue;
        }
        // CSI or SS3: parameters, then one final byte 40h..7Eh.
        size_t j = i + 2;
        int first = -1;
        while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
            if (s[j] >= '0' && s[j] <= '9') {
                if (first < 0) first = 0;
                if (first < 1000) first = first * 10 + (s[j] - '0');
            } else if (first >= 0) {
                first = -first - 2;  // only the first parameter counts
            }
            ++j;
        }
        // Without a final byte the sequence is either left whole for the next call or, when
        // nothing more can come, becomes one Escape and its remaining bytes are dropped.
        if (j >= n) {
            if (more) return i;
            out.push_back(key::kEsc);  // a sequence that never ended
            return n;
        }
        int param = first < -1 ? -first - 2 : first;
        char fin = s[j];
        // A sequence that maps to no key is still stepped over, so that its bytes are not taken
        // for typed characters.
        uint16_t k = fin == '~' ? keyOfTilde(param) : keyOfFinal(fin);
        if (k) out.push_back(k);
        i = j + 1;
    }
    return n;
}

// --- cells -------------------------------------------------------------------

void CellScreen::grid(const emu::Picture& pic, int cols, int rows, std::vector<uint64_t>& out, int* usedCols,
                      int* usedRows) {
    // Every cell starts as black over black, which is also what remains when the picture is empty
    // or has fewer pixels than its size calls for.
    out.assign(size_t(cols) * rows, 0);
    if (usedCols) *usedCols = cols;
    if (usedRows) *usedRows = rows;
    if (pic.width == 0 || pic.height == 0 || pic.rgb.size() < size_t(pic.width) * pic.height) return;
    // A cell holds two pixels one above the other, so 80 x 24 cells offer an area of 80 x 48
    // pixels.
    Rect r = fitPicture(pic.width, pic.height, pixelAspect(pic.width, pic.height), cols, 2 * rows);
    if (usedCols) *usedCols = r.x + r.w;
    // Rounded up, because a picture that ends on an upper half still needs that cell: an end at
    // pixel row 25 uses 13 rows.
    if (usedRows) *usedRows = (r.y + r.h + 1) / 2;
    auto pixel = [&](int x, int y) -> uint32_t {
        // Black border around the picture. This test also keeps the divisions below from running
        // when r.w or r.h is 0.
        if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) return 0;
        // Nearest source pixel, rounded down. The offset stays below r.w, so sx stays below the
        // width: 320 pixels shown in 80 columns give 79 * 320 / 80 = 316 for the last one.
        int sx = int(int64_t(x - r.x) * pic.width / r.w);
        int sy = int(int64_t(y - r.y) * pic.height / r.h);
        return pic.rgb[size_t(sy) * pic.width + sx] & 0xFFFFFF;
    };
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            out[size_t(row) * cols + col] = (uint64_t(pixel(col, 2 * row)) << 32) | pixel(col, 2 * row + 1);
}

namespace {

// The top byte of rgb must be 0, since rgb >> 16 is printed without a mask; grid sees to that. The
// longest sequence is 19 characters, well within buf.
void colour(std::string& s, bool fg, uint32_t rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", fg ? 38 : 48, unsigned(rgb >> 16), unsigned((rgb >> 8) & 0xFF),
                  unsigned(rgb & 0xFF));
    s += buf;
}

const char kUpperHalf[] = "\xE2\x96\x80";  // U+2580

}  // namespace

std::string CellScreen::draw(const emu::Picture& pic, int cols, int rows) {
    std::string s;
    if (cols <= 0 || rows <= 0) return s;
    std::vector<uint64_t> now;
    grid(pic, cols, rows, now, nullptr, nullptr);
    // After reset() cells_ is empty, so its size differs and every cell is written. When this is
    // false both grids have the same size, and cells_[i] is in range.
    bool all = cols != cols_ || rows != rows_ || cells_.size() != now.size();
    // -1 equals no 24-bit colour, so the first cell written sets both colours whatever the
    // terminal had before.
    int64_t fg = -1, bg = -1;  // colours last set in this output
    int curRow = -1, curCol = -1;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            size_t i = size_t(row) * cols + col;
            if (!all && cells_[i] == now[i]) continue;
            // Neighbouring changed cells need no cursor move, as each character advances the
            // cursor. After the last column curCol is cols, which matches no cell, so a new row
            // gets its own move and nothing depends on the terminal wrapping lines. Terminal
            // positions count from 1.
            if (row != curRow || col != curCol) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
                s += buf;
            }
            uint32_t up = uint32_t(now[i] >> 32), low = uint32_t(now[i]);
            if (int64_t(up) != fg) colour(s, true, up), fg = up;
            if (int64_t(low) != bg) colour(s, false, low), bg = low;
            s += kUpperHalf;
            curRow = row;
            curCol = col + 1;
        }
    }
    // From here on the new grid counts as being on the terminal. The caller has to write the
    // returned bytes, or later differences are taken against a screen that was never drawn.
    cells_.swap(now);
    cols_ = cols;
    rows_ = rows;
    return s;
}

std::string CellScreen::lines(const emu::Picture& pic, int cols, int rows) {
    // Only the picture's own cells, from the left margin.
    Rect r = fitPicture(pic.width, pic.height, pixelAspect(pic.width, pic.height), cols, 2 * rows);
    // The grid is cut down to the fitted picture, which removes the centring border, and is kept
    // to at least one cell. An odd height of 25 pixels takes 13 rows.
    cols = r.w > 0 ? r.w : 1;
    rows = r.h > 0 ? (r.h + 1) / 2 : 1;
    std::vector<uint64_t> g;
    int usedCols = 0, usedRows = 0;
    grid(pic, cols, rows, g, &usedCols, &usedRows);
    std::string s;
    for (int row = 0; row < usedRows; ++row) {
        // The previous line ended with a colour reset, so each line has to set its colours anew.
        int64_t fg = -1, bg = -1;
        for (int col = 0; col < usedCols; ++col) {
            uint64_t v = g[size_t(row) * cols + col];
            uint32_t up = uint32_t(v >> 32), low = uint32_t(v);
            if (int64_t(up) != fg) colour(s, true, up), fg = up;
            if (int64_t(low) != bg) colour(s, false, low), bg = low;
            s += kUpperHalf;
        }
        s += "\x1b[0m\n";
    }
    return s;
}

// --- the terminal ------------------------------------------------------------

namespace {

// What the signal handlers need to give the terminal back; plain data set
// before the handlers are installed.
struct TerminalState {
    // True only while saved holds settings that still have to be restored.
    bool rawSet = false;
    struct termios saved;
    volatile sig_atomic_t alternate = 0;  // the alternate screen is up
    volatile sig_atomic_t redraw = 0;     // the screen was wiped: draw every cell
};
// Global because signal handlers and the atexit function receive no object. It describes the one
// terminal of the process, so only one back end may exist at a time.
TerminalState g_term;

// Resets the colours, shows the cursor, then returns to the normal screen.
const char kLeaveAlternate[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// write(2) may take only part of the bytes or be interrupted by a signal, so it is repeated until
// all are out. Any other error drops the rest silently.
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
    // Each flag is cleared once its part is done, so finish, the destructor, the atexit call and a
    // signal handler can all come through here and the later ones do nothing.
    if (g_term.alternate) {
        writeAll(kLeaveAlternate, sizeof kLeaveAlternate - 1);
        g_term.alternate = 0;
    }
    // TCSAFLUSH also discards input not yet read, so keys typed during the play do not end up in
    // the shell.
    if (g_term.rawSet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_term.saved);
        g_term.rawSet = false;
    }
}

// The exit code follows the shell's convention: SIGINT, signal 2, gives 130. _exit is used because
// destructors and atexit functions must not run inside a signal handler.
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
    // The raw settings must be read before giveBackTerminal replaces them; they are set again
    // after SIGCONT.
    if (wasRaw) ::tcgetattr(STDIN_FILENO, &raw);
    giveBackTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    // SIGTSTP is blocked while its own handler runs. Without unblocking it, the raise below would
    // stay pending and the program would not stop at this point.
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::signal(SIGTSTP, onSuspend);
    if (wasRaw) g_term.rawSet = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (wasUp) {
        const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
        writeAll(enter, sizeof enter - 1);
        g_term.alternate = 1;
        // A handler must not touch cells_, which the interrupted code may be using, so it leaves a
        // flag that the next present acts on.
        g_term.redraw = 1;
    }
    errno = savedErrno;
}

// The signal is raised again with its default action, so the process still dies of it and the
// parent sees the true cause. It is blocked during this handler and takes effect on return.
void onCrash(int sig) {
    giveBackTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

class TerminalBackend : public Backend {
public:
    TerminalBackend() {
        keysFromTty_ = ::isatty(STDIN_FILENO);
        if (keysFromTty_ && ::tcgetattr(STDIN_FILENO, &g_term.saved) == 0) {
            struct termios raw = g_term.saved;
            raw.c_lflag &= tcflag_t(~(ICANON | ECHO));  // Ctrl-C still interrupts
            // With VMIN and VTIME both 0 a read returns at once; the waiting is done by poll in
            // readKeys.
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
        // System calls that can be restarted go on after a suspend instead of failing with EINTR.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTSTP, &sa, nullptr);
        sa.sa_handler = onCrash;
        // The handler is removed as it is entered, so a second fault of the same kind inside it
        // ends the process instead of looping.
        sa.sa_flags = SA_RESETHAND;
        for (int s : kCrashSignals) ::sigaction(s, &sa, nullptr);
        // Covers exit(), which does not run the destructors of local or heap objects.
        std::atexit(giveBackTerminal);
    }

    // The handlers go last, so a signal that arrives during the cleanup still gives the terminal
    // back. They are set to the default actions, not to whatever was installed before.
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
        // The escape sequences bypass stdio, so text still buffered in stdout would otherwise
        // appear later, on the alternate screen.
        std::fflush(stdout);
        const char enter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
        // Set before the write, so a signal in between still leaves the alternate screen.
        g_term.alternate = 1;
        writeAll(enter, sizeof enter - 1);
        cells_.reset();
    }

    void leaveGraphics() override {
        if (!g_term.alternate) return;
        writeAll(kLeaveAlternate, sizeof kLeaveAlternate - 1);
        g_term.alternate = 0;
        writeHeld();
    }

    void present(const emu::Picture& p) override {
        if (!g_term.alternate) return;
        int cols = 80, rows = 24;
        // Asked for at every frame, so a resized terminal is noticed: draw sees the new size and
        // writes every cell. 80 x 24 stands when the size is unknown.
        size(cols, rows);
        if (g_term.redraw) {
            // Cleared before the drawing, so that a suspend arriving during it sets the flag again
            // for the next frame.
            g_term.redraw = 0;
            cells_.reset();
        }
        std::string out = cells_.draw(p, cols, rows);
        writeAll(out.data(), out.size());
    }

    void pump() override { readKeys(0); }

    // True means only that input can still come, not that a key did. Once the input has ended it
    // returns false without waiting, so a caller must not loop on it for a delay.
    bool waitInput(int ms) override {
        if (inputGone_) return false;
        readKeys(ms);
        return !inputGone_;
    }

    // False means the text was not taken, because the normal screen is up. Held text is written by
    // leaveGraphics.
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
            int cols = 80, rows = 24;
            size(cols, rows);
            // One row is left for the cursor after the last newline, so the top of the picture
            // does not scroll away: 24 rows allow 23 of picture.
            std::string s = CellScreen::lines(last, cols, rows > 1 ? rows - 1 : rows);
            writeAll(s.data(), s.size());
        }
        writeHeld();
        giveBackTerminal();
    }

private:
    static void size(int& cols, int& rows) {
        struct winsize ws;
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            cols = ws.ws_col;
            rows = ws.ws_row;
        }
    }

    void writeHeld() {
        if (held_.empty()) return;
        std::string text;
        // held_ is emptied before the writing, so the same text is not written twice. The flush
        // keeps it ahead of later output that goes straight to write(2).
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
        // A timeout and a poll interrupted by a signal end alike: no keys this time, and the input
        // still counts as open.
        if (ready <= 0) return;
        // POLLIN is looked at first, so bytes sent before a hang-up are still read. Only a hang-up
        // or error without data marks the input as gone.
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
            // The second parse starts again at the front of pending_, so the keys found before
            // must go. For "a" and ESC the first pass gives a and uses 1 byte; the second gives a
            // and Escape, and a would otherwise be pushed twice.
            keys.clear();
            used = parseTerminalKeys(pending_.data(), pending_.size(), false, keys);
        }
        pending_.erase(0, used);
        for (uint16_t k : keys)
            if (push) push(k);
    }

    bool keysFromTty_ = false;
    // Never set back to false: after the end of input, neither pump nor waitInput polls again.
    bool inputGone_ = false;
    std::string pending_;
    std::string held_;
    CellScreen cells_;
};

}  // namespace

// Only standard output has to be a terminal. When standard input is a pipe or file, its settings
// are left alone and its bytes are still read as keys.
std::unique_ptr<Backend> makeTerminalBackend() {
    if (!::isatty(STDOUT_FILENO)) return nullptr;
    return std::make_unique<TerminalBackend>();
}

}  // namespace display
