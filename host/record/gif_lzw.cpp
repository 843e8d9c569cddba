#include "host/record/gif_lzw.h"

#include <cstring>

namespace recording {

namespace {

// The strings coded so far, each as (the code of its prefix, its last
// colour) -> its code, in an open hash that stays in the first-level cache:
// at most 4096 codes in 8192 places of 32 bits, the key (12 bits of prefix,
// 8 of colour) above the code.
class Strings {
public:
    Strings() { std::memset(places_, 0xFF, sizeof places_); }
    // Empty again: only the places taken are emptied (most images are
    // small rectangles of a frame, far from filling the table).
    void clear() {
        for (uint32_t i = 0; i < taken_; ++i) places_[takenAt_[i]] = kEmpty;
        taken_ = 0;
    }
    // The code of prefix + c, or -1 with `at` the place to add it.
    int find(uint32_t prefix, uint32_t c, uint32_t& at) const {
        const uint32_t key = prefix << 8 | c;
        at = (key * 2654435761u) >> (32 - kBits);
        for (;;) {
            uint32_t e = places_[at];
            if (e == kEmpty) return -1;
            if (e >> 12 == key) return int(e & 0xFFF);
            at = (at + 1) & (kSize - 1);
        }
    }
    void add(uint32_t at, uint32_t prefix, uint32_t c, uint16_t code) {
        places_[at] = (prefix << 8 | c) << 12 | code;
        takenAt_[taken_++] = uint16_t(at);
    }

private:
    static constexpr int kBits = 13;
    static constexpr uint32_t kSize = 1u << kBits;
    // No string is looked up with the key of all ones (prefix 4095: the
    // table is cleared as that code is given).
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint32_t places_[kSize];
    uint16_t takenAt_[4096];
    uint32_t taken_ = 0;
};

// Codes of varying width, least significant bit first, into sub-blocks.
class Bits {
public:
    Bits(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) {}
    // More bytes written than the limit allows.
    bool over() const { return over_; }
    void put(uint32_t code, int width) {
        acc_ |= uint64_t(code) << have_;
        have_ += width;
        while (have_ >= 8) {
            byte(uint8_t(acc_));
            acc_ >>= 8;
            have_ -= 8;
        }
    }
    void finish() {
        if (have_ > 0) byte(uint8_t(acc_));
        if (block_ > 0) flush();
        out_.push_back(0);
    }

private:
    void byte(uint8_t b) {
        buf_[block_++] = b;
        if (block_ == 255) flush();
    }
    void flush() {
        out_.push_back(uint8_t(block_));
        out_.insert(out_.end(), buf_, buf_ + block_);
        block_ = 0;
        over_ = out_.size() > limit_;
    }
    std::vector<uint8_t>& out_;
    const size_t limit_;
    bool over_ = false;
    uint64_t acc_ = 0;
    int have_ = 0;
    uint8_t buf_[255];
    int block_ = 0;
};

// The coding of one image: the code size, the clear code, then a code for
// each string as the string after it begins, the end code.  The strings'
// table and the width of the codes follow the codes given.
class Coder {
public:
    Coder(int bits, std::vector<uint8_t>& out, size_t limit)
        : minSize_(bits < 2 ? 2 : bits), clear_(1u << minSize_), w_(out, limit) {
        out.push_back(uint8_t(minSize_));
        strings().clear();
        width_ = minSize_ + 1;
        last_ = clear_ + 1;  // the last code given (the end code at first)
        w_.put(clear_, width_);
    }
    static Strings& strings() {
        static thread_local Strings table;
        return table;
    }
    // The code of `prefix` out, and prefix + c (found missing at `at`)
    // added as the next code.
    void put(uint32_t prefix, uint32_t at, uint32_t c) {
        w_.put(prefix, width_);
        strings().add(at, prefix, c, uint16_t(++last_));
        if (last_ >= (1u << width_)) ++width_;  // the next code needs another bit
        if (last_ == 4095) {
            // The table is full: a clear code, and the strings begin again.
            w_.put(clear_, width_);
            strings().clear();
            width_ = minSize_ + 1;
            last_ = clear_ + 1;
        }
    }
    bool over() const { return w_.over(); }
    // The last string's code (none for an image of no pixels) and the end;
    // false when the data came to more than the limit.
    bool finish(int prefix) {
        if (prefix >= 0) w_.put(uint32_t(prefix), width_);
        w_.put(clear_ + 1, width_);
        w_.finish();
        return !w_.over();
    }

private:
    const int minSize_;
    const uint32_t clear_;
    Bits w_;
    int width_ = 0;
    uint32_t last_ = 0;
};

// How far the strings known go on from code `from` over pixels i.. (at
// most `limit`), taking at each wild pixel the number that goes on,
// `transparent` first.
size_t reach(const Strings& strings, uint32_t from, const uint8_t* pixels, const uint8_t* wild, uint8_t transparent,
             size_t i, size_t n, size_t limit) {
    size_t k = 0;
    uint32_t at = 0;
    for (; k < limit && i + k < n; ++k) {
        int code = -1;
        if (wild[i + k]) code = strings.find(from, transparent, at);
        if (code < 0) code = strings.find(from, pixels[i + k], at);
        if (code < 0) break;
        from = uint32_t(code);
    }
    return k;
}

}  // namespace

bool gifLzwWild(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                std::vector<uint8_t>& out, size_t limit) {
    Coder coder(bits, out, limit);
    Strings& strings = Coder::strings();
    int end = -1;
    if (n > 0) {
        // A wild pixel that begins a string takes the number of the pixel
        // before it where it can (runs stay runs), else the transparent one.
        uint32_t chosen = wild[0] ? transparent : pixels[0];
        uint32_t prefix = chosen;
        constexpr size_t kLook = 16;
        for (size_t i = 1; i < n; ++i) {
            uint32_t at = 0, atOther = 0;
            int code;
            if (!wild[i]) {
                chosen = pixels[i];
                code = strings.find(prefix, chosen, at);
            } else {
                int a = strings.find(prefix, transparent, at), b = strings.find(prefix, pixels[i], atOther);
                if (a >= 0 && b >= 0) {
                    // Both go on: the one that goes further.
                    size_t ra = reach(strings, uint32_t(a), pixels, wild, transparent, i + 1, n, kLook);
                    size_t rb = reach(strings, uint32_t(b), pixels, wild, transparent, i + 1, n, kLook);
                    code = rb > ra ? b : a;
                    chosen = rb > ra ? pixels[i] : transparent;
                } else if (a >= 0 || b >= 0) {
                    code = a >= 0 ? a : b;
                    chosen = a >= 0 ? transparent : pixels[i];
                } else {
                    code = -1;
                    chosen = pixels[i] == chosen ? pixels[i] : transparent;
                    if (chosen == pixels[i]) at = atOther;
                }
            }
            if (code >= 0) {
                prefix = uint32_t(code);
                continue;
            }
            coder.put(prefix, at, chosen);
            if (coder.over()) return false;
            prefix = chosen;
        }
        end = int(prefix);
    }
    return coder.finish(end);
}

bool gifLzw(const uint8_t* pixels, size_t n, int bits, std::vector<uint8_t>& out, size_t limit) {
    Coder coder(bits, out, limit);
    const Strings& strings = Coder::strings();
    int end = -1;
    if (n > 0) {
        uint32_t prefix = pixels[0];
        for (size_t i = 1; i < n; ++i) {
            uint32_t c = pixels[i], at = 0;
            int code = strings.find(prefix, c, at);
            if (code >= 0) {
                prefix = uint32_t(code);
                continue;
            }
            coder.put(prefix, at, c);
            if (coder.over()) return false;
            prefix = c;
        }
        end = int(prefix);
    }
    return coder.finish(end);
}

}  // namespace recording
