// FLI and FLC: the frame-by-frame chooser of chunks (their payloads in
// flic_payloads.cpp).
#include <algorithm>
#include <cstdio>

#include "encoder/encoder.h"

#include <memory>

namespace enc {

// ------------------------------------------------------------ the chooser

namespace {

// chunks and types stay parallel: entry i of types names the chunk at i, which is how frame() can
// report the types beside the bytes. size() sums the finished chunks before frameRecord wraps
// them, and that sum is what candidates and the body limit are compared by.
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

// Models what the player shows: screen_ and pal_ hold the state after the last chunk written, and
// each new frame is coded against them. Frames must therefore be passed in playback order, and the
// options must outlive the writer, which holds only a reference.
class FlicWriter {
public:
    FlicWriter(const FlicOptions& o) : o_(o) {
        w_ = o.width;
        h_ = o.height;
        fli_ = o.magic == kMagicFli;
        pitch_ = o.windowPitch ? o.windowPitch : (fli_ ? 320 : w_);
        screen_.assign(size_t(w_) * h_, 0);  // the mode set leaves a black screen
    }

    // The 4096 limit also keeps w_ * h_ at 16,777,216 or less, well inside the int that frame()
    // prints.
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
        // Order matters: the planned raw chunks, then palette, then pixels, then the trailing raw
        // chunks. Raw chunks are copied through without updating screen_ or pal_, so later deltas
        // take no account of them.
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

    // sixBitPalette tells the depth of the caller's colours; nothing changes when the wanted depth
    // matches. Going down drops two bits (255 becomes 63); going up refills the low bits from the
    // top ones, so 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
    Palette converted(const Palette& p, bool toSixBit) const {
        Palette q = p;
        if (toSixBit == o_.sixBitPalette) return q;
        for (uint8_t& c : q) c = toSixBit ? uint8_t(c >> 2) : uint8_t((c << 2) | ((c >> 4) & 3));
        return q;
    }

    void palette(const Palette& now, PalettePlan plan, Built& b) {
        // pal_ is left alone too, so the next palette chunk is still coded against the last one
        // written.
        if (plan == PalettePlan::None) return;
        // Until a palette has been written there is nothing to diff against, so even the non-full
        // plans send all 256 entries.
        bool full = plan == PalettePlan::Color256Full || plan == PalettePlan::Color64Full || !palKnown_;
        bool six;
        switch (plan) {
        case PalettePlan::Color256:
        case PalettePlan::Color256Full: six = false; break;
        case PalettePlan::Color64:
        case PalettePlan::Color64Full: six = true; break;
        default: six = o_.sixBitPalette; break;
        }
        // Only Auto may skip an unchanged palette. An explicit plan still writes its chunk, with a
        // packet count of 0 when nothing differs.
        if (plan == PalettePlan::Auto && palKnown_ && now == pal_) return;
        Palette nowC = converted(now, six);
        // Both sides are converted before comparing, so a change lost in the conversion costs
        // nothing: 8-bit 200 and 203 both become 50.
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

    // Builds the payload and also moves screen_ to what the copy will show, so a delta()
    // afterwards finds only what the copy missed.
    Bytes copyPayload(const std::vector<uint8_t>& now) {
        using Layout = FlicOptions::CopyLayout;
        if (o_.copyLayout != Layout::Window) {
            // Rows packs lines tightly; the remaining layout pads each line with zeros to a
            // multiple of four, so a width of 317 takes 320 bytes.
            const size_t stride = o_.copyLayout == Layout::Rows ? size_t(w_) : (size_t(w_) + 3) & ~size_t(3);
            Bytes p(stride * h_, 0);
            for (int y = 0; y < h_; ++y)
                std::copy_n(now.begin() + ptrdiff_t(y) * w_, w_, p.begin() + ptrdiff_t(y * stride));
            screen_ = now;
            return p;
        }
        // A copyBytes of 0, or of 64000 and more, means the full 64000.
        const size_t bytes = o_.copyBytes && o_.copyBytes < 64000 ? o_.copyBytes : 64000;
        Bytes p(bytes, 0);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const size_t at = size_t(y) * pitch_ + x;
                // Pixels beyond the payload are left out of screen_ as well, which keeps them
                // different from the new picture for the delta that follows.
                if (at < bytes) {
                    size_t i = size_t(y) * w_ + x;
                    p[at] = now[i];
                    screen_[i] = now[i];
                }
            }
        return p;
    }

    // Tests the offset just past the last pixel. 320x200 at pitch 320 gives 199 * 320 + 320 =
    // 64000 and just fits.
    bool windowCovers() const { return size_t(h_ - 1) * pitch_ + w_ <= 64000; }
    // FLI_COPY carries the whole picture.
    bool copyCovers() const {
        if (o_.copyLayout != FlicOptions::CopyLayout::Window) return true;
        return windowCovers() && (!o_.copyBytes || size_t(h_ - 1) * pitch_ + w_ <= o_.copyBytes);
    }
    // For example, 640x200 at pitch 640 ends at 128000 and does not fit.
    bool deltaFliFits() const { return size_t(h_ - 1) * pitch_ + w_ <= 65536; }

    // The kind's own delta from the screen to `now`, appended to b.
    void delta(const std::vector<uint8_t>& now, Built& b, bool forceEmpty = false, bool useFlc = false) {
        // DELTA_FLI is one chunk however large; DELTA_FLC may come back as several bands, split to
        // respect maxChunkBytes. Without forceEmpty an unchanged picture adds no chunk at all.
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
            // Two zero bytes are a line count of 0: a valid chunk that changes nothing.
            if (ps.empty() && forceEmpty) ps.push_back(Bytes{0, 0});
            for (const Bytes& p : ps) b.add(kDeltaFlc, p);
        }
        screen_ = now;
    }

    bool allZero(const std::vector<uint8_t>& p) const {
        return std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 0; });
    }

    // Apart from None, each plan that succeeds leaves screen_ equal to `now` and first_ false.
    // None touches neither, so the next frame is coded against the older picture.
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
            // Paints the non-zero pixels and whatever lay outside the window; an all-black picture
            // that fits adds nothing.
            delta(now, b);
            first_ = false;
            return true;
        case PixelPlan::FliCopy:
        case PixelPlan::FlhCopy:
            b.add(plan == PixelPlan::FliCopy ? kFliCopy : kFlhCopy, copyPayload(now));
            // Adds a chunk only when the copy could not reach every changed pixel.
            delta(now, b);
            first_ = false;
            return true;
        case PixelPlan::Auto: break;
        }
        return autoPixels(now, b);
    }

    // Encodes the picture in each way that can carry it whole and keeps the smallest. Sizes are
    // real, not estimated, so every candidate is fully built.
    bool autoPixels(const std::vector<uint8_t>& now, Built& b) {
        // Space left after the chunks already in b. The min stops the unsigned subtraction from
        // wrapping when they exceed the limit.
        const size_t room = o_.maxFrameBodyBytes - std::min<size_t>(o_.maxFrameBodyBytes, b.size());
        std::vector<Built> options;
        auto candidate = [&](auto fn) {
            // delta() and copyPayload() change screen_, so each trial must start from, and give
            // back, the same screen.
            std::vector<uint8_t> saved = screen_;
            Built c;
            fn(c);
            screen_ = saved;
            options.push_back(std::move(c));
        };
        if (!first_ && screen_ == now) return true;
        if (fli_ && windowCovers() && allZero(now)) candidate([&](Built& c) { c.add(kBlack, Bytes()); });
        if (!first_) candidate([&](Built& c) { delta(now, c); });
        // Offered unconditionally, so options is never empty and best is never null below.
        candidate([&](Built& c) { c.add(kByteRun, byteRunPayload(now.data(), w_, h_, o_.byteRunCountZero)); });
        if (fli_ && copyCovers()) candidate([&](Built& c) { c.add(kFliCopy, copyPayload(now)); });
        const Built* best = nullptr;
        // The strict comparison gives a tie to the earlier candidate.
        for (const Built& c : options)
            if (!best || c.size() < best->size()) best = &c;
        // Only the first picture has this fallback. A later one takes its smallest candidate even
        // when over the room, and frame() then refuses it.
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
    // Cleared by the first pixel plan other than None, not by the first frame as such. While it is
    // set, Auto offers no plain delta and does not skip a matching picture.
    bool first_ = true;
};

}  // namespace

Bytes prefixRecord() {
    // One settings sub-chunk; the player passes the whole record over.
    Bytes settings;
    for (uint8_t b : {1, 0, 2, 0, 0x40, 0x01, 0xC8, 0x00}) put8(settings, b);
    Bytes sub = chunk(1, settings);
    Bytes r;
    // The 16 is the record's own header: 4 bytes of size, 2 of type, 2 of count and the 8 zeros
    // below.
    put32(r, uint32_t(16 + sub.size()));
    put16(r, kMagicPrefix);
    put16(r, 1);
    for (int i = 0; i < 8; ++i) put8(r, 0);
    append(r, sub);
    return r;
}

// options must stay declared before writer: members are built in that order, and writer keeps a
// reference to this copy, not to the constructor's argument.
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
// Defined here because unique_ptr needs the complete Impl to destroy it.
FlicStream::~FlicStream() = default;

Bytes FlicStream::prefix() const {
    return impl_->options.prefixChunk ? prefixRecord() : Bytes();
}

bool FlicStream::check(std::string& error) {
    Impl& s = *impl_;
    // Only success is remembered; a failed check runs again and reports its error each time.
    if (!s.checked && !s.writer.validate(error)) return false;
    s.checked = true;
    return true;
}

bool FlicStream::add(const Frame& f, Bytes& out, FrameInfo& info, std::string& error) {
    Impl& s = *impl_;
    if (!check(error)) return false;
    // The header stores the frame count in 16 bits.
    if (s.count == 0xFFFF) {
        error = "more than 65535 frames";
        return false;
    }
    if (!s.writer.frame(f, f.plan, "frame " + std::to_string(s.count + 1), out, info, error)) return false;
    // Kept for finish() and header(): the ring frame repeats this picture, and the second frame's
    // offset needs this record's size. The frame's own plan is not kept, as ringPlan replaces it.
    if (s.count == 0) {
        s.first.pixels = f.pixels;
        s.first.palette = f.palette;
        s.firstSize = uint32_t(out.size());
    }
    ++s.count;
    if (s.options.progress) s.options.progress(s.count);
    return true;
}

// Call after the last add(): the ring frame is coded from the last picture back to the first, so
// that playback can loop. It is not added to count. Without ringFrame this succeeds with `out`
// empty.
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

// Complete only once the frames are added, since it reads count and firstSize. With no prefix and
// a first record of 1000 bytes, the FLC offsets are 128 and 1128.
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
        // Bad options are reported in preference to the missing frames.
        if (w.validate(r.error)) r.error = "no frames";
        return r;
    }
    // Checked up front so that no encoding is spent on a list add() would refuse at frame 65536.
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
