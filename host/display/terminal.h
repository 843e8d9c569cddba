// The terminal back end's pieces that do not touch the terminal: reading
// keys out of the bytes a terminal sends (terminal_keys.cpp), choosing how
// pictures are shown (terminal_detect.cpp), and drawing them (sixel, kitty
// or iTerm2 images, or symbol art in 24-bit colour) through libchafa
// (terminal_painter.cpp).  terminal.cpp is the back end itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emu/card.h"

namespace display {

// Reads keys out of bytes (s, n) as PC key codes: printable characters,
// Enter, Tab, Backspace, Escape, Ctrl+letter, and the escape sequences of
// arrows, Home, End, Insert, Delete, Page Up/Down and F1..F12 (which give a
// character code 0 and their scan code).  Returns how many bytes were
// used: when more may still come (more == true) an escape sequence cut
// short at the end is left for the next call; otherwise a lone Escape at
// the end is the Escape key.
size_t parseTerminalKeys(const char* s, size_t n, bool more, std::vector<uint16_t>& out);

enum class TermGraphics { Auto, Sixel, Kitty, Iterm, Symbols, HalfBlocks };

// The kind named on the command line (auto, sixel, kitty, iterm, symbols,
// halfblocks); false for any other name.
bool termGraphicsOfName(const std::string& name, TermGraphics& out);

// What auto picks: kitty or iTerm2 images where the environment names a
// terminal that shows them (through libchafa's terminal database), sixels
// where the terminal said so in its answer to the primary device
// attributes query (askDa1 gives it: "\x1b[?62;4;...c", attribute 4; it is
// asked only when the environment leaves the choice open), symbol art
// otherwise -- always inside tmux or screen, which do not pass pictures on.
TermGraphics autoTermGraphics(const std::vector<std::string>& environment,
                              const std::function<std::string()>& askDa1);

// The pixel size of one cell for pixel pictures: the terminal's window in
// pixels over its cells when it reports it, else 10 x 20 (the back end then
// asks the terminal for its cell size).
void cellPixels(int cols, int rows, int xpixels, int ypixels, int& cellW, int& cellH);
// The cell size out of a terminal's answer to "\x1b[16t" ("\x1b[6;H;Wt");
// false when it is not one.
bool cellSizeReply(const std::string& reply, int& cellW, int& cellH);

// Draws pictures for the terminal through libchafa.  In the symbol kinds
// the picture is fitted into the cells as into the terminal's pixels (the
// pixel aspect and the cells' shape kept) and only cells that changed
// since the last drawing are written; in the pixel kinds the picture is scaled by the largest
// whole number that fits the terminal's pixels (one text line kept free so
// that nothing scrolls) and sent whole when it changed.
class TerminalPainter {
public:
    explicit TerminalPainter(TermGraphics kind);  // not Auto
    ~TerminalPainter();
    TerminalPainter(const TerminalPainter&) = delete;
    TerminalPainter& operator=(const TerminalPainter&) = delete;

    TermGraphics kind() const { return kind_; }
    bool pixels() const {
        return kind_ == TermGraphics::Sixel || kind_ == TermGraphics::Kitty || kind_ == TermGraphics::Iterm;
    }

    // The bytes that bring the alternate screen of cols x rows cells (of
    // cellW x cellH pixels) from the last drawing to pic, centred on black.
    std::string draw(const emu::Picture& pic, int cols, int rows, int cellW, int cellH);
    // Forget what is on the terminal: the next draw writes everything.
    void reset();
    // The picture for the normal screen from the left margin at the
    // cursor, at most cols x rows cells, ending on a fresh line.
    std::string still(const emu::Picture& pic, int cols, int rows, int cellW, int cellH);

    // What one cell of the last symbol drawing holds (tests).
    struct Cell {
        uint32_t ch = 0;       // Unicode
        int32_t fg = 0, bg = 0;  // 0xRRGGBB
        bool operator==(const Cell& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
    };

private:
    struct Chafa;
    // Renders pic into a canvas of cols x rows cells; pixel kinds: cells of
    // cellW x cellH pixels holding the picture scaled to w x h at the top left.
    bool render(const emu::Picture& pic, int cols, int rows, int cellW, int cellH, int w, int h);
    std::string cellsText(int cols, int rows, int atRow, int atCol, bool onlyChanged);
    std::string pixelsText();
    int cellRows(int h, int cellH) const;
    static void symbolArea(const emu::Picture& pic, int cols, int rows, int cellW, int cellH, int& cw, int& ch,
                           int& atCol, int& atRow);

    TermGraphics kind_;
    Chafa* chafa_ = nullptr;
    std::vector<Cell> cells_;  // what the terminal shows, row by row
    int cols_ = 0, rows_ = 0, atRow_ = 0, atCol_ = 0;
    emu::Picture lastPixels_;  // the picture last sent in a pixel kind
    int lastCols_ = 0, lastRows_ = 0;
};

}  // namespace display
