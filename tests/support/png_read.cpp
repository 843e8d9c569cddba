/*
 * Decodes a PNG through libpng's simplified API and packs each pixel into one 0xRRGGBB word.
 * Compiles to nothing where png.h is not available.
 */
#include "support/png_read.h"

#if __has_include(<png.h>)
#include <png.h>

namespace ztest {

bool readPng(const std::string& path, PngPicture& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    out.width = img.width;
    out.height = img.height;
    out.storedFormat = int(img.format);
    // Asks libpng to convert to RGB; storedFormat must be taken first.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    out.rgb.resize(size_t(out.width) * size_t(out.height));
    for (size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = (uint32_t(buf[i * 3]) << 16) | (uint32_t(buf[i * 3 + 1]) << 8) | buf[i * 3 + 2];
    return true;
}

}  // namespace ztest
#endif
