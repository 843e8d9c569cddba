// The window's icon: the 64x64 picture of the program's icon
// (host/share/icons/64x64.png, built into the program), as RGBA bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace display {

constexpr int kWindowIconSize = 64;

// kWindowIconSize x kWindowIconSize pixels of 4 bytes (red, green, blue,
// alpha), line after line; false when this program cannot decode PNG.
bool windowIcon(std::vector<uint8_t>& rgba);

}  // namespace display
