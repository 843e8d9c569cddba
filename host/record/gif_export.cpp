// Animated GIF files, as small as the frames allow without changing a
// pixel or a delay, written here whole: the screen, colour tables, loop
// block, frame headers and the pixels' LZW coding (gif_lzw.cpp, which
// took a quarter of the time giflib's coder did).
//
// - Every frame stores only the rectangle that changed since the frame
//   shown before it, drawn over that frame (nothing disposed).  Inside the
//   rectangle the pixels that did not change may be transparent.
// - A frame equal to the one before is not stored: its time is added to the
//   delay of the frame before (split where a delay would pass 655.35 s).
// - When all the frames together hold at most 256 colours, the file has one
//   global colour table of them all.  To know that, the frames are kept (a
//   byte and a bit a pixel of each changed rectangle: its colour number, and
//   whether it changed) until the 257th colour comes or the file ends.  From the 257th colour on the
//   colours seen so far are the global table and every frame is written as
//   it comes.
// - For each frame the choices that matter are all measured and the
//   smallest kept (gif_frame.cpp): the global table or a table of the
//   frame's own, all pixels opaque or the unchanged ones transparent.
// - A rectangle of more than 256 colours (the HiColor modes) gets a palette
//   of its own from libimagequant; what the viewer then shows is what later
//   frames are compared with.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/libs/picture_libraries.h"
#include "host/record/gif_frame.h"
#include "host/record/recording.h"
#include "host/replaced_file.h"

namespace recording {

#ifdef ZANTOR_HAVE_GIF

namespace {

#ifdef ZANTOR_HAVE_IMAGEQUANT
const libs::Quant& Q() {
    return *libs::quant();
}
#endif

using gif::bitsFor;
using gif::Bytes;
using gif::put16;
using gif::Region;
using gif::Shape;
using gif::Table;

// The rectangle where p differs from what the viewer shows; w 0 when
// nothing does.
Region changed(const emu::Picture& p, const std::vector<uint32_t>& shown) {
    int w = p.width, h = p.height;
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* a = &p.rgb[size_t(y) * w];
        const uint32_t* b = &shown[size_t(y) * w];
        if (std::equal(a, a + w, b)) continue;
        int l = 0, r = w - 1;
        while (a[l] == b[l]) ++l;
        while (a[r] == b[r]) --r;
        x0 = std::min(x0, l), x1 = std::max(x1, r);
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// One row of a frame's rectangle, w pixels: each one's colour, whether the
// viewer shows that colour there already, and whether the picture before
// had it.  Plain arrays that do not overlap, so that the loop runs on many
// pixels at once.
void rowOf(const uint32_t* __restrict given, const uint32_t* __restrict before,
           const uint32_t* __restrict seen, size_t w, uint32_t* __restrict colour, uint8_t* __restrict same,
           uint8_t* __restrict still) {
    for (size_t x = 0; x < w; ++x) {
        const uint32_t c = given[x] & 0xFFFFFF;
        colour[x] = c;
        same[x] = c == seen[x];
        still[x] = given[x] == before[x];
    }
}

// n flags of 0 or 1 as (n + 7) / 8 bytes of bits, the first flag the
// lowest bit of the first byte; and back.
void packBits(const uint8_t* __restrict flags, size_t n, uint8_t* __restrict bits) {
    for (size_t b = 0; b < n / 8; ++b) {
        uint8_t v = 0;
        for (int j = 0; j < 8; ++j) v = uint8_t(v | flags[8 * b + j] << j);
        bits[b] = v;
    }
    if (n % 8) {
        uint8_t v = 0;
        for (size_t i = n / 8 * 8; i < n; ++i) v = uint8_t(v | flags[i] << (i % 8));
        bits[n / 8] = v;
    }
}
void unpackBits(const uint8_t* __restrict bits, size_t n, uint8_t* __restrict flags) {
    for (size_t b = 0; b < n / 8; ++b)
        for (int j = 0; j < 8; ++j) flags[8 * b + j] = (bits[b] >> j) & 1;
    for (size_t i = n / 8 * 8; i < n; ++i) flags[i] = (bits[i / 8] >> (i % 8)) & 1;
}

// Each of n numbers as its colour in `table` and as a global number.
void numbered(const uint8_t* __restrict numbers, size_t n, const uint32_t* __restrict table,
              uint32_t* __restrict colours, int16_t* __restrict global) {
    for (size_t i = 0; i < n; ++i) colours[i] = table[numbers[i]], global[i] = int16_t(numbers[i]);
}

class GiflibWriter : public GifWriter {
public:
    GiflibWriter(std::FILE* file, const std::string& name, int loops, bool dither)
        : file_(file), name_(name), loops_(loops), dither_(dither) {}
    ~GiflibWriter() override {
        if (file_) std::fclose(file_);
    }

    bool add(emu::Picture& p, uint32_t delayCs, std::string& error) override {
        if (!file_) return fail(error, "the file is closed");
        if (p.width == 0 || p.height == 0 || p.rgb.size() != size_t(p.width) * p.height)
            return fail(error, "an empty picture");
        // One shape for every frame: its buffers are the frame before's.
        Shape& s = shape_;
        s.global.clear();
        const bool values = p.values.size() == p.rgb.size() && p.palette.size() == 256;
        s.palette = values ? p.palette.data() : nullptr;
        if (first_) {
            width_ = p.width, height_ = p.height;
            first_ = false;
            s.r = {0, 0, width_, height_};
            shown_.assign(p.rgb.size(), 0);
            s.colours.resize(p.rgb.size());
            s.same.assign(p.rgb.size(), 0);
            s.still.clear();
            for (size_t i = 0; i < p.rgb.size(); ++i) s.colours[i] = p.rgb[i] & 0xFFFFFF;
            if (values)
                s.values = p.values;
            else
                s.values.clear();
        } else {
            if (p.width != width_ || p.height != height_)
                return fail(error, "the picture size changed during the play");
            Region r = changed(p, shown_);
            if (r.w == 0 || p.rgb == previous_) return longer(delayCs, error);
            s.r = r;
            const size_t n = size_t(r.w) * r.h;
            s.colours.resize(n);
            s.same.resize(n);
            s.still.resize(n);
            s.values.resize(values ? n : 0);
            for (int y = 0; y < r.h; ++y) {
                const size_t at = size_t(r.y + y) * width_ + r.x, k = size_t(y) * r.w;
                rowOf(&p.rgb[at], &previous_[at], &shown_[at], size_t(r.w), &s.colours[k], &s.same[k],
                      &s.still[k]);
                if (values) std::copy_n(&p.values[at], r.w, &s.values[k]);
            }
        }
        previous_.swap(p.rgb);  // the picture before's buffer goes back to the caller
        if (keeping_ && !keep(s, delayCs)) {
            // The 257th colour: the frames so far go out with the colours
            // seen so far as the global table.
            keeping_ = false;
            if (!start(bitsFor(global_.size()), error)) return false;
            Shape u;
            for (const Kept& k : kept_) {
                unkept(k, u);
                if (!put(u, k.delayCs, error)) return false;
            }
            kept_.clear();
            kept_.shrink_to_fit();
        }
        if (!keeping_ && !put(s, delayCs, error)) return false;
        // What the viewer shows now; a reduced frame (put) has set its own.
        if (!reduced_)
            for (int y = 0; y < s.r.h; ++y)
                std::copy_n(&s.colours[size_t(y) * s.r.w], s.r.w, &shown_[size_t(s.r.y + y) * width_ + s.r.x]);
        reduced_ = false;
        return true;
    }

    bool close(std::string& error) override {
        if (!file_) return true;
        bool ok = true;
        if (first_) {
            ok = fail(error, "no frames");
        } else if (keeping_) {
            // One table of every colour: of the sizes that hold them (with a
            // spare entry for transparency or without) the one that makes
            // the smaller file.
            keeping_ = false;
            std::vector<int> sizes;
            const int lo = bitsFor(global_.size()),
                      hi = global_.size() < 256 ? bitsFor(global_.size() + 1) : lo;
            for (int bits = lo; bits <= hi; ++bits) sizes.push_back(bits);
            std::vector<std::vector<Bytes>> coded(kept_.size());
            std::vector<size_t> total(sizes.size());
            Shape& u = shape_;  // no frame comes after: its buffers serve
            for (size_t i = 0; ok && i < kept_.size(); ++i) {
                unkept(kept_[i], u);
                ok = frameBytes(u, kept_[i].delayCs, sizes, coded[i], error);
                for (size_t j = 0; ok && j < sizes.size(); ++j) total[j] += coded[i][j].size();
            }
            const size_t pick = size_t(std::min_element(total.begin(), total.end()) - total.begin());
            ok = ok && start(sizes[pick], error);
            for (size_t i = 0; ok && i < coded.size(); ++i) ok = emit(coded[i][pick], error);
        }
        if (ok && std::fputc(0x3B, file_) == EOF) ok = fail(error, writeFailure());
        if (std::fclose(file_) != 0 && ok) ok = fail(error, writeFailure());
        file_ = nullptr;
        return ok;
    }

private:
    // A frame kept until the colours of the whole file are known.
    struct Kept {
        Region r;
        std::vector<uint8_t> colour;  // numbers in global_
        std::vector<uint8_t> same;    // a bit a pixel, from the lowest of each byte
        uint32_t delayCs = 0;
    };

    // "cannot write NAME: the reason", of the failed call's errno (no space
    // is the commonest).
    std::string writeFailure() const { return "cannot write " + files::failure(name_, errno ? errno : EIO); }

    static bool fail(std::string& error, const std::string& message) {
        error = message;
        return false;
    }

    // False (nothing kept) when s brings the 257th colour.
    bool keep(const Shape& s, uint32_t delayCs) {
        Kept k;
        k.r = s.r;
        k.colour.resize(s.colours.size());
        size_t had = global_.size();
        if (byValues(s)) {
            // Each value's colour looked up once, at its first pixel: the
            // colours come to the table in the same order as by pixel.
            int16_t of[256];
            std::fill(of, of + 256, int16_t(-1));
            const uint8_t* values = s.values.data();
            uint8_t* out = k.colour.data();
            for (size_t i = 0; i < s.values.size(); ++i) {
                int n = of[values[i]];
                if (n < 0 && (n = of[values[i]] = int16_t(global_.add(s.palette[values[i]]))) < 0) {
                    global_.cut(had);
                    return false;
                }
                out[i] = uint8_t(n);
            }
        } else {
            for (size_t i = 0; i < s.colours.size(); ++i) {
                const int n = global_.add(s.colours[i]);
                if (n < 0) {
                    // Back to the colours of the frames before.
                    global_.cut(had);
                    return false;
                }
                k.colour[i] = uint8_t(n);
            }
        }
        k.same.resize((s.same.size() + 7) / 8);
        packBits(s.same.data(), s.same.size(), k.same.data());
        k.delayCs = delayCs;
        kept_.push_back(std::move(k));
        return true;
    }
    // Whether s gives its pixels' values on the card (Shape::values).
    static bool byValues(const Shape& s) { return s.palette && s.values.size() == s.colours.size(); }

    // Kept frame k as a shape, in the buffers of s.
    void unkept(const Kept& k, Shape& s) const {
        const size_t n = k.colour.size();
        s.values.clear();
        s.palette = nullptr;
        s.r = k.r;
        s.colours.resize(n);
        s.global.resize(n);
        s.same.resize(n);
        s.still.clear();
        numbered(k.colour.data(), n, global_.colours.data(), s.colours.data(), s.global.data());
        unpackBits(k.same.data(), n, s.same.data());
    }

    // The frame before is shown longer: a repeated picture.
    bool longer(uint32_t delayCs, std::string& error) {
        uint32_t& last = keeping_ ? kept_.back().delayCs : lastDelay_;
        uint32_t sum = last + delayCs;
        if (sum <= 0xFFFF) {
            last = sum;
            return keeping_ || patchDelay(error);
        }
        // Past the largest delay: a one-pixel frame that changes nothing
        // carries the rest.
        last = 0xFFFF;
        if (!keeping_ && !patchDelay(error)) return false;
        Shape s;
        s.r = {0, 0, 1, 1};
        s.colours = {shown_[0]};
        s.same = {1};
        if (keeping_) return keep(s, sum - 0xFFFF) || fail(error, "no colour left");
        return put(s, sum - 0xFFFF, error);
    }
    bool patchDelay(std::string& error) {
        long here = std::ftell(file_);
        uint8_t d[2] = {uint8_t(lastDelay_), uint8_t(lastDelay_ >> 8)};
        if (here < 0 || std::fseek(file_, lastDelayAt_, SEEK_SET) != 0 || std::fwrite(d, 1, 2, file_) != 2 ||
            std::fseek(file_, here, SEEK_SET) != 0)
            return fail(error, writeFailure());
        return true;
    }

    // The header, the screen with the global table of 2^bits entries (none
    // when bits is 0) and the loop block.
    bool start(int bits, std::string& error) {
        globalBits_ = global_.size() ? bits : 0;
        Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
        put16(b, unsigned(width_));
        put16(b, unsigned(height_));
        b.push_back(uint8_t(0x70 | (globalBits_ ? 0x80 | (globalBits_ - 1) : 0)));
        b.push_back(0);  // background
        b.push_back(0);  // pixel aspect
        if (globalBits_) global_.write(b, globalBits_);
        if (loops_ != 1) {
            // The application block that makes viewers repeat the animation:
            // 0 for ever, else the number of repeats after the first showing.
            unsigned repeats = loops_ == 0 ? 0 : unsigned(std::min(loops_ - 1, 0xFFFF));
            const char app[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
            b.insert(b.end(), app, app + sizeof app - 1);
            put16(b, repeats);
            b.push_back(0);
        }
        return emit(b, error);
    }
    bool emit(const Bytes& b, std::string& error) {
        if (std::fwrite(b.data(), 1, b.size(), file_) != b.size()) return fail(error, writeFailure());
        return true;
    }

    // Writes frame s now.
    bool put(Shape& s, uint32_t delayCs, std::string& error) {
        if (s.global.size() != s.colours.size()) {
            s.global.resize(s.colours.size());
            if (byValues(s)) {
                int16_t of[256];
                std::fill(of, of + 256, int16_t(-2));
                for (size_t i = 0; i < s.values.size(); ++i) {
                    const uint8_t v = s.values[i];
                    if (of[v] == -2) of[v] = int16_t(global_.find(s.palette[v]));
                    s.global[i] = of[v];
                }
            } else {
                uint32_t last = 0;
                int n = -2;
                for (size_t i = 0; i < s.colours.size(); ++i) {
                    if (n == -2 || s.colours[i] != last) n = global_.find(last = s.colours[i]);
                    s.global[i] = int16_t(n);
                }
            }
        }
        std::vector<Bytes> b;
        if (!frameBytes(s, delayCs, {globalBits_}, b, error)) return false;
        long at = std::ftell(file_);
        lastDelayAt_ = at + 4;
        lastDelay_ = delayCs;
        return emit(b[0], error);
    }

    // The smallest codings of frame s (gif::codeFrame), one for each size
    // of the global table asked; a rectangle of more than 256 colours that
    // the global table does not hold is reduced to a table of its own.
    bool frameBytes(const Shape& s, uint32_t delayCs, const std::vector<int>& sizes, std::vector<Bytes>& outs,
                    std::string& error) {
        if (gif::codeFrame(s, delayCs, global_, sizes, outs)) return true;

        // More than 256 colours: a palette made for the rectangle.
        Table reducedTable;
        int kept = -1;  // the palette's entry of the pixels left as shown
        std::vector<uint8_t> pixels(s.colours.size());
        if (!reduce(s, reducedTable, pixels, kept, error)) return false;
        Bytes out;
        gif::frameHead(out, s.r, delayCs, kept, &reducedTable, bitsFor(reducedTable.size()));
        gifLzw(pixels.data(), pixels.size(), std::max(bitsFor(reducedTable.size()), 2), out);
        outs.assign(sizes.size(), out);
        for (int y = 0; y < s.r.h; ++y)
            for (int x = 0; x < s.r.w; ++x) {
                uint8_t v = pixels[size_t(y) * s.r.w + x];
                if (int(v) != kept) shown_[size_t(s.r.y + y) * width_ + s.r.x + x] = reducedTable.colours[v];
            }
        reduced_ = true;
        return true;
    }

    // Rectangle s of more than 256 colours reduced to a palette of its own.
    // The pixels the picture given has as the one before (still) are left
    // as the viewer shows them: transparent, entry `kept` of the palette
    // (-1 when there is none), so that the palette is made for the others
    // and a still background keeps its colours across the palettes.
    bool reduce(const Shape& s, Table& table, std::vector<uint8_t>& pixels, int& kept, std::string& error) {
#ifdef ZANTOR_HAVE_IMAGEQUANT
        if (!libs::quant())
            return fail(error, "a frame of more than 256 colours needs libimagequant: " +
                                   libs::missing(libs::Which::Quant));
        std::vector<liq_color> rgba(s.colours.size());
        for (size_t i = 0; i < rgba.size(); ++i) {
            uint32_t c = s.colours[i];
            bool still = i < s.still.size() && s.still[i];
            rgba[i] = {uint8_t(still ? 0 : c >> 16), uint8_t(still ? 0 : c >> 8), uint8_t(still ? 0 : c),
                       uint8_t(still ? 0 : 255)};
        }
        liq_attr* attr = Q().liq_attr_create();
        liq_image* img = attr ? Q().liq_image_create_rgba(attr, rgba.data(), s.r.w, s.r.h, 0) : nullptr;
        liq_result* res = nullptr;
        bool ok = img && Q().liq_image_quantize(img, attr, &res) == LIQ_OK;
        if (ok) {
            Q().liq_set_dithering_level(res, dither_ ? 1.0f : 0.0f);
            ok = Q().liq_write_remapped_image(res, img, pixels.data(), pixels.size()) == LIQ_OK;
        }
        if (ok) {
            const liq_palette* pal = Q().liq_get_palette(res);
            table = Table();
            kept = -1;
            for (unsigned i = 0; i < pal->count; ++i) {
                if (pal->entries[i].a == 0 && kept < 0) kept = int(i);
                table.colours.push_back(uint32_t(pal->entries[i].r) << 16 | uint32_t(pal->entries[i].g) << 8 |
                                        pal->entries[i].b);
            }
            // A pixel of the palette's transparent entry is a still one.
            if (kept >= 0)
                for (size_t i = 0; i < pixels.size(); ++i)
                    if (pixels[i] == kept && !(i < s.still.size() && s.still[i])) ok = false;
            if (table.colours.empty()) table.colours.push_back(0);
        }
        if (res) Q().liq_result_destroy(res);
        if (img) Q().liq_image_destroy(img);
        if (attr) Q().liq_attr_destroy(attr);
        if (!ok) return fail(error, "cannot reduce a frame to 256 colours");
        return true;
#else
        (void)s, (void)table, (void)pixels, (void)kept;
        return fail(error, "a frame of more than 256 colours needs libimagequant: " +
                               libs::missing(libs::Which::Quant));
#endif
    }

    std::FILE* file_;
    std::string name_;  // the file as messages name it
    int loops_;
    bool dither_;
    bool first_ = true;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> shown_;     // what the viewer shows after the last frame
    std::vector<uint32_t> previous_;  // the last picture given
    Shape shape_;                     // the last frame given
    bool reduced_ = false;
    bool keeping_ = true;
    std::vector<Kept> kept_;
    Table global_;
    int globalBits_ = 0;
    long lastDelayAt_ = 0;  // where the delay of the last frame written stands
    uint32_t lastDelay_ = 0;
};

}  // namespace

std::string gifMissing() {
    return libs::missing(libs::Which::Gif);
}

std::unique_ptr<GifWriter> openGif(const std::string& path, const std::string& name, int loops, bool dither,
                                   std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + files::failure(name, errno);
        return nullptr;
    }
    return std::make_unique<GiflibWriter>(f, name, loops, dither);
}

#else

std::string gifMissing() {
    return libs::missing(libs::Which::Gif);
}

std::unique_ptr<GifWriter> openGif(const std::string&, const std::string&, int, bool, std::string& error) {
    error = "this program was built without GIF support (giflib)";
    return nullptr;
}

#endif

}  // namespace recording
