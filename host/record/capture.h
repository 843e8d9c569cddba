// Writing the emulated screen to a PNG file (the launcher's --capture).
#pragma once

#include <string>

#include "emu/card.h"

// Writes the picture as an 8-bit RGB PNG of its width and height.  False
// (and no file left behind) when the picture is empty or malformed or the
// file cannot be written.
bool writePng(const std::string& path, const emu::Picture& picture);
