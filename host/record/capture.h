// Writing a picture to a PNG file (the launcher's --capture and
// --thumbnail).
#pragma once

#include <string>

#include "emu/card.h"

// Writes the picture as an 8-bit RGB PNG of its width and height.  False
// (and no file left behind) when the picture is empty or malformed or the
// file cannot be written; then *error, when given, is the errno of why.
// `fast` writes with zlib's level 4 in place of its default 6: about a
// third of the deflate time for a file within 2 % of the default's size;
// for thumbnails, where writing the file was most of the run.
bool writePng(const std::string& path, const emu::Picture& picture, int* error = nullptr, bool fast = false);

// The PNG written beside `target` and renamed once whole (files::
// ReplacedFile: refused when it exists and overwrite is not given, or,
// with lock, when another run writes it).  False with the message, led by
// `what`: "cannot write NAME: reason" or the refusal.
bool savePng(const std::string& target, const emu::Picture& picture, bool overwrite, bool lock, const std::string& what,
             std::string& error);
