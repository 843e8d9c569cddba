/*
 * Encodes a picture as PNG through libpng. savePng() has writePng() write to a ReplacedFile's path
 * and commits only when that succeeded; writePng() checks the picture, owns the file and the row
 * buffer, and lets encode() drive libpng. A failed write leaves its errno in File, which
 * writePng() passes back to its caller.
 */
#include "host/record/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if __has_include(<png.h>)
#include <png.h>
#define ZANTOR_CAPTURE_PNG 1
#endif

#include "host/replaced_file.h"

bool savePng(const std::string& target, const emu::Picture& p, bool overwrite, bool lock, const std::string& what,
             std::string& error) {
    files::ReplacedFile file;
    if (!file.begin(target, overwrite, what, error, lock)) return false;
    int e = 0;
    if (!writePng(file.path(), p, &e)) {
        // The message names the target, not the path that was being written.
        error = what + "cannot write " + files::failure(target, e);
        return false;
    }
    return file.commit(error);
}

#ifdef ZANTOR_CAPTURE_PNG

namespace {

// Lives in writePng(), outside the setjmp frame, and closes the file if it is still open on the
// way out.
struct File {
    std::FILE* f;
    int error = 0;  // errno of the write that failed
    ~File() {
        if (f) std::fclose(f);
    }
};

// libpng's own messages stay unprinted: the caller tells the failure with
// the file's name and the system's reason.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

void writeData(png_structp png, png_bytep data, png_size_t n) {
    File* file = static_cast<File*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, n, file->f) != n) {
        // The fallback keeps the error nonzero even when errno was not set.
        file->error = errno ? errno : EIO;
        // Does not return: quietError() jumps back to the setjmp in encode().
        png_error(png, "write");
    }
}

void flushData(png_structp png) {
    File* file = static_cast<File*>(png_get_io_ptr(png));
    if (std::fflush(file->f) != 0) {
        file->error = errno ? errno : EIO;
        png_error(png, "write");
    }
}

// libpng reports errors by longjmp; everything that needs cleaning up
// across it lives outside the function that calls setjmp.
bool encode(File& file, const emu::Picture& p, std::vector<png_byte>& row, bool fast) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Reached a second time, with a nonzero value, when libpng fails. png and info are not changed
    // after this point, so both are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, writeData, flushData);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (fast) png_set_compression_level(png, 4);
    png_write_info(png, info);
    for (uint32_t y = 0; y < p.height; ++y) {
        // Widened before multiplying, so that a large picture cannot overflow 32 bits.
        const uint32_t* src = &p.rgb[size_t(y) * p.width];
        for (uint32_t x = 0; x < p.width; ++x) {
            // Pixels are 0xRRGGBB: 0x123456 becomes the bytes 0x12, 0x34, 0x56. The casts drop any
            // higher bits.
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

bool writePng(const std::string& path, const emu::Picture& p, int* error, bool fast) {
    // Set ahead for the refusal below. Success does not clear it, so *error has meaning only when
    // false is returned.
    if (error) *error = EINVAL;
    // encode() indexes rgb by width and height and relies on this size check.
    if (p.width == 0 || p.height == 0 || p.rgb.size() != size_t(p.width) * p.height) return false;
    std::vector<png_byte> row(size_t(p.width) * 3);
    bool ok;
    int e = 0;
    {
        File file{std::fopen(path.c_str(), "wb")};
        if (!file.f) {
            if (error) *error = errno;
            return false;
        }
        ok = encode(file, p, row, fast);
        e = file.error;
        // Buffered bytes may reach the disk only here or at fclose, so both results count; the
        // first failure's errno is kept.
        if (ok && std::fflush(file.f) != 0) ok = false, e = errno;
        if (std::fclose(file.f) != 0 && ok) ok = false, e = errno;
        // Keeps the destructor from closing it a second time.
        file.f = nullptr;
    }
    if (!ok) {
        std::remove(path.c_str());
        // e is still 0 when libpng failed without a write error, for example when it could not
        // create its structs.
        if (error) *error = e ? e : EIO;
    }
    return ok;
}

#else

bool writePng(const std::string&, const emu::Picture&, int* error, bool) {
    if (error) *error = ENOSYS;
    return false;
}

#endif
