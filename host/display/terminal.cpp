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

// --- keys ------------------------------------------------------------------

namespace {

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

size_t parseTerminalKeys(const char* s, size_t n, bool more, std::vector<uint16_t>& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != 0x1B) {
            if (uint16_t k = pcKeyOfChar(c)) out.push_back(k);
            ++i;  // bytes of other characters (UTF-8 and such) have no PC key
            continue;
        }
        if (i + 1 >= n) {
            if (more) return i;  // the rest of a sequence may follow
            out.push_back(key::kEsc);
            return n;
        }
        char kind = s[i + 1];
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
        if (j >= n) {
            if (more) return i;
            out.push_back(key::kEsc);  // a sequence that never ended
            return n;
        }
        int param = first < -1 ? -first - 2 : first;
        char fin = s[j];
        uint16_t k = fin == '~' ? keyOfTilde(param) : keyOfFinal(fin);
        if (k) out.push_back(k);
        i = j + 1;
    }
    return n;
}

// --- choosing ------------------------------------------------------------------

bool termGraphicsOfName(const std::string& name, TermGraphics& out) {
    static const struct {
        const char* name;
        TermGraphics kind;
    } kKinds[] = {{"auto", TermGraphics::Auto},       {"sixel", TermGraphics::Sixel},
                  {"kitty", TermGraphics::Kitty},     {"iterm", TermGraphics::Iterm},
                  {"symbols", TermGraphics::Symbols}, {"halfblocks", TermGraphics::HalfBlocks}};
    for (const auto& k : kKinds)
        if (name == k.name) {
            out = k.kind;
            return true;
        }
    return false;
}

bool terminalGraphicsKnown(const std::string& name) {
    TermGraphics k;
    return termGraphicsOfName(name, k);
}

namespace {

std::string envValue(const std::vector<std::string>& env, const char* name) {
    std::string prefix = std::string(name) + "=";
    for (const std::string& e : env)
        if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
    return "";
}

// Attribute 4 (sixel graphics) among the answer's parameters.
bool da1SaysSixel(const std::string& da1) {
    size_t q = da1.find("[?");
    if (q == std::string::npos) return false;
    std::string n;
    for (size_t i = q + 2; i < da1.size(); ++i) {
        char c = da1[i];
        if (c >= '0' && c <= '9') {
            n += c;
            continue;
        }
        if (n == "4") return true;
        n.clear();
        if (c != ';') break;
    }
    return false;
}

}  // namespace

bool cellSizeReply(const std::string& reply, int& cellW, int& cellH) {
    size_t at = reply.find("\x1b[6;");
    if (at == std::string::npos) return false;
    int h = 0, w = 0;
    char end = 0;
    if (std::sscanf(reply.c_str() + at + 4, "%d;%d%c", &h, &w, &end) != 3 || end != 't') return false;
    if (w < 1 || h < 1 || w > 1000 || h > 1000) return false;
    cellW = w, cellH = h;
    return true;
}

void cellPixels(int cols, int rows, int xpixels, int ypixels, int& cellW, int& cellH) {
    if (cols > 0 && rows > 0 && xpixels >= cols && ypixels >= rows) {
        cellW = xpixels / cols;
        cellH = ypixels / rows;
    } else {
        cellW = 10;
        cellH = 20;
    }
}

#ifdef ZANTOR_HAVE_CHAFA

namespace {
// Opened by the first caller: makeTerminalBackend and the tests.
const libs::Chafa& lib() { return *libs::chafa(); }
}  // namespace

TermGraphics autoTermGraphics(const std::vector<std::string>& environment, const std::function<std::string()>& askDa1) {
    if (!libs::chafa()) return TermGraphics::Symbols;
    std::string term = envValue(environment, "TERM");
    if (!envValue(environment, "TMUX").empty() || term.compare(0, 6, "screen") == 0 || term.compare(0, 4, "tmux") == 0)
        return TermGraphics::Symbols;
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ChafaTermInfo* info = lib().chafa_term_db_detect(lib().chafa_term_db_get_default(), envp.data());
    TermGraphics k = TermGraphics::Symbols;
    if (lib().chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        k = TermGraphics::Kitty;
    else if (lib().chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        k = TermGraphics::Iterm;
    else if (lib().chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS) || da1SaysSixel(askDa1()))
        k = TermGraphics::Sixel;
    lib().chafa_term_info_unref(info);
    return k;
}

// --- drawing -------------------------------------------------------------------

struct TerminalPainter::Chafa {
    ChafaTermInfo* info = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvas* canvas = nullptr;
    std::vector<uint8_t> rgb;  // the picture as handed to the canvas
};

TerminalPainter::TerminalPainter(TermGraphics kind) : kind_(kind), chafa_(new Chafa) {
    ChafaTermDb* db = lib().chafa_term_db_get_default();
    chafa_->info = lib().chafa_term_db_detect(db, environ);
    // Whatever the terminal's entry lacks (a kind asked for by name) comes
    // from the database's full set.
    ChafaTermInfo* full = lib().chafa_term_db_get_fallback_info(db);
    lib().chafa_term_info_supplement(chafa_->info, full);
    lib().chafa_term_info_unref(full);
    chafa_->symbols = lib().chafa_symbol_map_new();
    if (kind_ == TermGraphics::HalfBlocks) {
        lib().chafa_symbol_map_add_by_range(chafa_->symbols, 0x2580, 0x2580);  // the upper half block
    } else {
        lib().chafa_symbol_map_add_by_tags(chafa_->symbols,
                                     ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                     CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_QUAD |
                                                     CHAFA_SYMBOL_TAG_HALF));
        lib().chafa_symbol_map_remove_by_tags(chafa_->symbols,
                                              ChafaSymbolTags(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));
    }
}

TerminalPainter::~TerminalPainter() {
    if (chafa_->canvas) lib().chafa_canvas_unref(chafa_->canvas);
    lib().chafa_symbol_map_unref(chafa_->symbols);
    lib().chafa_term_info_unref(chafa_->info);
    delete chafa_;
}

void TerminalPainter::reset() {
    cells_.clear();
    lastPixels_ = emu::Picture();
}

bool TerminalPainter::render(const emu::Picture& pic, int cols, int rows, int cellW, int cellH, int w, int h) {
    if (cols <= 0 || rows <= 0 || pic.width == 0 || pic.rgb.size() < size_t(pic.width) * pic.height) return false;
    ChafaCanvasConfig* config = lib().chafa_canvas_config_new();
    lib().chafa_canvas_config_set_geometry(config, cols, rows);
    lib().chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    lib().chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    lib().chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    lib().chafa_canvas_config_set_work_factor(config, pixels() ? 1.0f : 0.3f);
    if (pixels()) {
        ChafaPixelMode mode = kind_ == TermGraphics::Sixel   ? CHAFA_PIXEL_MODE_SIXELS
                              : kind_ == TermGraphics::Kitty ? CHAFA_PIXEL_MODE_KITTY
                                                             : CHAFA_PIXEL_MODE_ITERM2;
        lib().chafa_canvas_config_set_pixel_mode(config, mode);
        lib().chafa_canvas_config_set_cell_geometry(config, cellW, cellH);
    } else {
        // Symbols are matched against 8 x 8 pixels of each cell.
        lib().chafa_canvas_config_set_symbol_map(config, chafa_->symbols);
        cellW = cellH = 8;
        w = cols * 8, h = rows * 8;
    }
    // The picture scaled here, each pixel to whole pixels (w x h at the top
    // left of the canvas's own size), so that the canvas does no scaling
    // and blends no colours.
    int iw = cols * cellW, ih = rows * cellH;
    // Sixel pictures are bands of six pixel rows: the canvas drops the
    // rows of a last band that is not whole (and would scale to that).
    if (kind_ == TermGraphics::Sixel) ih -= ih % 6;
    std::vector<uint8_t>& px = chafa_->rgb;
    // RGBA: the canvas reads three-byte pixels as four in some of its
    // pixel paths.
    px.assign(size_t(iw) * ih * 4, 0);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 0xFF;
    for (int y = 0; y < h && y < ih; ++y) {
        const uint32_t* src = &pic.rgb[size_t(int64_t(y) * pic.height / h) * pic.width];
        uint8_t* d = &px[size_t(y) * iw * 4];
        for (int x = 0; x < w && x < iw; ++x, d += 4) {
            uint32_t c = src[int64_t(x) * pic.width / w];
            d[0] = uint8_t(c >> 16), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c);
        }
    }
    if (chafa_->canvas) lib().chafa_canvas_unref(chafa_->canvas);
    chafa_->canvas = lib().chafa_canvas_new(config);
    lib().chafa_canvas_config_unref(config);
    if (!chafa_->canvas) return false;
    lib().chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, px.data(), iw, ih, iw * 4);
    return true;
}

namespace {

void colour(std::string& s, bool fg, int32_t rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", fg ? 38 : 48, unsigned(rgb >> 16) & 0xFF,
                  unsigned(rgb >> 8) & 0xFF, unsigned(rgb) & 0xFF);
    s += buf;
}

void utf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F)),
            s += char(0x80 | (c & 0x3F));
    }
}

void moveTo(std::string& s, int row, int col) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    s += buf;
}

}  // namespace

// The canvas's cells as text: at (atRow, atCol) of the alternate screen,
// only the cells that differ from cells_ when onlyChanged; as lines from
// the left margin when atRow < 0.
std::string TerminalPainter::cellsText(int cols, int rows, int atRow, int atCol, bool onlyChanged) {
    std::vector<Cell> now(size_t(cols) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            Cell& c = now[size_t(y) * cols + x];
            c.ch = lib().chafa_canvas_get_char_at(chafa_->canvas, x, y);
            gint fg = 0, bg = 0;
            lib().chafa_canvas_get_colors_at(chafa_->canvas, x, y, &fg, &bg);
            c.fg = fg < 0 ? 0 : fg;
            c.bg = bg < 0 ? 0 : bg;
        }
    std::string s;
    int64_t fg = -1, bg = -1;  // colours last set in this output
    int curRow = -1, curCol = -1;
    for (int y = 0; y < rows; ++y) {
        if (atRow < 0) fg = bg = -1;
        for (int x = 0; x < cols; ++x) {
            const Cell& c = now[size_t(y) * cols + x];
            if (onlyChanged && cells_[size_t(y) * cols + x] == c) continue;
            if (atRow >= 0 && (y != curRow || x != curCol)) moveTo(s, atRow + y, atCol + x);
            if (c.fg != fg) colour(s, true, c.fg), fg = c.fg;
            if (c.bg != bg) colour(s, false, c.bg), bg = c.bg;
            utf8(s, c.ch);
            curRow = y;
            curCol = x + 1;
        }
        if (atRow < 0) s += "\x1b[0m\n";
    }
    if (atRow >= 0) cells_.swap(now);
    return s;
}

std::string TerminalPainter::pixelsText() {
    GString* g = lib().chafa_canvas_print(chafa_->canvas, chafa_->info);
    std::string s(g->str, g->len);
    lib().g_string_free(g, TRUE);
    return s;
}

// The cells symbol art takes: the picture fitted into the terminal's pixels
// (cells of cellW x cellH), then rounded to whole cells.
void TerminalPainter::symbolArea(const emu::Picture& pic, int cols, int rows, int cellW, int cellH, int& cw, int& ch,
                                 int& atCol, int& atRow) {
    Rect r = fitPicture(pic.width, pic.height, pixelAspect(pic.width, pic.height), cols * cellW, rows * cellH);
    cw = std::max(1, std::min(cols, (r.w + cellW / 2) / cellW));
    ch = std::max(1, std::min(rows, (r.h + cellH / 2) / cellH));
    atCol = (cols - cw) / 2;
    atRow = (rows - ch) / 2;
}

// Text lines that hold h pixel rows (for sixels whole bands of six).
int TerminalPainter::cellRows(int h, int cellH) const {
    if (kind_ == TermGraphics::Sixel) h = (h + 5) / 6 * 6;
    return (h + cellH - 1) / cellH;
}

std::string TerminalPainter::draw(const emu::Picture& pic, int cols, int rows, int cellW, int cellH) {
    std::string s;
    if (cols <= 0 || rows <= 0) return s;
    PixelAspect a = pixelAspect(pic.width, pic.height);
    if (pixels()) {
        // One line kept free: an image that reaches the last line scrolls.
        int usable = rows > 1 ? rows - 1 : 1;
        Rect r = fitPicture(pic.width, pic.height, a, cols * cellW, usable * cellH);
        int cw = (r.w + cellW - 1) / cellW, ch = cellRows(r.h, cellH);
        bool same = cols == lastCols_ && rows == lastRows_ && pic.width == lastPixels_.width &&
                    pic.height == lastPixels_.height && pic.rgb == lastPixels_.rgb;
        if (same || !render(pic, cw, ch, cellW, cellH, r.w, r.h)) return s;
        if (cols != lastCols_ || rows != lastRows_) s += "\x1b[0m\x1b[2J";  // the old picture goes
        lastPixels_ = pic;
        lastCols_ = cols, lastRows_ = rows;
        if (kind_ == TermGraphics::Kitty) s += "\x1b_Ga=d\x1b\\";  // the previous image goes
        moveTo(s, (usable - ch) / 2, (cols - cw) / 2);
        s += pixelsText();
        return s;
    }
    int cw, ch, atCol, atRow;
    symbolArea(pic, cols, rows, cellW, cellH, cw, ch, atCol, atRow);
    if (!render(pic, cw, ch, 0, 0, 0, 0)) return s;
    bool all = cols != cols_ || rows != rows_ || atRow != atRow_ || atCol != atCol_ ||
               cells_.size() != size_t(cw) * ch;
    if (all && !cells_.empty()) s += "\x1b[0m\x1b[2J";  // a new size: the old cells go
    cols_ = cols, rows_ = rows, atRow_ = atRow, atCol_ = atCol;
    s += cellsText(cw, ch, atRow, atCol, !all);
    return s;
}

std::string TerminalPainter::still(const emu::Picture& pic, int cols, int rows, int cellW, int cellH) {
    PixelAspect a = pixelAspect(pic.width, pic.height);
    if (pixels()) {
        Rect r = fitPicture(pic.width, pic.height, a, cols * cellW, rows * cellH);
        int cw = (r.w + cellW - 1) / cellW, ch = cellRows(r.h, cellH);
        if (!render(pic, cw, ch, cellW, cellH, r.w, r.h)) return "";
        return pixelsText() + "\r\n";
    }
    int cw, ch, atCol, atRow;
    symbolArea(pic, cols, rows, cellW, cellH, cw, ch, atCol, atRow);
    if (!render(pic, cw, ch, 0, 0, 0, 0)) return "";
    return cellsText(cw, ch, -1, 0, false);
}

#else

TermGraphics autoTermGraphics(const std::vector<std::string>&, const std::function<std::string()>&) {
    return TermGraphics::Symbols;
}

#endif

// --- the terminal ------------------------------------------------------------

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

    bool waitInput(int ms) override {
        if (inputGone_) return false;
        drawWaiting();
        readKeys(haveWaiting_ ? std::min(ms, 5) : ms);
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
