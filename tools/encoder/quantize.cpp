#include "encoder/quantize.h"

#include <dlfcn.h>

#include <algorithm>

#ifdef ZANENC_HAVE_LIQ
#include <libimagequant.h>
#endif

namespace enc {

namespace {

// Packs a pixel as 0xRRGGBB, so sorting the values orders by red, then green, then blue. (255,
// 128, 0) becomes 0xFF8000.
uint32_t colourAt(const RgbPicture& p, size_t i) {
    return uint32_t(p.rgb[3 * i]) << 16 | uint32_t(p.rgb[3 * i + 1]) << 8 | p.rgb[3 * i + 2];
}

// The palette of the colours given, in colour order.
void exactPalette(std::vector<uint32_t> colours, Palette& pal, std::unordered_map<uint32_t, uint8_t>& index) {
    // The colours come out of a hash map in no fixed order; sorting makes the palette depend on
    // the colours alone. There must be at most 256, or the 8-bit index would wrap.
    std::sort(colours.begin(), colours.end());
    pal.fill(0);
    index.clear();
    for (size_t i = 0; i < colours.size(); ++i) {
        pal[3 * i] = uint8_t(colours[i] >> 16);
        pal[3 * i + 1] = uint8_t(colours[i] >> 8);
        pal[3 * i + 2] = uint8_t(colours[i]);
        index[colours[i]] = uint8_t(i);
    }
}

// The colours of one frame and the pixels of each, counted in an open
// hash that grows as the colours come (a frame of noise holds tens of
// thousands): a few times faster than handing libimagequant the frame.
class ColourCount {
public:
    // Colours counted with their low `coarse` bits of each channel alike
    // (each channel's top bits repeated there).
    void count(const RgbPicture& p, int coarse) {
        if (keys_.empty()) resize(1u << 16);
        const uint32_t low = (0x010101u << coarse) - 0x010101u;
        const int back = 8 - coarse;
        const size_t n = size_t(p.width) * p.height;
        for (size_t i = 0; i < n; ++i) {
            uint32_t c = colourAt(p, i);
            if (coarse) c = (c & ~low) | ((c >> back) & low);
            uint32_t at = slot(c);
            while (keys_[at] != kEmpty && keys_[at] != c) at = (at + 1) & mask_;
            if (keys_[at] == kEmpty) {
                keys_[at] = c;
                counts_[at] = 0;
                if (++used_ * 2 > keys_.size()) {
                    ++counts_[at];
                    resize(uint32_t(keys_.size() * 2));
                    continue;
                }
            }
            ++counts_[at];
        }
    }
    // Each colour counted with its pixels, and the counts emptied.
    template <typename Each>
    void drain(Each each) {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != kEmpty) {
                each(keys_[i], counts_[i]);
                keys_[i] = kEmpty;
            }
        used_ = 0;
    }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour
    uint32_t slot(uint32_t c) const { return (c * 0x9E3779B1u) >> shift_; }
    void resize(uint32_t size) {
        std::vector<uint32_t> keys(size, kEmpty), counts(size, 0);
        mask_ = size - 1;
        shift_ = 32;
        for (uint32_t s = size; s > 1; s >>= 1) --shift_;
        keys.swap(keys_);
        counts.swap(counts_);
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty) {
                uint32_t at = slot(keys[i]);
                while (keys_[at] != kEmpty) at = (at + 1) & mask_;
                keys_[at] = keys[i];
                counts_[at] = counts[i];
            }
    }
    std::vector<uint32_t> keys_, counts_;
    uint32_t mask_ = 0, used_ = 0;
    int shift_ = 32;
};

// Pixels to the nearest entry of a palette (the least sum of squared
// differences of red, green and blue), through a cache of the colours met:
// the frames of a video share most of their colours, so a search is rare.
class NearestColour {
public:
    void setPalette(const uint8_t* rgb, unsigned count) {
        for (unsigned i = 0; i < 256; ++i) {
            bool in = i < count;
            r_[i] = in ? rgb[3 * i] : 4096;  // entries past the palette are never nearest
            g_[i] = in ? rgb[3 * i + 1] : 4096;
            b_[i] = in ? rgb[3 * i + 2] : 4096;
        }
        // An entry holds colour << 8 | index.  Slot 0 starts with colour 1,
        // every other with colour 0: colours that do not hash there, so no
        // slot holds an answer before it is searched.
        cache_.assign(kSlots, 0);
        cache_[0] = 1u << 8;
    }
    void remap(const RgbPicture& p, std::vector<uint8_t>& out) {
        const size_t n = size_t(p.width) * p.height;
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            uint32_t c = colourAt(p, i);
            uint32_t& e = cache_[(c * 0x9E3779B1u) >> (32 - kBits)];
            if (e >> 8 != c) e = c << 8 | search(p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]);
            out[i] = uint8_t(e);
        }
    }

private:
    static constexpr int kBits = 20;
    static constexpr size_t kSlots = size_t(1) << kBits;
    uint32_t search(int r, int g, int b) const {
        uint32_t best = ~0u;
        for (uint32_t i = 0; i < 256; ++i) {
            int dr = r_[i] - r, dg = g_[i] - g, db = b_[i] - b;
            uint32_t d = uint32_t(dr * dr + dg * dg + db * db) << 8 | i;
            best = d < best ? d : best;
        }
        return best & 0xFF;
    }
    int32_t r_[256], g_[256], b_[256];
    std::vector<uint32_t> cache_;
};

#ifdef ZANENC_HAVE_LIQ
// libimagequant's work is left on one thread: the parallel builds of the
// library keep their OpenMP threads spinning between its calls, which costs
// far more CPU than they save on a shared machine, and with the counting and
// remapping done here its own part is small.  Asked before its first call.
void oneLibraryThread() {
    static bool done = false;
    if (done) return;
    done = true;
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}
#endif

}  // namespace

#ifdef ZANENC_HAVE_LIQ
struct PaletteMaker::Liq {
    liq_attr* attr = liq_attr_create();
    liq_histogram* histogram = nullptr;
    liq_result* result = nullptr;  // the global palette
    std::vector<uint8_t> rgba;
    ColourCount counts;
    std::vector<liq_histogram_entry> entries;
    NearestColour nearest;
    // The colours in the histogram so far (a bit for each 24-bit colour):
    // its size, which the palette's making takes memory and time for.
    std::vector<uint64_t> inHistogram;
    uint32_t histogramColours = 0;
    Liq() { oneLibraryThread(); }
    ~Liq() {
        if (result) liq_result_destroy(result);
        if (histogram) liq_histogram_destroy(histogram);
        if (attr) liq_attr_destroy(attr);
    }
    // A frame as libimagequant's image; its pixels in rgba.
    liq_image* image(const RgbPicture& p) {
        size_t n = size_t(p.width) * p.height;
        rgba.resize(4 * n);
        for (size_t i = 0; i < n; ++i) {
            rgba[4 * i] = p.rgb[3 * i];
            rgba[4 * i + 1] = p.rgb[3 * i + 1];
            rgba[4 * i + 2] = p.rgb[3 * i + 2];
            rgba[4 * i + 3] = 255;
        }
        return liq_image_create_rgba(attr, rgba.data(), p.width, p.height, 0);
    }
    // The palette of result r, and the search of its nearest colours.
    void useNearest(liq_result* r) {
        const liq_palette* pal = liq_get_palette(r);
        uint8_t rgb[3 * 256] = {};
        for (unsigned i = 0; i < pal->count && i < 256; ++i) {
            rgb[3 * i] = pal->entries[i].r;
            rgb[3 * i + 1] = pal->entries[i].g;
            rgb[3 * i + 2] = pal->entries[i].b;
        }
        nearest.setPalette(rgb, std::min(pal->count, 256u));
    }
    // The frame remapped to result r: each pixel to its nearest colour, or
    // dithered by libimagequant.
    bool remap(liq_result* r, const RgbPicture& p, bool dither, Frame& f) {
        if (!dither) {
            nearest.remap(p, f.pixels);
            fillPalette(r, f);
            return true;
        }
        liq_image* img = image(p);
        if (!img) return false;
        liq_set_dithering_level(r, dither ? 1.0f : 0.0f);
        f.pixels.resize(size_t(p.width) * p.height);
        bool ok = liq_write_remapped_image(r, img, f.pixels.data(), f.pixels.size()) == LIQ_OK;
        liq_image_destroy(img);
        if (!ok) return false;
        fillPalette(r, f);
        return true;
    }
    static void fillPalette(liq_result* r, Frame& f) {
        const liq_palette* pal = liq_get_palette(r);
        f.palette.fill(0);
        for (unsigned i = 0; i < pal->count && i < 256; ++i) {
            f.palette[3 * i] = pal->entries[i].r;
            f.palette[3 * i + 1] = pal->entries[i].g;
            f.palette[3 * i + 2] = pal->entries[i].b;
        }
    }
};
#else
// The empty type is still needed: the unique_ptr to it can be destroyed only where Liq is
// complete. The destructor is defined in this file for the same reason.
struct PaletteMaker::Liq {};
#endif

bool canReduceColours() {
#ifdef ZANENC_HAVE_LIQ
    return true;
#else
    return false;
#endif
}

PaletteMaker::PaletteMaker(PaletteScope scope, bool dither) : scope_(scope), dither_(dither) {}
PaletteMaker::~PaletteMaker() = default;

bool PaletteMaker::look(const RgbPicture& p, std::string& error) {
    const size_t n = size_t(p.width) * p.height;
    if (!overflow_) {
        // The frame's colours joined to those before, while at most 256.
        std::unordered_map<uint32_t, uint32_t> merged = seen_;
        for (size_t i = 0; i < n && !overflow_; ++i) {
            ++merged[colourAt(p, i)];
            overflow_ = merged.size() > 256;
        }
        if (!overflow_) {
            seen_.swap(merged);
            return true;
        }
        exact_ = false;
#ifdef ZANENC_HAVE_LIQ
        // From here on the colours are counted by libimagequant: those of
        // the frames before first.
        liq_ = std::make_unique<Liq>();
        if (!liq_->attr || !(liq_->histogram = liq_histogram_create(liq_->attr))) {
            error = "libimagequant cannot start";
            return false;
        }
        liq_set_max_colors(liq_->attr, 256);
        std::vector<liq_histogram_entry> before;
        for (const auto& kv : seen_)
            before.push_back({{uint8_t(kv.first >> 16), uint8_t(kv.first >> 8), uint8_t(kv.first), 255}, kv.second});
        if (!before.empty() &&
            liq_histogram_add_colors(liq_->histogram, liq_->attr, before.data(), int(before.size()), 0) != LIQ_OK) {
            error = "libimagequant could not count the colours";
            return false;
        }
#else
        error = "more than 256 colours, and this build has no libimagequant to reduce them";
        return false;
#endif
        seen_.clear();
    }
#ifdef ZANENC_HAVE_LIQ
    // The frame's colours with their pixels: the histogram libimagequant
    // makes its palette from.
    // Past kFineColours in all, frames are counted with their colours'
    // low bits alike, one bit more each kFineColours: a histogram of tens
    // of millions of bytes otherwise, for a palette no better.
    constexpr uint32_t kFineColours = 1u << 17;
    if (liq_->inHistogram.empty()) liq_->inHistogram.assign((1u << 24) / 64, 0);
    liq_->counts.count(p, int(std::min(liq_->histogramColours / kFineColours, 3u)));
    liq_->entries.clear();
    liq_->counts.drain([&](uint32_t c, uint32_t pixels) {
        liq_->entries.push_back({{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255}, pixels});
        uint64_t& bits = liq_->inHistogram[c / 64];
        if (!(bits >> (c % 64) & 1)) ++liq_->histogramColours;
        bits |= uint64_t(1) << (c % 64);
    });
    if (liq_histogram_add_colors(liq_->histogram, liq_->attr, liq_->entries.data(), int(liq_->entries.size()), 0) !=
        LIQ_OK) {
        error = "libimagequant could not count the colours";
        return false;
    }
#endif
    return true;
}

bool PaletteMaker::make(std::string& error) {
    if (!overflow_) {
        std::vector<uint32_t> colours;
        for (const auto& kv : seen_) colours.push_back(kv.first);
        exactPalette(colours, palette_, index_);
        seen_.clear();
        return true;
    }
#ifdef ZANENC_HAVE_LIQ
    if (liq_histogram_quantize(liq_->histogram, liq_->attr, &liq_->result) != LIQ_OK) {
        error = "libimagequant could not make one palette for the frames";
        return false;
    }
    liq_histogram_destroy(liq_->histogram);
    liq_->histogram = nullptr;
    liq_->entries = {};
    liq_->inHistogram = {};
    if (!dither_) liq_->useNearest(liq_->result);
    return true;
#else
    error = "more than 256 colours, and this build has no libimagequant to reduce them";
    return false;
#endif
}

bool PaletteMaker::convert(const RgbPicture& p, Frame& f, std::string& error) {
    const size_t n = size_t(p.width) * p.height;
    if (scope_ == PaletteScope::Global) {
        if (!overflow_) {
            f.palette = palette_;
            f.pixels.resize(n);
            for (size_t i = 0; i < n; ++i) {
                auto at = index_.find(colourAt(p, i));
                if (at == index_.end()) {
                    error = "a frame changed between the passes over the input";
                    return false;
                }
                f.pixels[i] = at->second;
            }
            return true;
        }
#ifdef ZANENC_HAVE_LIQ
        if (!liq_->remap(liq_->result, p, dither_, f)) {
            error = "libimagequant could not remap a frame";
            return false;
        }
        return true;
#else
        error = "more than 256 colours, and this build has no libimagequant to reduce them";
        return false;
#endif
    }
    // Per frame: the frame's own colours where they are at most 256.
    std::vector<uint32_t> mine;
    {
        std::unordered_map<uint32_t, uint8_t> seen;
        for (size_t i = 0; i < n && mine.size() <= 256; ++i)
            if (seen.emplace(colourAt(p, i), 0).second) mine.push_back(colourAt(p, i));
    }
    if (mine.size() <= 256) {
        // The palette of the frame before, its new colours in entries
        // this frame does not use (there are always enough).
        std::vector<bool> used(256, false);
        std::vector<uint32_t> fresh;
        for (uint32_t c : mine) {
            auto at = index_.find(c);
            if (at != index_.end())
                used[at->second] = true;
            else
                fresh.push_back(c);
        }
        std::sort(fresh.begin(), fresh.end());
        size_t k = 0;
        for (int e = 0; e < 256 && k < fresh.size(); ++e) {
            if (used[e]) continue;
            uint32_t old = uint32_t(palette_[3 * e]) << 16 | uint32_t(palette_[3 * e + 1]) << 8 | palette_[3 * e + 2];
            auto at = index_.find(old);
            if (at != index_.end() && at->second == e) index_.erase(at);
            palette_[3 * e] = uint8_t(fresh[k] >> 16);
            palette_[3 * e + 1] = uint8_t(fresh[k] >> 8);
            palette_[3 * e + 2] = uint8_t(fresh[k]);
            index_[fresh[k++]] = uint8_t(e);
        }
        f.palette = palette_;
        f.pixels.resize(n);
        for (size_t i = 0; i < n; ++i) f.pixels[i] = index_.at(colourAt(p, i));
        return true;
    }
    exact_ = false;
#ifdef ZANENC_HAVE_LIQ
    if (!liq_) {
        liq_ = std::make_unique<Liq>();
        if (!liq_->attr) {
            error = "libimagequant cannot start";
            return false;
        }
        liq_set_max_colors(liq_->attr, 256);
    }
    liq_image* img = liq_->image(p);
    liq_result* r = nullptr;
    bool ok = img && liq_image_quantize(img, liq_->attr, &r) == LIQ_OK;
    if (img) liq_image_destroy(img);
    if (ok && !dither_) liq_->useNearest(r);
    ok = ok && liq_->remap(r, p, dither_, f);
    if (r) liq_result_destroy(r);
    if (!ok) {
        error = "libimagequant could not make a palette for a frame";
        return false;
    }
    // The next frame of few colours starts a palette again.
    index_.clear();
    return true;
#else
    error = "more than 256 colours, and this build has no libimagequant to reduce them";
    return false;
#endif
}

}  // namespace enc
