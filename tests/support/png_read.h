// Reading a PNG file back as 0xRRGGBB pixels, row by row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztest {

struct PngPicture {
    uint32_t width = 0, height = 0;
    int storedFormat = -1;  // the libpng format of the file as stored
    std::vector<uint32_t> rgb;
};

// False when the file is missing or not a PNG that can be decoded.
bool readPng(const std::string& path, PngPicture& out);

}  // namespace ztest
