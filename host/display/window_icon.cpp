/*
 * Decodes the PNG linked into the program into RGBA bytes with libpng's simplified reader; built
 * without PNG support, it returns false and leaves rgba as it was.
 */
#include "host/display/window_icon.h"

#include <cstring>

#ifdef ZANTOR_HAVE_PNG
#include <png.h>
#endif

namespace display {

// The PNG's bytes (window_icon_png.cpp, written by the build).
extern const unsigned char kWindowIconPng[];
extern const unsigned kWindowIconPngSize;

bool windowIcon(std::vector<uint8_t>& rgba) {
#ifdef ZANTOR_HAVE_PNG
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, kWindowIconPng, kWindowIconPngSize)) return false;
    image.format = PNG_FORMAT_RGBA;
    // Checked before rgba is sized: success means 64 x 64 x 4 = 16384 bytes. Leaving here skips
    // png_image_finish_read, which would free the image itself.
    if (image.width != kWindowIconSize || image.height != kWindowIconSize) {
        png_image_free(&image);
        return false;
    }
    rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
#else
    (void)rgba;
    return false;
#endif
}

}  // namespace display
