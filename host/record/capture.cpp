/*
 * Encodes a picture through libpng, a row at a time. writePng checks the picture and owns the file
 * and row buffer, while encode owns only the libpng structs. Without png.h at compile time,
 * writePng just returns false.
 */
#include "host/record/capture.h"

#include <cstdio>
#include <vector>

#if __has_include(<png.h>)
#include <png.h>
#define ZANTOR_CAPTURE_PNG 1
#endif

#ifdef ZANTOR_CAPTURE_PNG

namespace {

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

// libpng reports errors by longjmp; everything that needs cleaning up
// across it lives outside the function that calls setjmp.
bool encode(std::FILE* f, const emu::Picture& p, std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in any call below lands here a second time, with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < p.height; ++y) {
        const uint32_t* src = &p.rgb[size_t(y) * p.width];
        for (uint32_t x = 0; x < p.width; ++x) {
            // Pixels hold red in bits 16 to 23: 0x123456 is written as 12, 34, 56.
            row[x * 3] = png_byte(src[x] >> 16);
            row[x * 3 + 1] = png_byte(src[x] >> 8);
            row[x * 3 + 2] = png_byte(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const emu::Picture& p) {
    // The size test keeps encode's row pointers inside p.rgb.
    if (p.width == 0 || p.height == 0 || p.rgb.size() != size_t(p.width) * p.height) return false;
    std::vector<png_byte> row(size_t(p.width) * 3);
    bool ok;
    {
        File file{std::fopen(path.c_str(), "wb")};
        if (!file.f) return false;
        ok = encode(file.f, p, row) && std::fflush(file.f) == 0 && !std::ferror(file.f);
        // Closing can still fail on delayed writes, so its result counts; fclose stands first so
        // that it runs even when ok is false.
        ok = std::fclose(file.f) == 0 && ok;
        // Keeps the destructor from closing the file twice.
        file.f = nullptr;
    }
    if (!ok) std::remove(path.c_str());
    return ok;
}

#else

bool writePng(const std::string&, const emu::Picture&) { return false; }

#endif
