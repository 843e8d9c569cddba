/*
 * Opens real input as a FrameSource and holds the PNG reading and writing beneath it. openFrames
 * tries a folder first, then a number pattern, and hands what is left to openVideo. The first two
 * end in a finished list of file names, ordered by numericLess or counted upwards, which PngFiles
 * walks, decoding one picture per next(). Failures come back as false or null with the reason in
 * error. Without ZANENC_HAVE_PNG the lists are still built, but readPng refuses the files.
 */
#include "encoder/input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#ifdef ZANENC_HAVE_PNG
#include <png.h>
#endif

namespace fs = std::filesystem;

namespace enc {

// Walks both names together and returns at the first difference, so later text counts only when
// what precedes it is identical. For f2 and f10 the letters match, then the runs have 1 and 2
// digits, and 1 < 2 puts f2 first. Runs are never turned into integers, so a long one cannot
// overflow.
bool numericLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t i0 = i, j0 = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            // Leading zeros do not count; then the longer run is larger.
            size_t x = i0, y = j0;
            while (x + 1 < i && a[x] == '0') ++x;
            while (y + 1 < j && b[y] == '0') ++y;
            if (i - x != j - y) return i - x < j - y;
            int c = a.compare(x, i - x, b, y, j - y);
            if (c != 0) return c < 0;
            if (i - i0 != j - j0) return i - i0 < j - j0;  // 007 after 7
        } else {
            // Compared as unsigned bytes, so the order does not depend on whether char is signed.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i, ++j;
        }
    }
    // One name is used up here, and the shorter comes first. Equal names give 0 < 0, which is
    // false, as std::sort requires of its comparison.
    return a.size() - i < b.size() - j;
}

#ifdef ZANENC_HAVE_PNG
bool readPng(const std::string& path, RgbPicture& out, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        error = path + ": " + img.message;
        return false;
    }
    img.format = PNG_FORMAT_RGB;
    out.width = int(img.width);
    out.height = int(img.height);
    // The zeros matter for pictures with transparency: given no background, libpng composes onto
    // what the buffer holds, so they come out over black and not over the frame read before. The
    // size depends on img.format, which must be set first.
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        error = path + ": " + img.message;
        return false;
    }
    return true;
}

bool writePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb, std::string& error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = uint32_t(w);
    img.height = uint32_t(h);
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        error = path + ": " + img.message;
        return false;
    }
    return true;
}
#else
bool readPng(const std::string& path, RgbPicture&, std::string& error) {
    error = path + ": built without PNG support";
    return false;
}
bool writePng(const std::string& path, int, int, const std::vector<uint8_t>&, std::string& error) {
    error = path + ": built without PNG support";
    return false;
}
#endif

namespace {

// A list of PNG files read in turn.
class PngFiles : public FrameSource {
public:
    explicit PngFiles(std::vector<std::string> names) : names_(std::move(names)) {}
    bool next(RgbPicture& out, std::string& error) override {
        // The end leaves error untouched, so a caller that tells the end from a failure must pass
        // it in empty.
        if (at_ >= names_.size()) return false;
        if (!readPng(names_[at_], out, error)) return false;
        ++at_;
        return true;
    }
    bool rewind(std::string&) override {
        at_ = 0;
        return true;
    }
    long count() const override { return long(names_.size()); }

private:
    std::vector<std::string> names_;
    size_t at_ = 0;
};

bool isPng(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png";
}

std::unique_ptr<FrameSource> openFolder(const fs::path& dir, std::string& error) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && isPng(e.path())) names.push_back(e.path().filename().string());
    // A folder that cannot be opened gives an empty loop, so this test must precede the one for no
    // names, which would report the wrong cause.
    if (ec) {
        error = "cannot read folder " + dir.string();
        return nullptr;
    }
    if (names.empty()) {
        error = "no PNG files in " + dir.string();
        return nullptr;
    }
    std::sort(names.begin(), names.end(), numericLess);
    for (std::string& n : names) n = (dir / n).string();
    return std::make_unique<PngFiles>(std::move(names));
}

// The one number of a pattern: where it stands, its width and fill.
struct Pattern {
    std::string before, after;
    int width = 0;
    bool zeros = false;
    // With width 4 and zeros, 7 becomes 0007; 12345 is longer than the width and stays whole.
    std::string name(long n) const {
        std::string digits = std::to_string(n);
        if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), zeros ? '0' : ' ');
        return before + digits + after;
    }
};

// False when `from` is not a pattern of one number ("%%" stands for %).
bool parsePattern(const std::string& from, Pattern& p, std::string& error) {
    int numbers = 0;
    // Text goes to before until a number is met, then to after. "f%04d.png" gives before "f",
    // zeros, width 4 and after ".png".
    std::string* part = &p.before;
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] != '%') {
            *part += from[i];
            continue;
        }
        if (i + 1 < from.size() && from[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool zeros = j < from.size() && from[j] == '0';
        if (zeros) ++j;
        int width = 0;
        // The bound stops the width at three digits, 999 at most. A further digit is left unread
        // and fails the test for d below.
        while (j < from.size() && std::isdigit(static_cast<unsigned char>(from[j])) && width < 100)
            width = width * 10 + (from[j++] - '0');
        if (j >= from.size() || from[j] != 'd') {
            error = "--from=" + from + ": a pattern holds %d, %Nd or %0Nd (and %% for a %)";
            return false;
        }
        p.zeros = zeros, p.width = width;
        part = &p.after;
        ++numbers;
        i = j;
    }
    if (numbers != 1) {
        error = "--from=" + from + ": a pattern holds one number (%d)";
        return false;
    }
    return true;
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<FrameSource> openFrames(const std::string& from, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(from, ec)) return openFolder(from, error);
    // A file whose real name holds a % is not taken for a pattern, but goes on to openVideo.
    if (from.find('%') != std::string::npos && !fs::exists(from, ec)) {
        Pattern p;
        if (!parsePattern(from, p, error)) return nullptr;
        long first = 0;
        while (first < 5 && !isFile(p.name(first))) ++first;
        if (first == 5) {
            error = "no file matches " + from + " (the first number may be 0 to 4)";
            return nullptr;
        }
        std::vector<std::string> names;
        // The list is fixed here and stops at the first gap: with 1, 2 and 4 present it holds two
        // names.
        for (long n = first; isFile(p.name(n)); ++n) names.push_back(p.name(n));
        return std::make_unique<PngFiles>(std::move(names));
    }
    if (!fs::exists(from, ec)) {
        error = "cannot read " + from + ": no such file or folder";
        return nullptr;
    }
    return openVideo(from, error);
}

}  // namespace enc
