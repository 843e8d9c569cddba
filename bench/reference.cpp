/*
 * Decodes FLI, FLC and FLH animations straight from the bytes of the file into a plain pixel
 * array, with no screen hardware. open() checks the header, sizes the pixels and finds frame 1;
 * each nextFrame() then applies one frame on top of the pixels and palette left by the one before,
 * so frames must be taken in order. 256-colour frames go through decodeChunks and HiColor ones
 * through decodeHiColor, whose handlers parse their payload with a Reader. rgb() turns the current
 * state into 24-bit colours and can be called after any frame.
 */
#include "reference.h"

#include <string.h>

namespace reference {

namespace {

enum : uint16_t {
    kMagicFli = 0xAF11,
    kMagicFlc = 0xAF12,
    kMagicFlh = 0xAF44,
    kMagicFrame = 0xF1FA,
    kMagicPrefix = 0xF100,
};

enum : uint16_t {
    kColor256 = 4,
    kDeltaFlc = 7,
    kColor64 = 11,
    kDeltaFli = 12,
    kBlack = 13,
    kByteRun = 15,
    kFliCopy = 16,
    kFlhByteRun = 25,
    kFlhCopy = 26,
    kFlhDelta = 27,
};

constexpr size_t kFileHeader = 128;
constexpr size_t kFrameHeader = 16;
constexpr size_t kChunkHeader = 6;
constexpr uint32_t kBank = 0x10000;

inline uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before its shift, since shifting an int by 24 could run into the sign
// bit.
inline uint32_t u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// A payload read front to back; a read past its end yields 0 and marks it
// spent, so a packet loop only needs to test ok() once per packet.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    // A payload used up to its last byte is still ok, as p equals end; a read beyond it sets p to
    // end + 1, which fails both tests.
    bool ok() const { return p <= end; }
    bool more() const { return p < end; }
    uint8_t byte() { return p < end ? *p++ : (p = end + 1, 0); }
    uint16_t word() {
        if (end - p < 2) {
            p = end + 1;
            return 0;
        }
        uint16_t v = u16(p);
        p += 2;
        return v;
    }
    // n bytes to copy from; null (and spent) when fewer are left.
    const uint8_t* take(size_t n) {
        // The spent test comes first because end - p would be -1 there and turn into a huge
        // size_t.
        if (p > end || size_t(end - p) < n) {
            p = end + 1;
            return nullptr;
        }
        const uint8_t* at = p;
        p += n;
        return at;
    }
};

// Of n pixels from x on in a line of `width`, how many lie inside it.
inline size_t inside(uint32_t x, size_t n, uint32_t width) {
    // Without this test width - x would wrap below zero. With width 320, 5 pixels from x = 318
    // give 2, and from x = 320 none.
    if (x >= width) return 0;
    return n < width - x ? n : width - x;
}

// The top bits are repeated at the bottom so that full scale stays full scale: 63 gives 252 + 3 =
// 255, and in widen5 31 gives 248 + 7 = 255.
inline uint32_t widen6(uint32_t c) { return (c << 2) | (c >> 4); }
inline uint32_t widen5(uint32_t c) { return (c << 3) | (c >> 2); }

}  // namespace

// Takes over the file's bytes and leaves the position at frame 1 without decoding it: pixels and
// palette are zero until the first nextFrame(). On false, error holds the reason. hicolorPitch is
// the bytes per line of an FLH screen, 0 choosing a default.
bool Animation::open(std::vector<uint8_t> file, std::string& error, uint32_t hicolorPitch) {
    file_ = std::move(file);
    if (file_.size() < kFileHeader) {
        error = "shorter than a file header";
        return false;
    }
    const uint8_t* h = file_.data();
    magic_ = u16(h + 4);
    frames_ = u16(h + 6);
    width_ = u16(h + 8);
    height_ = u16(h + 10);
    if (magic_ != kMagicFli && magic_ != kMagicFlc && magic_ != kMagicFlh) {
        error = "not an FLI, FLC or FLH file";
        return false;
    }
    if (width_ == 0 || height_ == 0) {
        error = "no pixels";
        return false;
    }
    memset(dac_, 0, sizeof dac_);
    if (magic_ == kMagicFlh) {
        // Up to 640 pixels the default line is 1280 bytes, so a narrower picture has a gap after
        // each line; a width of 800 gives 1600.
        pitch_ = hicolorPitch ? hicolorPitch : width_ <= 640 ? 1280 : 2u * width_;
        size_t bytes = size_t(pitch_) * height_;
        // Rounded up to whole 64 KB banks, because the FLH records address the screen by bank:
        // 1280 x 480 = 614,400 bytes become 10 banks, 655,360 bytes.
        pixels_.assign((bytes + kBank - 1) / kBank * kBank, 0);
    } else {
        pitch_ = 0;
        pixels_.assign(size_t(width_) * height_, 0);
    }
    // Records of settings may come before frame 1; they are stepped over.
    first_ = kFileHeader;
    while (first_ + kFrameHeader <= file_.size() && u16(&file_[first_ + 4]) == kMagicPrefix) {
        uint32_t size = u32(&file_[first_]);
        // A size below the header's, 0 above all, could keep the loop from getting past this
        // record; the test after the loop then reports that there is no frame 1.
        if (size < kFrameHeader) break;
        first_ += size;
    }
    if (first_ + kFrameHeader > file_.size() || u16(&file_[first_ + 4]) != kMagicFrame) {
        error = "no frame 1";
        return false;
    }
    // Frame 2 is where each further pass starts, since the ring frame has already brought the
    // picture back to frame 1.
    second_ = first_ + u32(&file_[first_]);
    next_ = first_;
    number_ = 1;
    return true;
}

// number_ is the frame due next, counted from 1, with frames_ + 1 standing for the ring frame.
// With 3 frames the calls decode 1, 2, 3, ring, 2, 3, ring. A frame that fails its checks changes
// no pixels, returns false and sends the position to frame 2.
bool Animation::nextFrame() {
    // A file without a ring frame: frame 1 again in its place.
    if (number_ > 1 && next_ == file_.size()) {
        next_ = first_;
        number_ = frames_ + 1;
    }
    const size_t at = next_;
    bool ok = at + kFrameHeader <= file_.size() && u16(&file_[at + 4]) == kMagicFrame;
    uint32_t size = ok ? u32(&file_[at]) : 0;
    // Compared with what is left after at rather than by adding, so a huge size cannot overflow;
    // the header test before it ensures that at lies inside the file.
    ok = ok && size >= kFrameHeader && size <= file_.size() - at;
    if (ok) {
        uint16_t chunks = u16(&file_[at + 6]);
        if (magic_ == kMagicFlh)
            decodeHiColor(at + kFrameHeader, at + size, chunks);
        else
            decodeChunks(at + kFrameHeader, at + size, chunks);
    }
    if (ok && number_ <= frames_) {
        next_ = at + size;
        ++number_;
    } else {
        next_ = second_;
        number_ = 2;
    }
    return ok;
}

// A chunk's size includes its 6-byte header. Unknown types are stepped over by that size.
void Animation::decodeChunks(size_t at, size_t end, uint16_t chunks) {
    for (uint16_t i = 0; i < chunks && at + kChunkHeader <= end; ++i) {
        uint32_t size = u32(&file_[at]);
        uint16_t type = u16(&file_[at + 4]);
        if (size < kChunkHeader) return;
        const uint8_t* p = &file_[at + kChunkHeader];
        // A chunk claiming more than the frame holds is cut to the frame's end, decoded as far as
        // it goes, and is the last one.
        size_t n = (size < end - at ? size : end - at) - kChunkHeader;
        switch (type) {
            case kColor256: palette(p, n, 2); break;
            case kColor64: palette(p, n, 0); break;
            case kByteRun: byteRun(p, n); break;
            case kDeltaFli: deltaFli(p, n); break;
            case kDeltaFlc: deltaFlc(p, n); break;
            case kBlack: memset(pixels_.data(), 0, pixels_.size()); break;
            case kFliCopy:
            case kFlhCopy: copy(p, n); break;
            default: break;
        }
        if (size > end - at) return;
        at += size;
    }
}

// Each packet skips some colours and sets the next count. The shift brings components to the 6
// bits kept in dac_: 2 for 8-bit ones (255 becomes 63), 0 for those already 6-bit.
void Animation::palette(const uint8_t* p, size_t n, int shift) {
    Reader in{p, p + n};
    uint16_t packets = in.word();
    uint32_t index = 0;
    for (uint16_t k = 0; k < packets && in.ok(); ++k) {
        index += in.byte();
        uint32_t count = in.byte();
        // A byte cannot hold 256, so 0 means the whole palette.
        if (count == 0) count = 256;
        const uint8_t* rgb = in.take(3 * count);
        if (!rgb) return;
        for (uint32_t c = 0; c < count; ++c, ++index) {
            // The index wraps at 256, so packets that run too far cannot write past the table.
            uint8_t* d = &dac_[3 * (index & 0xFF)];
            d[0] = uint8_t((rgb[3 * c] >> shift) & 63);
            d[1] = uint8_t((rgb[3 * c + 1] >> shift) & 63);
            d[2] = uint8_t((rgb[3 * c + 2] >> shift) & 63);
        }
    }
}

// Fills whole lines from the top: a positive count repeats one byte, a negative one copies that
// many bytes, so 0xFD (-3) takes 3 literal bytes.
void Animation::byteRun(const uint8_t* p, size_t n) {
    Reader in{p, p + n};
    const uint32_t w = width_;
    for (uint32_t y = 0; y < height_ && in.more(); ++y) {
        uint8_t* line = &pixels_[size_t(y) * w];
        in.byte();  // the packet count: lines end by the width instead
        for (uint32_t x = 0; x < w && in.ok();) {
            int8_t count = int8_t(in.byte());
            if (count >= 0) {
                uint8_t value = in.byte();
                if (!in.ok()) return;
                memset(line + x, value, inside(x, size_t(count), w));
                // x moves by the full count though the write was clipped; the excess ends the line
                // and is not carried to the next.
                x += uint32_t(count);
            } else {
                size_t len = size_t(-count);
                const uint8_t* src = in.take(len);
                if (!src) return;
                memcpy(line + x, src, inside(x, len, w));
                x += uint32_t(len);
            }
        }
    }
}

// Changes a band of lines, from a first line and a line count. The signs are the reverse of
// byteRun's: positive copies bytes, negative repeats one.
void Animation::deltaFli(const uint8_t* p, size_t n) {
    Reader in{p, p + n};
    uint32_t y = in.word();
    uint16_t lines = in.word();
    const uint32_t w = width_;
    for (uint16_t l = 0; l < lines && in.ok() && y < height_; ++l, ++y) {
        uint8_t* line = &pixels_[size_t(y) * w];
        uint8_t packets = in.byte();
        uint32_t x = 0;
        for (uint8_t k = 0; k < packets && in.ok(); ++k) {
            x += in.byte();
            int8_t count = int8_t(in.byte());
            if (count >= 0) {
                const uint8_t* src = in.take(size_t(count));
                if (!src) return;
                // Skips can take x past the line; inside() then gives 0 bytes, and the pointer is
                // held at the line's start so that it stays valid.
                memcpy(line + (x < w ? x : 0), src, inside(x, size_t(count), w));
                x += uint32_t(count);
            } else {
                size_t len = size_t(-count);
                uint8_t value = in.byte();
                if (!in.ok()) return;
                memset(line + (x < w ? x : 0), value, inside(x, len, w));
                x += uint32_t(len);
            }
        }
    }
}

// Works in pairs of bytes: counts are doubled, and a run repeats two bytes. The line count covers
// lines with packets, not the ones skipped.
void Animation::deltaFlc(const uint8_t* p, size_t n) {
    Reader in{p, p + n};
    uint16_t lines = in.word();
    const uint32_t w = width_;
    uint32_t y = 0;
    for (uint16_t l = 0; l < lines && in.ok(); ++l, ++y) {
        // Opcode words before the packet count: a line skip (top bits 11)
        // or the last pixel of an odd-width line (top bits 10).
        uint16_t op = in.word();
        while (in.ok() && (op & 0x8000)) {
            // The skip is a negative 16-bit number: 0xFFFE moves down 0x10000 - 0xFFFE = 2 lines.
            if (op & 0x4000)
                y += 0x10000u - op;
            else if (y < height_)
                pixels_[size_t(y) * w + (w - 1)] = uint8_t(op);
            op = in.word();
        }
        // Tested after the opcodes, as a skip may have moved y below the picture.
        if (!in.ok() || y >= height_) return;
        uint8_t* line = &pixels_[size_t(y) * w];
        uint32_t x = 0;
        for (uint16_t k = 0; k < op && in.ok(); ++k) {
            x += in.byte();
            int8_t count = int8_t(in.byte());
            if (count >= 0) {
                size_t len = 2 * size_t(count);
                const uint8_t* src = in.take(len);
                if (!src) return;
                memcpy(line + (x < w ? x : 0), src, inside(x, len, w));
                x += uint32_t(len);
            } else {
                size_t pairs = size_t(-count);
                uint8_t a = in.byte(), b = in.byte();
                if (!in.ok()) return;
                // Clipping can cut a pair in half: 2 pairs from x = 318 in a line of 321 leave m =
                // 3, written as a, b, a.
                size_t m = inside(x, 2 * pairs, w);
                if (m) {
                    uint8_t* d = line + x;
                    for (size_t i = 0; i + 1 < m; i += 2) {
                        d[i] = a;
                        d[i + 1] = b;
                    }
                    if (m & 1) d[m - 1] = a;
                }
                x += uint32_t(2 * pairs);
            }
        }
    }
}

void Animation::copy(const uint8_t* p, size_t n) {
    memcpy(pixels_.data(), p, n < pixels_.size() ? n : pixels_.size());
}

// Unlike in decodeChunks, a record's length leaves out its 6-byte header, and a record reaching
// past the frame is dropped whole, ending the frame.
void Animation::decodeHiColor(size_t at, size_t end, uint16_t records) {
    for (uint16_t i = 0; i < records && at + kChunkHeader <= end; ++i) {
        uint32_t length = u32(&file_[at]);
        uint16_t type = u16(&file_[at + 4]);
        at += kChunkHeader;
        if (length > end - at) return;
        if (length >= 2) {
            // The count means lines for a byte run and line records or skips for a delta.
            uint16_t count = u16(&file_[at]);
            if (type == kFlhByteRun) hiColorByteRun(&file_[at + 2], length - 2, count);
            if (type == kFlhDelta) hiColorDelta(&file_[at + 2], length - 2, count);
        }
        at += length;
    }
}

namespace {

// Writes of an FLH record: inside one 64 KB bank of the screen, the
// position within it wrapping at 64 KB.
struct BankWriter {
    uint8_t* bank;  // null when the bank lies past the screen
    void fill(uint16_t pos, uint16_t value, size_t words) {
        if (!bank) return;
        // Writes stop at the end of the bank while the caller's 16-bit position wraps: 5 words at
        // 0xFFFC store 2, and the position goes on at 6.
        size_t m = words < (kBank - pos) / 2 ? words : (kBank - pos) / 2;
        uint8_t* d = bank + pos;
        for (size_t i = 0; i < m; ++i) {
            d[2 * i] = uint8_t(value);
            d[2 * i + 1] = uint8_t(value >> 8);
        }
    }
    void copy(uint16_t pos, const uint8_t* src, size_t bytes) {
        if (bank) memcpy(bank + pos, src, bytes < kBank - pos ? bytes : kBank - pos);
    }
};

}  // namespace

// Draws lines from the start of the bank named by the first byte. A positive count repeats one
// 16-bit pixel; a negative one copies that many pixels.
void Animation::hiColorByteRun(const uint8_t* p, size_t n, uint16_t lines) {
    Reader in{p, p + n};
    uint32_t b = in.byte();
    // The whole bank must lie in the pixels; otherwise the record is still parsed but writes
    // nothing.
    BankWriter out{(size_t(b) + 1) * kBank <= pixels_.size() ? &pixels_[size_t(b) * kBank] : nullptr};
    // Bytes from the end of a picture line to the start of the next: 0 for 640 pixels at 1280, 640
    // for 320 pixels.
    const uint16_t gap = uint16_t(pitch_ - 2u * width_);
    uint16_t pos = 0;
    for (uint16_t l = 0; l < lines && in.ok(); ++l) {
        uint16_t packets = in.word();
        for (uint16_t k = 0; k < packets && in.ok(); ++k) {
            int8_t count = int8_t(in.byte());
            if (count > 0) {
                uint16_t value = in.word();
                if (!in.ok()) return;
                out.fill(pos, value, size_t(count));
                pos = uint16_t(pos + 2 * count);
            } else {
                size_t bytes = size_t(-2 * count);
                const uint8_t* src = in.take(bytes);
                if (!src) return;
                out.copy(pos, src, bytes);
                pos = uint16_t(pos + bytes);
            }
        }
        pos = uint16_t(pos + gap);
    }
}

// Moves one running position through the bank, with no notion of lines: skips carry it from change
// to change, across line ends too.
void Animation::hiColorDelta(const uint8_t* p, size_t n, uint16_t records) {
    Reader in{p, p + n};
    uint32_t b = in.byte();
    BankWriter out{(size_t(b) + 1) * kBank <= pixels_.size() ? &pixels_[size_t(b) * kBank] : nullptr};
    uint16_t pos = 0;
    for (uint16_t r = 0; r < records && in.ok(); ++r) {
        uint16_t w = in.word();
        if (w & 0x8000) {
            // The skip is in pixels of two bytes: 0xFF00 is 256 pixels, 512 bytes. It uses up one
            // of the records, unlike a skip in deltaFlc.
            pos = uint16_t(pos + 2 * (0x10000u - w));
            continue;
        }
        for (uint16_t k = 0; k < w && in.ok(); ++k) {
            pos = uint16_t(pos + 2 * in.byte());
            uint8_t count = in.byte();
            if (count < 0x80) {
                uint16_t value = in.word();
                if (!in.ok()) return;
                out.fill(pos, value, count);
                pos = uint16_t(pos + 2 * count);
            } else {
                // Counts from 0x80 up are negative bytes: 0xFE copies 256 - 254 = 2 pixels, 4
                // bytes.
                size_t bytes = 2 * size_t(256 - count);
                const uint8_t* src = in.take(bytes);
                if (!src) return;
                out.copy(pos, src, bytes);
                pos = uint16_t(pos + bytes);
            }
        }
    }
}

// Returns the picture line by line as 0xRRGGBB, without the gap that FLH lines may have.
std::vector<uint32_t> Animation::rgb() const {
    std::vector<uint32_t> out(size_t(width_) * height_);
    for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x) {
            uint32_t c;
            if (magic_ == kMagicFlh) {
                const uint8_t* q = &pixels_[size_t(y) * pitch_ + 2 * x];
                uint32_t v = uint32_t(q[0] | q[1] << 8);
                // Pixels are 5-5-5 with red highest and the top bit ignored: 0x7C00 gives
                // 0xFF0000.
                c = widen5((v >> 10) & 31) << 16 | widen5((v >> 5) & 31) << 8 | widen5(v & 31);
            } else {
                const uint8_t* d = &dac_[3 * pixels_[size_t(y) * width_ + x]];
                c = widen6(d[0]) << 16 | widen6(d[1]) << 8 | widen6(d[2]);
            }
            out[size_t(y) * width_ + x] = c;
        }
    return out;
}

}  // namespace reference
