// The LZW coding of a GIF image's pixels: the code size byte, the data in
// sub-blocks of at most 255 bytes, and the terminator, as they follow the
// image descriptor and its colour table.
//
// The coding is made in two steps: the strings the pixels are cut into
// (LzwCodes, each string's code), then their codes packed into bits.  The
// strings depend only on which pixels are alike, not on their numbers, and
// on when the table of strings begins again: the codes of one image serve
// every numbering of its colours that keeps the pixels alike and apart as
// they were, at every code size whose table holds as many strings, so an
// image can be measured in several numberings for the cost of coding it
// once.  The table begins again when it is full at the widest code size
// the codes are to serve (a narrower one could hold a few more strings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace recording {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

// An allocator that leaves the elements a vector grows by as they are (the
// coder writes each before it reads it): no clearing of a buffer it
// reuses.
template <typename T>
struct Uncleared : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Uncleared<U>;
    };
    Uncleared() = default;
    template <typename U>
    Uncleared(const Uncleared<U>&) {}
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// The strings of an image's coding, each as the code the coder gives it
// at code size `bits` (the one-pixel strings their pixel's number, the
// longer ones 2^bits + 2 on); the clear and end codes are not among them.
struct LzwCodes {
    int bits = 2;
    size_t room = 0;  // the strings the table holds before it begins again
    std::vector<uint16_t, Uncleared<uint16_t>> codes;
};

// n colour numbers, each below 1 << bits (bits 1 to 8; coded with at
// least 2, as the format asks), cut into strings, the table begun again
// when it is full at code size `widest` (at least bits).  False, with the
// cutting given up part way, once the data would come to more than
// `limit` bytes before the terminator even at code size `leastBits` (at
// most bits).
bool gifLzwCodes(const uint8_t* pixels, size_t n, int bits, LzwCodes& out, size_t limit = kNoLimit,
                 int leastBits = 0, int widest = 0);

// The same where some pixels may be either of two numbers, both showing
// the same (a pixel the frame leaves as the viewer shows it: its colour's
// number, or the transparent one): where wild[i] is not 0, pixel i may be
// pixels[i] or `transparent`.  Each is chosen as it makes the strings the
// coder knows longest (looking a few pixels ahead where both go on).
bool gifLzwWildCodes(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                     LzwCodes& out, size_t limit = kNoLimit, int leastBits = 0, int widest = 0);

// Whether codes c are the strings of a coding at code size `bits` too (its
// table holds c.room strings).
bool gifLzwServes(const LzwCodes& c, int bits);

// The bytes of the image data (code size byte, sub-blocks, terminator) of
// `strings` strings coded at code size `bits`, the table begun again after
// each `room` strings (0: when full).
size_t gifLzwSize(size_t strings, int bits, size_t room = 0);

// The image data of codes c at code size `bits` (gifLzwServes), each
// pixel number v of theirs as renumber[v] (none: as it is), appended to out.
void gifLzwPack(const LzwCodes& c, const uint8_t* renumber, int bits, std::vector<uint8_t>& out);

// Both steps: the image data appended to out; false (out as it was) when
// it would come to more than `limit` bytes before the terminator.
bool gifLzw(const uint8_t* pixels, size_t n, int bits, std::vector<uint8_t>& out, size_t limit = kNoLimit);
bool gifLzwWild(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                std::vector<uint8_t>& out, size_t limit = kNoLimit);

}  // namespace recording
