#include "encoder/quantize.h"

#include <map>
#include <memory>

#ifdef ZANENC_HAVE_LIQ
#include <libimagequant.h>
#endif

namespace enc {

namespace {

uint32_t colourAt(const RgbPicture& p, size_t i) {
    return uint32_t(p.rgb[3 * i]) << 16 | uint32_t(p.rgb[3 * i + 1]) << 8 | p.rgb[3 * i + 2];
}

// One palette of every colour, when there are at most 256.
bool exactFrames(const std::vector<RgbPicture>& in, std::vector<Frame>& out) {
    std::map<uint32_t, int> index;
    for (const RgbPicture& p : in)
        for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
            uint32_t c = colourAt(p, i);
            if (index.count(c)) continue;
            if (index.size() == 256) return false;
            index[c] = int(index.size());
        }
    Palette pal{};
    for (const auto& kv : index) {
        pal[3 * kv.second] = uint8_t(kv.first >> 16);
        pal[3 * kv.second + 1] = uint8_t(kv.first >> 8);
        pal[3 * kv.second + 2] = uint8_t(kv.first);
    }
    for (const RgbPicture& p : in) {
        Frame f;
        f.palette = pal;
        f.pixels.resize(size_t(p.width) * p.height);
        for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = uint8_t(index[colourAt(p, i)]);
        out.push_back(std::move(f));
    }
    return true;
}

#ifdef ZANENC_HAVE_LIQ
struct Liq {
    liq_attr* attr = liq_attr_create();
    std::vector<liq_image*> images;
    std::vector<std::vector<uint8_t>> rgba;
    ~Liq() {
        for (liq_image* i : images) liq_image_destroy(i);
        if (attr) liq_attr_destroy(attr);
    }
};

struct ResultGone {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
using Result = std::unique_ptr<liq_result, ResultGone>;

// The frame of image i remapped to the palette of result r.
bool remap(liq_result* r, liq_image* image, size_t pixels, bool dither, Frame& f) {
    liq_set_dithering_level(r, dither ? 1.0f : 0.0f);
    f.pixels.resize(pixels);
    if (liq_write_remapped_image(r, image, f.pixels.data(), f.pixels.size()) != LIQ_OK) return false;
    const liq_palette* pal = liq_get_palette(r);
    f.palette.fill(0);
    for (unsigned i = 0; i < pal->count && i < 256; ++i) {
        f.palette[3 * i] = pal->entries[i].r;
        f.palette[3 * i + 1] = pal->entries[i].g;
        f.palette[3 * i + 2] = pal->entries[i].b;
    }
    return true;
}
#endif

}  // namespace

bool canReduceColours() {
#ifdef ZANENC_HAVE_LIQ
    return true;
#else
    return false;
#endif
}

Quantized toPaletteFrames(const std::vector<RgbPicture>& in, PaletteScope scope, bool dither) {
    Quantized q;
    if (exactFrames(in, q.frames)) {
        q.ok = q.exact = true;
        return q;
    }
#ifndef ZANENC_HAVE_LIQ
    (void)scope;
    (void)dither;
    q.error = "more than 256 colours, and this build has no libimagequant to reduce them";
    return q;
#else
    Liq liq;
    if (!liq.attr) {
        q.error = "libimagequant cannot start";
        return q;
    }
    liq_set_max_colors(liq.attr, 256);
    for (const RgbPicture& p : in) {
        std::vector<uint8_t> rgba(size_t(p.width) * p.height * 4);
        for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
            rgba[4 * i] = p.rgb[3 * i];
            rgba[4 * i + 1] = p.rgb[3 * i + 1];
            rgba[4 * i + 2] = p.rgb[3 * i + 2];
            rgba[4 * i + 3] = 255;
        }
        liq.rgba.push_back(std::move(rgba));
        liq_image* image = liq_image_create_rgba(liq.attr, liq.rgba.back().data(), p.width, p.height, 0);
        if (!image) {
            q.error = "libimagequant refused a frame";
            return q;
        }
        liq.images.push_back(image);
    }
    q.frames.resize(in.size());
    if (scope == PaletteScope::Global) {
        liq_histogram* hist = liq_histogram_create(liq.attr);
        liq_result* raw = nullptr;
        bool ok = hist != nullptr;
        for (liq_image* image : liq.images) ok = ok && liq_histogram_add_image(hist, liq.attr, image) == LIQ_OK;
        ok = ok && liq_histogram_quantize(hist, liq.attr, &raw) == LIQ_OK;
        if (hist) liq_histogram_destroy(hist);
        Result r(raw);
        for (size_t i = 0; ok && i < in.size(); ++i)
            ok = remap(r.get(), liq.images[i], size_t(in[i].width) * in[i].height, dither, q.frames[i]);
        if (!ok) {
            q.error = "libimagequant could not make one palette for the frames";
            return q;
        }
    } else {
        for (size_t i = 0; i < in.size(); ++i) {
            liq_result* raw = nullptr;
            bool ok = liq_image_quantize(liq.images[i], liq.attr, &raw) == LIQ_OK;
            Result r(raw);
            if (!ok || !remap(r.get(), liq.images[i], size_t(in[i].width) * in[i].height, dither, q.frames[i])) {
                q.error = "libimagequant could not make a palette for frame " + std::to_string(i + 1);
                return q;
            }
        }
    }
    q.ok = true;
    return q;
#endif
}

}  // namespace enc
