// Animated GIF files through giflib.  Every frame keeps its exact colours:
// the colours of the first frame are the file's global colour table, and a
// frame whose changed part has a colour outside it brings a local table of
// its own.  Only the rectangle that changed since the frame before is
// stored (drawn over it, nothing disposed).  A frame of more than 256
// colours (the HiColor modes) gets a palette of its own from libimagequant.
#include <algorithm>
#include <unordered_map>

#include "host/libs/picture_libraries.h"
#include "host/record/recording.h"

namespace recording {

#ifdef ZANTOR_HAVE_GIF

namespace {

const libs::Gif& G() {
    return *libs::gif();
}
#ifdef ZANTOR_HAVE_IMAGEQUANT
const libs::Quant& Q() {
    return *libs::quant();
}
#endif

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};

// The rectangle where a and b differ; a 1x1 corner when they are equal
// (a GIF frame holds at least one pixel).
Region changed(const emu::Picture& a, const emu::Picture* before) {
    int w = a.width, h = a.height;
    if (!before || before->width != a.width || before->height != a.height) return {0, 0, w, h};
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* p = &a.rgb[size_t(y) * w];
        const uint32_t* q = &before->rgb[size_t(y) * w];
        if (std::equal(p, p + w, q)) continue;
        int l = 0, r = w - 1;
        while (p[l] == q[l]) ++l;
        while (p[r] == q[r]) --r;
        x0 = std::min(x0, l), x1 = std::max(x1, r);
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < 0) return {0, 0, 1, 1};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A colour table and the index of every colour in it.
struct Table {
    std::vector<GifColorType> colours;
    std::unordered_map<uint32_t, uint8_t> index;

    // Adds the colours of region r; false when there are more than 256.
    bool collect(const emu::Picture& p, Region r) {
        uint32_t last = 0xFFFFFFFF;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint32_t* row = &p.rgb[size_t(y) * p.width];
            for (int x = r.x; x < r.x + r.w; ++x) {
                uint32_t c = row[x] & 0xFFFFFF;
                if (c == last || index.count(c)) {
                    last = c;
                    continue;
                }
                if (colours.size() == 256) return false;
                index.emplace(c, uint8_t(colours.size()));
                colours.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
                last = c;
            }
        }
        return true;
    }
    bool holds(const emu::Picture& p, Region r) const {
        for (int y = r.y; y < r.y + r.h; ++y) {
            const uint32_t* row = &p.rgb[size_t(y) * p.width];
            for (int x = r.x; x < r.x + r.w; ++x)
                if (!index.count(row[x] & 0xFFFFFF)) return false;
        }
        return true;
    }
    // giflib's map: a power of two entries, the rest black.
    ColorMapObject* map() const {
        int n = 2;
        while (n < int(colours.size())) n *= 2;
        ColorMapObject* m = G().GifMakeMapObject(n, nullptr);
        if (!m) return nullptr;
        std::fill(m->Colors, m->Colors + n, GifColorType{0, 0, 0});
        std::copy(colours.begin(), colours.end(), m->Colors);
        return m;
    }
};

struct MapHolder {
    ColorMapObject* m;
    ~MapHolder() { G().GifFreeMapObject(m); }
};

class GiflibWriter : public GifWriter {
public:
    GiflibWriter(GifFileType* gif, int loops, bool dither) : gif_(gif), loops_(loops), dither_(dither) {}
    ~GiflibWriter() override {
        std::string ignored;
        close(ignored);
    }

    bool add(const emu::Picture& p, uint32_t delayCs, std::string& error) override {
        if (!gif_) return fail(error, "the file is closed");
        if (p.width == 0 || p.height == 0 || p.rgb.size() != size_t(p.width) * p.height)
            return fail(error, "an empty picture");
        if (first_) {
            width_ = p.width, height_ = p.height;
            if (!global_.collect(p, {0, 0, p.width, p.height})) {
                global_ = Table();  // many colours: every frame brings its own
            }
            MapHolder m{global_.colours.empty() ? nullptr : global_.map()};
            if (G().EGifPutScreenDesc(gif_, width_, height_, 8, 0, m.m) == GIF_ERROR)
                return giflibError(error);
            if (loops_ != 1 && !putLoops()) return giflibError(error);
            first_ = false;
        } else if (p.width != width_ || p.height != height_) {
            return fail(error, "the picture size changed during the play");
        }
        Region r = changed(p, havePrevious_ ? &previous_ : nullptr);

        std::vector<GifByteType> pixels(size_t(r.w) * r.h);
        const Table* table = &global_;
        Table local;
        bool useGlobal = !global_.colours.empty() && global_.holds(p, r);
        if (!useGlobal) {
            if (local.collect(p, r)) {
                table = &local;
            } else if (!quantize(p, r, local, pixels, error)) {
                return false;
            } else {
                table = nullptr;  // pixels already hold the indices
            }
        }
        if (table) {
            for (int y = 0; y < r.h; ++y) {
                const uint32_t* row = &p.rgb[size_t(r.y + y) * p.width + r.x];
                for (int x = 0; x < r.w; ++x)
                    pixels[size_t(y) * r.w + x] = table->index.at(row[x] & 0xFFFFFF);
            }
        }

        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = int(std::min<uint32_t>(delayCs, 0xFFFF));
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        size_t n = G().EGifGCBToExtension(&gcb, ext);
        if (G().EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_ERROR)
            return giflibError(error);
        MapHolder m{useGlobal ? nullptr : local.map()};
        if (!useGlobal && !m.m) return fail(error, "out of memory");
        if (G().EGifPutImageDesc(gif_, r.x, r.y, r.w, r.h, false, m.m) == GIF_ERROR)
            return giflibError(error);
        for (int y = 0; y < r.h; ++y)
            if (G().EGifPutLine(gif_, &pixels[size_t(y) * r.w], r.w) == GIF_ERROR) return giflibError(error);
        previous_ = p;
        havePrevious_ = true;
        return true;
    }

    bool close(std::string& error) override {
        if (!gif_) return true;
        int code = 0;
        int rc = G().EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (rc == GIF_ERROR)
            return fail(error, G().GifErrorString(code) ? G().GifErrorString(code) : "cannot write the file");
        return true;
    }

private:
    static bool fail(std::string& error, const std::string& message) {
        error = message;
        return false;
    }
    bool giflibError(std::string& error) {
        const char* s = G().GifErrorString(gif_->Error);
        return fail(error, s ? s : "cannot write the file");
    }

    // The application block that makes viewers repeat the animation: 0 for
    // ever, else the number of repeats after the first showing.
    bool putLoops() {
        int repeats = loops_ == 0 ? 0 : std::min(loops_ - 1, 0xFFFF);
        GifByteType count[3] = {1, GifByteType(repeats & 0xFF), GifByteType(repeats >> 8)};
        return G().EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
               G().EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_ERROR &&
               G().EGifPutExtensionBlock(gif_, 3, count) != GIF_ERROR &&
               G().EGifPutExtensionTrailer(gif_) != GIF_ERROR;
    }

    // Region r of more than 256 colours reduced to a palette of its own.
    bool quantize(const emu::Picture& p, Region r, Table& table, std::vector<GifByteType>& pixels,
                  std::string& error) {
#ifdef ZANTOR_HAVE_IMAGEQUANT
        if (!libs::quant())
            return fail(error, "a frame of more than 256 colours needs libimagequant: " +
                                   libs::missing(libs::Which::Quant));
        std::vector<liq_color> rgba(size_t(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                uint32_t c = p.rgb[size_t(r.y + y) * p.width + r.x + x];
                rgba[size_t(y) * r.w + x] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
            }
        liq_attr* attr = Q().liq_attr_create();
        liq_image* img = attr ? Q().liq_image_create_rgba(attr, rgba.data(), r.w, r.h, 0) : nullptr;
        liq_result* res = nullptr;
        bool ok = img && Q().liq_image_quantize(img, attr, &res) == LIQ_OK;
        if (ok) {
            Q().liq_set_dithering_level(res, dither_ ? 1.0f : 0.0f);
            ok = Q().liq_write_remapped_image(res, img, pixels.data(), pixels.size()) == LIQ_OK;
        }
        if (ok) {
            const liq_palette* pal = Q().liq_get_palette(res);
            table = Table();
            for (unsigned i = 0; i < pal->count; ++i)
                table.colours.push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
        }
        if (res) Q().liq_result_destroy(res);
        if (img) Q().liq_image_destroy(img);
        if (attr) Q().liq_attr_destroy(attr);
        if (!ok) return fail(error, "cannot reduce a frame to 256 colours");
        return true;
#else
        return fail(error, "a frame of more than 256 colours needs libimagequant: " +
                               libs::missing(libs::Which::Quant));
#endif
    }

    GifFileType* gif_;
    int loops_;
    bool dither_;
    bool first_ = true;
    int width_ = 0, height_ = 0;
    Table global_;
    emu::Picture previous_;
    bool havePrevious_ = false;
};

}  // namespace

std::string gifMissing() {
    return libs::missing(libs::Which::Gif);
}

std::unique_ptr<GifWriter> openGif(const std::string& path, int loops, bool dither, std::string& error) {
    int code = 0;
    GifFileType* gif = G().EGifOpenFileName(path.c_str(), false, &code);
    if (!gif) {
        error = "cannot write " + path;
        return nullptr;
    }
    G().EGifSetGifVersion(gif, true);
    return std::make_unique<GiflibWriter>(gif, loops, dither);
}

#else

std::string gifMissing() {
    return libs::missing(libs::Which::Gif);
}

std::unique_ptr<GifWriter> openGif(const std::string&, int, bool, std::string& error) {
    error = "this program was built without GIF support (giflib)";
    return nullptr;
}

#endif

}  // namespace recording
