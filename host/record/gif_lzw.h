// The LZW coding of a GIF image's pixels: the code size byte, the data in
// sub-blocks of at most 255 bytes, and the terminator, as they follow the
// image descriptor and its colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recording {

// n colour numbers, each below 1 << bits (bits 1 to 8; coded with at
// least 2, as the format asks), appended to out.
void gifLzw(const uint8_t* pixels, size_t n, int bits, std::vector<uint8_t>& out);

// The same where some pixels may be either of two numbers, both showing
// the same (a pixel the frame leaves as the viewer shows it: its colour's
// number, or the transparent one): where wild[i] is not 0, pixel i may be
// pixels[i] or `transparent`.  Each is chosen as it makes the strings the
// coder knows longest (looking a few pixels ahead where both go on).
void gifLzwWild(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                std::vector<uint8_t>& out);

}  // namespace recording
