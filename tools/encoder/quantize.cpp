/*
 * Turns 24-bit pictures into frames of palette indexes with at most 256 colours. For a global
 * palette the caller runs look() over the frames, then make() once, then convert() over the same
 * frames again; otherwise convert() works frame by frame and carries palette_ and index_ from one
 * to the next. Colours are kept exactly while they fit, and libimagequant reduces them when they
 * do not. overflow_ records that the frames seen by look() exceeded 256 colours together and
 * decides which way make() and the global convert() go.
 */
#include "encoder/quantize.h"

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

}  // namespace

#ifdef ZANENC_HAVE_LIQ
// Owns the libimagequant objects and frees them in its destructor. One rgba buffer serves every
// image, so one image at a time may be alive.
struct PaletteMaker::Liq {
    liq_attr* attr = liq_attr_create();
    liq_histogram* histogram = nullptr;
    liq_result* result = nullptr;  // the global palette
    std::vector<uint8_t> rgba;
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
        // The library keeps a pointer to rgba and does not copy it, so the buffer must stay
        // unchanged until the image is destroyed.
        return liq_image_create_rgba(attr, rgba.data(), p.width, p.height, 0);
    }
    // The frame remapped to result r.
    bool remap(liq_result* r, const RgbPicture& p, bool dither, Frame& f) {
        liq_image* img = image(p);
        if (!img) return false;
        liq_set_dithering_level(r, dither ? 1.0f : 0.0f);
        f.pixels.resize(size_t(p.width) * p.height);
        bool ok = liq_write_remapped_image(r, img, f.pixels.data(), f.pixels.size()) == LIQ_OK;
        liq_image_destroy(img);
        if (!ok) return false;
        // Read after the remapping, because libimagequant may refine the palette while it remaps;
        // the earlier one could differ from the indexes written.
        const liq_palette* pal = liq_get_palette(r);
        f.palette.fill(0);
        for (unsigned i = 0; i < pal->count && i < 256; ++i) {
            f.palette[3 * i] = pal->entries[i].r;
            f.palette[3 * i + 1] = pal->entries[i].g;
            f.palette[3 * i + 2] = pal->entries[i].b;
        }
        return true;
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
        // Counts into a copy, so seen_ still holds just the earlier frames when this one
        // overflows. With 250 colours before and 10 new ones here, the loop stops at the 257th;
        // the 250 go to the histogram below and this frame is then added whole, with no pixel
        // counted twice.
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
        // Empty when the very first frame has more than 256 colours. Otherwise each colour goes in
        // with its pixel count, so the earlier frames keep their weight.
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
    liq_image* img = liq_->image(p);
    bool ok = img && liq_histogram_add_image(liq_->histogram, liq_->attr, img) == LIQ_OK;
    if (img) liq_image_destroy(img);
    if (!ok) {
        error = "libimagequant refused a frame";
        return false;
    }
#endif
    return true;
}

// Call after the last look() and before the first global convert(). It uses up what was counted:
// seen_ is emptied, or the histogram is freed once the result exists.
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
    // Cleared so that the destructor of Liq does not free it again.
    liq_->histogram = nullptr;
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
                // index_ holds the colours that look() met, so a miss means the second pass
                // delivered other pixels than the first.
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
        // Gives up at the 257th distinct colour, which is enough to know that the frame does not
        // fit.
        for (size_t i = 0; i < n && mine.size() <= 256; ++i)
            if (seen.emplace(colourAt(p, i), 0).second) mine.push_back(colourAt(p, i));
    }
    if (mine.size() <= 256) {
        // The palette of the frame before, its new colours in entries
        // this frame does not use (there are always enough).
        std::vector<bool> used(256, false);
        // Colours already in the palette keep their entry from frame to frame. After A, B, C in
        // entries 0 to 2, a frame of B and D marks 1 as used and puts D in 0; C stays in 2. Used
        // and fresh add up to at most 256, so the free entries suffice.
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
            // A colour can stand in two entries, for instance in leftovers after index_ was
            // cleared. The mapping goes only if it points at this entry; otherwise a colour just
            // placed elsewhere would be lost and index_.at() below would throw.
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
    // Made once and reused by later frames, while the result r belongs to a single frame.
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
    // Must go before remap(), which builds its own image in the same rgba buffer.
    if (img) liq_image_destroy(img);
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
