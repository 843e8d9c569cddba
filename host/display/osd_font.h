// The letters of the window's on-screen line: a 5x7 font of the characters
// that line uses (digits, the letters of its words, " / : . ·"), drawn by
// the window over the picture, never into the emulated screen.
#pragma once

#include <functional>
#include <string>

namespace display {

constexpr int kOsdGlyphWidth = 5, kOsdGlyphHeight = 7, kOsdAdvance = 6;

// The width of text in font pixels (UTF-8; "·" is one character).
int osdTextWidth(const std::string& text);

// Calls dot(x, y) for each lit pixel of text, x from 0 at its left, y from
// 0 at its top; a character the font lacks is drawn as a box.
void osdTextDots(const std::string& text, const std::function<void(int x, int y)>& dot);

}  // namespace display
