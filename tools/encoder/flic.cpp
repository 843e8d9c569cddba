// FLI and FLC: payload encoders and the frame-by-frame chooser.
#include <algorithm>
#include <cstdio>

#include "encoder/encoder.h"

#include <memory>

namespace enc {

namespace {

// ------------------------------------------------------------ packet helpers

// One line of BYTE_RUN packets covering n pixels.  Runs of three or more
// equal pixels become runs; the rest is gathered into literals.  With
// runs off every packet is a literal of up to 128 pixels.
int byteRunLine(Bytes& out, const uint8_t* p, int n, bool runs, bool countZero = false) {
    Bytes packets;
    int count = 0;
    int litStart = 0, litLen = 0;
    auto flush = [&]() {
        if (litLen == 0) return;
        put8(packets, uint8_t(-litLen));
        packets.insert(packets.end(), p + litStart, p + litStart + litLen);
        ++count;
        litLen = 0;
    };
    int x = 0;
    while (x < n) {
        int r = 1;
        while (runs && x + r < n && r < 127 && p[x + r] == p[x]) ++r;
        if (runs && r >= 3) {
            flush();
            put8(packets, uint8_t(r));
            put8(packets, p[x]);
            ++count;
            x += r;
            continue;
        }
        if (litLen == 0) litStart = x;
        ++litLen;
        ++x;
        if (litLen == 128) flush();
    }
    flush();
    if (countZero) {
        put8(out, 0);
        append(out, packets);
        return count;
    }
    if (count > 255) return -1;
    put8(out, uint8_t(count));
    append(out, packets);
    return count;
}

// A changed stretch [s, e) of a line, in pixels.
struct Stretch {
    int s, e;
};

// The stretches that cover the changed pixels of one line below `limit`:
// changes separated by at most `gap` unchanged pixels share a stretch.
std::vector<Stretch> stretches(const uint8_t* before, const uint8_t* now, int limit, int gap) {
    std::vector<Stretch> out;
    int x = 0;
    while (x < limit) {
        if (before[x] == now[x]) {
            ++x;
            continue;
        }
        int s = x, e = x + 1;
        for (;;) {
            int y = e;
            while (y < limit && before[y] == now[y]) ++y;
            if (y < limit && y - e <= gap)
                e = y + 1;
            else
                break;
        }
        out.push_back({s, e});
        x = e;
    }
    return out;
}

// Column skip bytes of at most 255: longer skips get empty literals
// (skip 255, count 0) first, which both delta encodings read as "move on".
void putColumnSkip(Bytes& packets, int& count, int skip) {
    while (skip > 255) {
        put8(packets, 255);
        put8(packets, 0);
        ++count;
        skip -= 255;
    }
    put8(packets, uint8_t(skip));
}

// DELTA_FLI packets of one line (pixels).  Returns the packet count, -1 when
// more than 255 would be needed.
int deltaFliLine(Bytes& packets, const uint8_t* before, const uint8_t* now, int width, int gap, bool runs) {
    int count = 0, pos = 0;
    for (const Stretch& st : stretches(before, now, width, gap)) {
        int skip = st.s - pos;
        int x = st.s;
        while (x < st.e) {
            int r = 1;
            while (runs && x + r < st.e && r < 128 && now[x + r] == now[x]) ++r;
            if (runs && r >= 3) {
                putColumnSkip(packets, count, skip);
                skip = 0;
                put8(packets, uint8_t(-r));
                put8(packets, now[x]);
                ++count;
                x += r;
                continue;
            }
            // Literal up to the next run of three, at most 127 pixels.
            int l = 0;
            while (x + l < st.e && l < 127) {
                int q = x + l;
                if (runs && q + 2 < st.e && now[q] == now[q + 1] && now[q] == now[q + 2]) break;
                ++l;
            }
            putColumnSkip(packets, count, skip);
            skip = 0;
            put8(packets, uint8_t(l));
            packets.insert(packets.end(), now + x, now + x + l);
            ++count;
            x += l;
        }
        pos = st.e;
    }
    return count > 255 ? -1 : count;
}

// DELTA_FLC packets of one line: pixel pairs.  `limit` is the number of
// pixels the packets may cover (width - 1 when the last pixel of an odd
// line travels in its own word).  Pixels at x >= width are taken as 0 (only
// a spill past an odd line end reaches there).
int deltaFlcLine(Bytes& packets, const uint8_t* before, const uint8_t* now, int width, int limit, int gap,
                 bool runs) {
    auto px = [&](int x) -> uint8_t { return x < width ? now[x] : 0; };
    int count = 0, pos = 0;
    std::vector<Stretch> list = stretches(before, now, limit, gap);
    for (size_t i = 0; i < list.size(); ++i) {
        int s = list[i].s, e = list[i].e;
        if ((e - s) & 1) {
            if (e < limit)
                ++e;
            else if (s > pos)
                --s;
            else
                ++e;  // odd line covered to its end without a last-pixel word: spill one pixel
        }
        int skip = s - pos;
        int x = s;
        while (x < e) {
            auto samePair = [&](int a, int b) { return px(a) == px(b) && px(a + 1) == px(b + 1); };
            int r = 1;
            while (runs && x + 2 * r < e && r < 128 && samePair(x, x + 2 * r)) ++r;
            if (runs && r >= 3) {
                putColumnSkip(packets, count, skip);
                skip = 0;
                put8(packets, uint8_t(-r));
                put8(packets, px(x));
                put8(packets, px(x + 1));
                ++count;
                x += 2 * r;
                continue;
            }
            int l = 0;
            while (x + 2 * l < e && l < 127) {
                int q = x + 2 * l;
                if (runs && q + 4 < e && samePair(q, q + 2) && samePair(q, q + 4)) break;
                ++l;
            }
            putColumnSkip(packets, count, skip);
            skip = 0;
            put8(packets, uint8_t(l));
            for (int k = 0; k < 2 * l; ++k) put8(packets, px(x + k));
            ++count;
            x += 2 * l;
        }
        pos = e;
    }
    return count > 32767 ? -1 : count;
}

// Tries a line coder with gradually plainer settings until its packet count
// fits: stretches broken at gaps, then one stretch per line, then no runs.
template <class Coder>
bool codeLine(Bytes& packets, int& count, Coder coder) {
    static const struct {
        int gap;
        bool runs;
    } tiers[] = {{2, true}, {1 << 30, true}, {1 << 30, false}};
    for (const auto& t : tiers) {
        packets.clear();
        count = coder(packets, t.gap, t.runs);
        if (count >= 0) return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------ payloads

Bytes palettePayload(const Palette* before, const Palette& now) {
    Bytes packets;
    int count = 0, index = 0, e = 0;
    while (e < 256) {
        auto changed = [&](int i) {
            return !before || (*before)[3 * i] != now[3 * i] || (*before)[3 * i + 1] != now[3 * i + 1] ||
                   (*before)[3 * i + 2] != now[3 * i + 2];
        };
        if (!changed(e)) {
            ++e;
            continue;
        }
        int s = e;
        while (e < 256 && changed(e)) ++e;
        put8(packets, uint8_t(s - index));
        put8(packets, uint8_t(e - s));  // 256 entries are written as count 0
        packets.insert(packets.end(), now.begin() + 3 * s, now.begin() + 3 * e);
        ++count;
        index = e;
    }
    Bytes out;
    put16(out, uint16_t(count));
    append(out, packets);
    return out;
}

Bytes byteRunPayload(const uint8_t* pixels, int width, int height, bool countZero) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = pixels + size_t(y) * width;
        if (byteRunLine(out, line, width, true, countZero) < 0) byteRunLine(out, line, width, false);
    }
    return out;
}

Bytes deltaFliPayload(const uint8_t* before, const uint8_t* now, int width, int height) {
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y) {
        size_t o = size_t(y) * width;
        if (!std::equal(before + o, before + o + width, now + o)) {
            if (first < 0) first = y;
            last = y;
        }
    }
    if (first < 0) return Bytes();
    Bytes out;
    put16(out, uint16_t(first));
    put16(out, uint16_t(last - first + 1));
    for (int y = first; y <= last; ++y) {
        size_t o = size_t(y) * width;
        Bytes packets;
        int count = 0;
        codeLine(packets, count, [&](Bytes& p, int gap, bool runs) {
            int c = deltaFliLine(p, before + o, now + o, width, gap, runs);
            return c > 255 ? -1 : c;
        });
        put8(out, uint8_t(count));
        append(out, packets);
    }
    return out;
}

std::vector<Bytes> deltaFlcPayloads(const uint8_t* before, const uint8_t* now, int width, int height,
                                    bool lastPixelWord, uint32_t maxChunk) {
    const bool odd = (width & 1) != 0;
    const bool wordForLast = odd && lastPixelWord;
    const int limit = wordForLast ? width - 1 : width;

    std::vector<Bytes> out;
    Bytes band;
    int bandLines = 0, lastLine = -1;
    auto closeBand = [&]() {
        if (bandLines == 0) return;
        Bytes p;
        put16(p, uint16_t(bandLines));
        append(p, band);
        out.push_back(std::move(p));
        band.clear();
        bandLines = 0;
        lastLine = -1;
    };
    for (int y = 0; y < height; ++y) {
        size_t o = size_t(y) * width;
        const uint8_t* b = before + o;
        const uint8_t* n = now + o;
        bool lastChanged = wordForLast && b[width - 1] != n[width - 1];
        Bytes packets;
        int count = 0;
        codeLine(packets, count, [&](Bytes& p, int gap, bool runs) {
            return deltaFlcLine(p, b, n, width, limit, gap, runs);
        });
        if (count == 0 && !lastChanged) continue;
        for (int attempt = 0; attempt < 2; ++attempt) {
            Bytes rec;
            int skip = y - lastLine - 1;
            if (skip > 0) put16(rec, uint16_t(-skip));
            if (lastChanged) put16(rec, uint16_t(0x8000 | n[width - 1]));
            put16(rec, uint16_t(count));
            append(rec, packets);
            if (bandLines > 0 && 6 + 2 + band.size() + rec.size() > maxChunk) {
                closeBand();  // and build the record again with the skip from the band's start
                continue;
            }
            append(band, rec);
            ++bandLines;
            lastLine = y;
            break;
        }
    }
    closeBand();
    return out;
}

// ------------------------------------------------------------ the chooser

namespace {

struct Built {
    std::vector<Bytes> chunks;
    std::vector<uint16_t> types;
    size_t size() const {
        size_t n = 0;
        for (const Bytes& c : chunks) n += c.size();
        return n;
    }
    void add(uint16_t type, const Bytes& payload) {
        chunks.push_back(chunk(type, payload));
        types.push_back(type);
    }
    void addAll(const Built& other) {
        chunks.insert(chunks.end(), other.chunks.begin(), other.chunks.end());
        types.insert(types.end(), other.types.begin(), other.types.end());
    }
};

class FlicWriter {
public:
    FlicWriter(const FlicOptions& o) : o_(o) {
        w_ = o.width;
        h_ = o.height;
        fli_ = o.magic == kMagicFli;
        pitch_ = o.windowPitch ? o.windowPitch : (fli_ ? 320 : w_);
        screen_.assign(size_t(w_) * h_, 0);  // the mode set leaves a black screen
    }

    bool validate(std::string& err) const {
        if (o_.magic != kMagicFli && o_.magic != kMagicFlc) return fail(err, "magic must be FLI or FLC");
        if (w_ < 1 || h_ < 1) return fail(err, "width and height must be at least 1");
        if (fli_ && (w_ > 320 || h_ > 200)) return fail(err, "FLI frames are at most 320x200");
        if (w_ > 4096 || h_ > 4096) return fail(err, "frames are at most 4096x4096");
        if (o_.maxChunkBytes < 64) return fail(err, "chunk limit must be at least 64 bytes");
        if (o_.maxFrameBodyBytes < 64) return fail(err, "frame body limit must be at least 64 bytes");
        return true;
    }

    // Builds one frame record from the current screen/palette to `f`.
    // `name` says which frame it is in error messages.
    bool frame(const Frame& f, const FramePlan& plan, const std::string& name, Bytes& out, FrameInfo& info,
               std::string& err) {
        if (f.pixels.size() != size_t(w_) * h_) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "%s has %zu pixels, expected %d", name.c_str(), f.pixels.size(),
                          w_ * h_);
            err = msg;
            return false;
        }
        Built b;
        for (const RawChunk& r : plan.before) b.add(r.type, r.payload);
        palette(f.palette, plan.palette, b);
        if (!pixels(f.pixels, plan.pixels, b, err)) return false;
        for (const RawChunk& r : plan.after) b.add(r.type, r.payload);
        if (b.size() > o_.maxFrameBodyBytes) {
            char msg[160];
            std::snprintf(msg, sizeof msg,
                          "%s needs %zu bytes of chunks, more than the %lu a frame body may hold",
                          name.c_str(), b.size(), static_cast<unsigned long>(o_.maxFrameBodyBytes));
            err = msg;
            return false;
        }
        out = frameRecord(b.chunks);
        info.chunkTypes = b.types;
        info.size = uint32_t(out.size());
        return true;
    }

private:
    static bool fail(std::string& err, const char* msg) {
        err = msg;
        return false;
    }

    Palette converted(const Palette& p, bool toSixBit) const {
        Palette q = p;
        if (toSixBit == o_.sixBitPalette) return q;
        for (uint8_t& c : q) c = toSixBit ? uint8_t(c >> 2) : uint8_t((c << 2) | ((c >> 4) & 3));
        return q;
    }

    void palette(const Palette& now, PalettePlan plan, Built& b) {
        if (plan == PalettePlan::None) return;
        bool full = plan == PalettePlan::Color256Full || plan == PalettePlan::Color64Full || !palKnown_;
        bool six;
        switch (plan) {
        case PalettePlan::Color256:
        case PalettePlan::Color256Full: six = false; break;
        case PalettePlan::Color64:
        case PalettePlan::Color64Full: six = true; break;
        default: six = o_.sixBitPalette; break;
        }
        if (plan == PalettePlan::Auto && palKnown_ && now == pal_) return;
        Palette nowC = converted(now, six);
        Palette prevC = converted(pal_, six);
        b.add(six ? kColor64 : kColor256, palettePayload(full ? nullptr : &prevC, nowC));
        pal_ = now;
        palKnown_ = true;
    }

    // The picture after a chunk that acts on the 64000-byte window.
    bool inWindow(int x, int y) const { return size_t(y) * pitch_ + x < 64000; }

    void applyBlack() {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (inWindow(x, y)) screen_[size_t(y) * w_ + x] = 0;
    }

    Bytes copyPayload(const std::vector<uint8_t>& now) {
        using Layout = FlicOptions::CopyLayout;
        if (o_.copyLayout != Layout::Window) {
            const size_t stride = o_.copyLayout == Layout::Rows ? size_t(w_) : (size_t(w_) + 3) & ~size_t(3);
            Bytes p(stride * h_, 0);
            for (int y = 0; y < h_; ++y)
                std::copy_n(now.begin() + ptrdiff_t(y) * w_, w_, p.begin() + ptrdiff_t(y * stride));
            screen_ = now;
            return p;
        }
        const size_t bytes = o_.copyBytes && o_.copyBytes < 64000 ? o_.copyBytes : 64000;
        Bytes p(bytes, 0);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const size_t at = size_t(y) * pitch_ + x;
                if (at < bytes) {
                    size_t i = size_t(y) * w_ + x;
                    p[at] = now[i];
                    screen_[i] = now[i];
                }
            }
        return p;
    }

    bool windowCovers() const { return size_t(h_ - 1) * pitch_ + w_ <= 64000; }
    // FLI_COPY carries the whole picture.
    bool copyCovers() const {
        if (o_.copyLayout != FlicOptions::CopyLayout::Window) return true;
        return windowCovers() && (!o_.copyBytes || size_t(h_ - 1) * pitch_ + w_ <= o_.copyBytes);
    }
    bool deltaFliFits() const { return size_t(h_ - 1) * pitch_ + w_ <= 65536; }

    // The kind's own delta from the screen to `now`, appended to b.
    void delta(const std::vector<uint8_t>& now, Built& b, bool forceEmpty = false, bool useFlc = false) {
        if (fli_ && !useFlc) {
            Bytes p = deltaFliPayload(screen_.data(), now.data(), w_, h_);
            if (p.empty() && forceEmpty) {
                put16(p, 0);
                put16(p, 0);
            }
            if (!p.empty()) b.add(kDeltaFli, p);
        } else {
            std::vector<Bytes> ps =
                deltaFlcPayloads(screen_.data(), now.data(), w_, h_, o_.lastPixelWord, o_.maxChunkBytes);
            if (ps.empty() && forceEmpty) ps.push_back(Bytes{0, 0});
            for (const Bytes& p : ps) b.add(kDeltaFlc, p);
        }
        screen_ = now;
    }

    bool allZero(const std::vector<uint8_t>& p) const {
        return std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 0; });
    }

    bool pixels(const std::vector<uint8_t>& now, PixelPlan plan, Built& b, std::string& err) {
        switch (plan) {
        case PixelPlan::None: return true;
        case PixelPlan::ByteRun:
            b.add(kByteRun, byteRunPayload(now.data(), w_, h_, o_.byteRunCountZero));
            screen_ = now;
            first_ = false;
            return true;
        case PixelPlan::DeltaFli:
            if (!deltaFliFits()) return fail(err, "DELTA_FLI cannot reach every line of this picture");
            {
                Bytes p = deltaFliPayload(screen_.data(), now.data(), w_, h_);
                if (p.empty()) {
                    put16(p, 0);
                    put16(p, 0);
                }
                b.add(kDeltaFli, p);
            }
            screen_ = now;
            first_ = false;
            return true;
        case PixelPlan::DeltaFlc:
            delta(now, b, true, true);
            first_ = false;
            return true;
        case PixelPlan::Black:
            b.add(kBlack, Bytes());
            applyBlack();
            delta(now, b);
            first_ = false;
            return true;
        case PixelPlan::FliCopy:
        case PixelPlan::FlhCopy:
            b.add(plan == PixelPlan::FliCopy ? kFliCopy : kFlhCopy, copyPayload(now));
            delta(now, b);
            first_ = false;
            return true;
        case PixelPlan::Auto: break;
        }
        return autoPixels(now, b);
    }

    bool autoPixels(const std::vector<uint8_t>& now, Built& b) {
        const size_t room = o_.maxFrameBodyBytes - std::min<size_t>(o_.maxFrameBodyBytes, b.size());
        std::vector<Built> options;
        auto candidate = [&](auto fn) {
            std::vector<uint8_t> saved = screen_;
            Built c;
            fn(c);
            screen_ = saved;
            options.push_back(std::move(c));
        };
        if (!first_ && screen_ == now) return true;
        if (fli_ && windowCovers() && allZero(now)) candidate([&](Built& c) { c.add(kBlack, Bytes()); });
        if (!first_) candidate([&](Built& c) { delta(now, c); });
        candidate([&](Built& c) { c.add(kByteRun, byteRunPayload(now.data(), w_, h_, o_.byteRunCountZero)); });
        if (fli_ && copyCovers()) candidate([&](Built& c) { c.add(kFliCopy, copyPayload(now)); });
        const Built* best = nullptr;
        for (const Built& c : options)
            if (!best || c.size() < best->size()) best = &c;
        if (first_ && best->size() > room) {
            // Too big for one frame body: paint the picture over the black
            // screen the mode set leaves, in DELTA_FLC bands.
            Built c;
            std::fill(screen_.begin(), screen_.end(), 0);
            delta(now, c, false, true);
            b.addAll(c);
        } else {
            b.addAll(*best);
        }
        screen_ = now;
        first_ = false;
        return true;
    }

    const FlicOptions& o_;
    int w_ = 0, h_ = 0;
    bool fli_ = true;
    int pitch_ = 320;
    std::vector<uint8_t> screen_;
    Palette pal_{};
    bool palKnown_ = false;
    bool first_ = true;
};

}  // namespace

Bytes prefixRecord() {
    // One settings sub-chunk; the player passes the whole record over.
    Bytes settings;
    for (uint8_t b : {1, 0, 2, 0, 0x40, 0x01, 0xC8, 0x00}) put8(settings, b);
    Bytes sub = chunk(1, settings);
    Bytes r;
    put32(r, uint32_t(16 + sub.size()));
    put16(r, kMagicPrefix);
    put16(r, 1);
    for (int i = 0; i < 8; ++i) put8(r, 0);
    append(r, sub);
    return r;
}

struct FlicStream::Impl {
    explicit Impl(const FlicOptions& o) : options(o), writer(options) {}
    FlicOptions options;
    FlicWriter writer;
    Frame first;  // for the ring frame
    size_t count = 0;
    uint32_t firstSize = 0;
    bool checked = false;
};

FlicStream::FlicStream(const FlicOptions& o) : impl_(std::make_unique<Impl>(o)) {}
FlicStream::~FlicStream() = default;

Bytes FlicStream::prefix() const {
    return impl_->options.prefixChunk ? prefixRecord() : Bytes();
}

bool FlicStream::check(std::string& error) {
    Impl& s = *impl_;
    if (!s.checked && !s.writer.validate(error)) return false;
    s.checked = true;
    return true;
}

bool FlicStream::add(const Frame& f, Bytes& out, FrameInfo& info, std::string& error) {
    Impl& s = *impl_;
    if (!check(error)) return false;
    if (s.count == 0xFFFF) {
        error = "more than 65535 frames";
        return false;
    }
    if (!s.writer.frame(f, f.plan, "frame " + std::to_string(s.count + 1), out, info, error)) return false;
    if (s.count == 0) {
        s.first.pixels = f.pixels;
        s.first.palette = f.palette;
        s.firstSize = uint32_t(out.size());
    }
    ++s.count;
    if (s.options.progress) s.options.progress(s.count);
    return true;
}

bool FlicStream::finish(Bytes& out, FrameInfo& info, std::string& error) {
    Impl& s = *impl_;
    out.clear();
    if (s.count == 0) {
        error = "no frames";
        return false;
    }
    if (!s.options.ringFrame) return true;
    return s.writer.frame(s.first, s.options.ringPlan, "the ring frame", out, info, error);
}

size_t FlicStream::frames() const {
    return impl_->count;
}

HeaderFields FlicStream::header() const {
    const Impl& s = *impl_;
    HeaderFields h;
    h.magic = s.options.magic;
    h.frames = uint16_t(s.count);
    h.width = s.options.width;
    h.height = s.options.height;
    h.depth = 8;
    h.speed = s.options.speed;
    if (s.options.magic == kMagicFlc) {
        uint32_t prefix = uint32_t(this->prefix().size());
        h.frame1Offset = 128 + prefix;
        h.frame2Offset = 128 + prefix + s.firstSize;
    }
    return h;
}

Encoded encodeFlic(const FlicOptions& options, const std::vector<Frame>& frames) {
    Encoded r;
    if (frames.empty()) {
        FlicWriter w(options);
        if (w.validate(r.error)) r.error = "no frames";
        return r;
    }
    if (frames.size() > 0xFFFF) {
        r.error = "more than 65535 frames";
        return r;
    }
    FlicStream stream(options);
    std::vector<Bytes> records;
    Bytes prefix = stream.prefix();
    if (!prefix.empty()) records.push_back(prefix);
    if (!encodeThrough(stream, frames, options.ringFrame, records, r)) return r;
    for (FrameInfo& i : r.frames) i.offset += uint32_t(prefix.size());  // the frames stand after the prefix record
    return r;
}

}  // namespace enc
