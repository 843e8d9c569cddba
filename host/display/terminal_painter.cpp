// Drawing the emulated screen for the terminal through libchafa: sixel,
// kitty or iTerm2 images, or symbol art in 24-bit colour with only the
// changed cells written.
#include "host/display/terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/display/session.h"
#include "host/libs/picture_libraries.h"

namespace display {

#ifdef ZANTOR_HAVE_CHAFA

namespace {
const libs::Chafa& lib() { return *libs::chafa(); }
}  // namespace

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

#endif

}  // namespace display
