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

// Two cursors walk the names together and the first difference decides. Digit runs are compared as
// text, not converted, so a run of any length cannot overflow. For f2 and f10 the runs have 1 and
// 2 digits, so f2 comes first.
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
            // The skipping above stops at the last digit of a run, so 000 still counts as one
            // digit and has the same value as 0.
            if (i - x != j - y) return i - x < j - y;
            int c = a.compare(x, i - x, b, y, j - y);
            if (c != 0) return c < 0;
            if (i - i0 != j - j0) return i - i0 < j - j0;  // 007 after 7
        } else {
            // Compared unsigned, so bytes above 127 (UTF-8 letters) sort after ASCII whether or
            // not char is signed.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i, ++j;
        }
    }
    // One name has run out: the one with less left comes first, f1 before f1a. Equal names give 0
    // < 0, false, as std::sort requires.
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
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 4 by 2 pixels make 24 bytes.
    img.format = PNG_FORMAT_RGB;
    out.width = int(img.width);
    out.height = int(img.height);
    // The zeros matter: with no background given, libpng blends transparent pixels onto what the
    // buffer holds. They come out on black; without the refill a reused picture would show the
    // frame before.
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        error = path + ": " + img.message;
        return false;
    }
    return true;
}

// The caller must supply 3 * w * h bytes, rows packed without padding (the stride of 0); the size
// is not checked here.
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
// Opening a folder or pattern reads no picture, so in such a build this message first appears when
// a frame is asked for.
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
    // The gap warning is worked out before the source is made, so shortfall() gives the same text
    // before, during and after a pass.
    explicit PngFiles(std::vector<std::string> names, std::string gap = "")
        : names_(std::move(names)), gap_(std::move(gap)) {}
    std::string shortfall() const override { return gap_; }
    bool next(RgbPicture& out, std::string& error) override {
        if (at_ >= names_.size()) return false;
        if (!readPng(names_[at_], out, error)) return false;
        // Moves on only after a good read: another call after a failure tries the same file again.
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
    std::string gap_;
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
    if (ec) {
        error = "cannot read folder " + dir.string();
        return nullptr;
    }
    if (names.empty()) {
        error = "no PNG files in " + dir.string();
        return nullptr;
    }
    // A directory is listed in no set order, so the frame order comes from this sort alone.
    std::sort(names.begin(), names.end(), numericLess);
    for (std::string& n : names) n = (dir / n).string();
    return std::make_unique<PngFiles>(std::move(names));
}

// The one number of a pattern: where it stands, its width and fill.
struct Pattern {
    std::string before, after;
    int width = 0;
    bool zeros = false;
    std::string name(long n) const {
        std::string digits = std::to_string(n);
        // As printf does, the width only pads: with %04d, 7 gives 0007 and 12345 stays whole.
        if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), zeros ? '0' : ' ');
        return before + digits + after;
    }
};

// False when `from` is not a pattern of one number ("%%" stands for %).
bool parsePattern(const std::string& from, Pattern& p, std::string& error) {
    int numbers = 0;
    // Text goes to `before` until the number is met, then to `after`: a%%b%04d.png gives "a%b",
    // width 4 with zeros, and ".png".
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
        // The bound keeps the width from overflowing: %1234d stops at 123, and the 4 then fails
        // the test for 'd'.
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

// The files of pattern p numbered above `last` (in the folder of the
// number; none looked for when the number names a folder), as the warning
// for the gap after `last`, or empty.
std::string gapAfter(const std::string& from, const Pattern& p, long last) {
    fs::path dir = fs::path(p.before).parent_path();
    std::string lead = fs::path(p.before).filename().string();
    if (p.after.find('/') != std::string::npos) return "";
    long next = -1, later = 0;
    std::string nextName;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
        std::string name = e.path().filename().string();
        // The length test leaves at least one character for the number and keeps the two compared
        // ends from overlapping: f.png does not match f%d.png.
        if (name.size() <= lead.size() + p.after.size() || name.compare(0, lead.size(), lead) != 0 ||
            name.compare(name.size() - p.after.size(), p.after.size(), p.after) != 0)
            continue;
        std::string digits = name.substr(lead.size(), name.size() - lead.size() - p.after.size());
        std::string number = digits;
        while (!number.empty() && number[0] == ' ') number.erase(0, 1);
        // Nine digits fit a long even where it has 32 bits, so stol cannot throw.
        if (number.empty() || number.size() > 9 ||
            !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        long n = std::stol(number);
        // The number is written back through the pattern and must give the same name: f12.png is
        // not a file of f%04d.png.
        if (n <= last + 1 || p.name(n) != (dir / name).string()) continue;
        ++later;
        // The listing is unordered, so the lowest number is kept. With files 0 to 3, 5 and 6,
        // `last` is 3, `later` is 2 and `next` ends as 5.
        if (next < 0 || n < next) next = n, nextName = p.name(n);
    }
    if (later == 0) return "";
    return "--from=" + from + ": " + p.name(last + 1) + " is missing: the frames stop at " + p.name(last) + ", and " +
           (later == 1 ? nextName + " after the gap is" : "the " + std::to_string(later) + " files from " + nextName +
                                                             " on are") +
           " left out";
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<FrameSource> openFrames(const std::string& from, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(from, ec)) return openFolder(from, error);
    // A file that exists under a name with a % in it is not taken for a pattern, but goes on to
    // the video decoder.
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
        long n = first;
        for (; isFile(p.name(n)); ++n) names.push_back(p.name(n));
        // The loop stops with n at the first missing number, so n - 1 is the last file listed.
        return std::make_unique<PngFiles>(std::move(names), gapAfter(from, p, n - 1));
    }
    if (!fs::exists(from, ec)) {
        error = "cannot read " + from + ": no such file or folder";
        return nullptr;
    }
    return openVideo(from, error);
}

}  // namespace enc
