// The LZW coding of a GIF image's pixels: the code size byte, the data in
// sub-blocks of at most 255 bytes, and the terminator, as they follow the
// image descriptor and its colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace recording {

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

// n colour numbers, each below 1 << bits (bits 1 to 8; coded with at
// least 2, as the format asks), appended to out.  False, with the coding
// given up part way, once out holds more than `limit` bytes before the
// terminator (a coding that could only lose against a shorter one already
// made).
bool gifLzw(const uint8_t* pixels, size_t n, int bits, std::vector<uint8_t>& out, size_t limit = kNoLimit);

// The same where some pixels may be either of two numbers, both showing
// the same (a pixel the frame leaves as the viewer shows it: its colour's
// number, or the transparent one): where wild[i] is not 0, pixel i may be
// pixels[i] or `transparent`.  Each is chosen as it makes the strings the
// coder knows longest (looking a few pixels ahead where both go on).
bool gifLzwWild(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                std::vector<uint8_t>& out, size_t limit = kNoLimit);

}  // namespace recording
