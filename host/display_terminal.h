// The terminal back end's pieces that do not touch the terminal: reading
// keys out of the bytes a terminal sends, and drawing a picture as cells of
// two pixels each ("▀": the foreground is the upper pixel, the background
// the lower one) in 24-bit colour.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The picture drawn into a grid of cols x rows cells, and what must be
// written to bring a terminal from the previous grid to this one.
class CellScreen {
public:
    // Returns the bytes for the terminal: the cells that differ from what
    // was drawn before (all of them after a change of size or reset()).
    // The picture is fitted (whole-number scale, its pixel aspect) into
    // cols x (2 * rows) pixels and centred on black.
    std::string draw(const emu::Picture& pic, int cols, int rows);
    // Forget what is on the terminal: the next draw writes every cell.
    void reset() { cells_.clear(); }
    // The whole picture as lines of cells for the normal screen (each line
    // ends with the colours reset and a newline), at most cols x rows.
    static std::string lines(const emu::Picture& pic, int cols, int rows);

private:
    static void grid(const emu::Picture& pic, int cols, int rows, std::vector<uint64_t>& out, int* usedCols,
                     int* usedRows);
    std::vector<uint64_t> cells_;  // upper << 32 | lower, row by row
    int cols_ = 0, rows_ = 0;
};

}  // namespace display
