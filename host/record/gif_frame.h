// What the GIF writer (gif_export.cpp) knows of a frame, and the choice
// of its coding (gif_frame.cpp): the frame's rectangle, its colours and
// the colour tables they may be numbered by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "host/record/gif_lzw.h"

namespace recording {
namespace gif {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Bits a colour table of n entries needs (GIF tables hold 2 to 256).
inline int bitsFor(size_t n) {
    int b = 1;
    while ((size_t(1) << b) < n) ++b;
    return b;
}

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

// What one frame stores: its rectangle, the colour of every pixel in it,
// and which of them the viewer already shows.
struct Shape {
    Region r;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> same;
    std::vector<int16_t> global;  // each pixel's number in the global table, -1 for none
    std::vector<uint8_t> still;   // the picture given has the pixel of the picture before
    // Each pixel's value on the card and the colour of each value, where the
    // picture gives them (values empty: none): colours[i] is palette[values[i]].
    std::vector<uint8_t> values;
    const uint32_t* palette = nullptr;
};

// Colours and their numbers.  The index holds the numbers of the colours
// added (add); colours put in `colours` directly are not looked up.
struct Table {
    std::vector<uint32_t> colours;

    Table() { clear(); }

    int find(uint32_t c) const {
        for (unsigned at = slot(c);; at = (at + 1) & (kSlots - 1))
            if (slots_[at].number < 0 || slots_[at].key == c) return slots_[at].number;
    }
    // The number of c, added when new; -1 when the table is full.
    int add(uint32_t c) {
        unsigned at = slot(c);
        while (slots_[at].number >= 0 && slots_[at].key != c) at = (at + 1) & (kSlots - 1);
        if (slots_[at].number >= 0) return slots_[at].number;
        if (colours.size() == 256) return -1;
        slots_[at] = {c, int32_t(colours.size())};
        colours.push_back(c);
        return slots_[at].number;
    }
    // Only the first n colours left, each found by its number.
    void cut(size_t n) {
        colours.resize(std::min(n, colours.size()));
        std::vector<uint32_t> kept;
        kept.swap(colours);
        clear();
        for (uint32_t c : kept) add(c);
    }
    size_t size() const { return colours.size(); }
    // The table as the file holds it: 2^bits entries, the rest black.
    void write(Bytes& out, int bits) const {
        for (size_t i = 0; i < (size_t(1) << bits); ++i) {
            uint32_t c = i < colours.size() ? colours[i] : 0;
            out.push_back(uint8_t(c >> 16));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c));
        }
    }

private:
    // Open addressing, four times the slots of the most colours a table
    // holds (few colours share a first slot), each colour beside its number.
    static constexpr unsigned kSlots = 1024;
    static unsigned slot(uint32_t c) { return (c * 0x9E3779B1u) >> 22; }
    void clear() {
        for (Slot& e : slots_) e.number = -1;
    }
    struct Slot {
        uint32_t key;
        int32_t number;
    };
    Slot slots_[kSlots];
};

// The graphic control block and image descriptor of a frame of rectangle
// r (transparent -1 for none), with its own table of 2^bits entries when
// `local` is given.
void frameHead(Bytes& f, Region r, uint32_t delayCs, int transparent, const Table* local, int bits);

// The smallest codings of frame s (graphic control block, image
// descriptor, local table, image data), one for each size asked of the
// global table whose colours are `global`: for 2^sizes[j] entries (0:
// none), the smallest of the codings with that table and those with a
// table of the frame's own, in outs[j].  False (outs empty) when there is
// none: a frame of more than 256 colours that the global table does not
// hold.
bool codeFrame(const Shape& s, uint32_t delayCs, const Table& global, const std::vector<int>& sizes,
               std::vector<Bytes>& outs);

}  // namespace gif
}  // namespace recording
