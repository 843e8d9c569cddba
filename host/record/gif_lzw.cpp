#include "host/record/gif_lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace recording {

namespace {

// The strings coded so far, each as (the code of its prefix, its last
// colour) -> its code, in an open hash that stays in the first-level cache:
// at most 4096 codes in 8192 places of 32 bits, the key (12 bits of prefix,
// 8 of colour) above the code.  Beside them, for each colour, the codes of
// runs of it the table knows (a table knows every string's beginnings, so
// the runs of a colour it knows are those of 1 to some length): a run of
// pixels is coded by these without looking up each pixel.  The runs of a
// colour are learnt as they are met (`learn`), so a run added by the
// coding of other pixels is found by a look-up when that colour's run
// comes.
class Strings {
public:
    Strings() : runAt_(new uint16_t[256 * kLongest]) {
        std::memset(places_, 0xFF, sizeof places_);
        forgetRuns();
    }
    // Empty again: only the places taken are emptied (most images are
    // small rectangles of a frame, far from filling the table).
    void clear() {
        for (uint32_t i = 0; i < taken_; ++i) places_[takenAt_[i]] = kEmpty;
        taken_ = 0;
        forgetRuns();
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
    // The run of longest(c) + 1 pixels of c has `code`.
    void learn(uint32_t c, uint16_t code) { runAt_[c * kLongest + runs_[c]++] = code; }
    // The longest run of c learnt: 1 + the runs of two pixels or more.
    uint32_t longest(uint32_t c) const { return runs_[c] + 1u; }
    // The code of the run of `length` pixels of c (at most longest(c)).
    uint32_t run(uint32_t c, uint32_t length) const { return length == 1 ? c : runAt_[c * kLongest + length - 2]; }

private:
    void forgetRuns() { std::memset(runs_, 0, sizeof runs_); }
    static constexpr int kBits = 13;
    static constexpr uint32_t kSize = 1u << kBits;
    static constexpr uint32_t kLongest = 4096;
    // No string is looked up with the key of all ones (prefix 4095: the
    // table is cleared as that code is given).
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    uint32_t places_[kSize];
    uint16_t takenAt_[4096];
    uint32_t taken_ = 0;
    uint16_t runs_[256];
    std::unique_ptr<uint16_t[]> runAt_;  // the runs of colour c from c * kLongest, each a page touched when used
};

// The pixels from i on that are c (n at most).
size_t runOf(const uint8_t* pixels, size_t i, size_t n, uint8_t c) {
    const uint64_t all = 0x0101010101010101ull * c;
    size_t j = i;
    while (j + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, pixels + j, 8);
        const uint64_t d = w ^ all;
        if (d) return j - i + size_t(__builtin_ctzll(d) >> 3);
        j += 8;
    }
    while (j < n && pixels[j] == c) ++j;
    return j - i;
}

int codeSize(int bits) {
    return bits < 2 ? 2 : bits;
}

// The strings a table holds before it is full at code size `bits`, the
// codes 2^bits + 2 to 4095.
size_t roomAt(int bits) {
    return 4094 - (size_t(1) << codeSize(bits));
}

// The cutting of one image into strings: the strings' table follows the
// codes given, and begins again once it holds c.room strings.
class Cutter {
public:
    Cutter(int bits, LzwCodes& out, size_t n, size_t limit, int leastBits, int widest)
        : strings_(table()),
          clear_(1u << codeSize(bits)),
          full_(clear_ + 1 + uint32_t(roomAt(widest > bits ? widest : bits))),
          leastBits_(leastBits > 0 && leastBits < bits ? leastBits : bits),
          limit_(limit),
          out_(out) {
        out.bits = codeSize(bits);
        out.room = full_ - clear_ - 1;
        // At most a code a pixel: written in place, the length set at the end.
        out.codes.resize(n + 1);
        first_ = next_ = out.codes.data();
        strings_.clear();
        last_ = clear_ + 1;  // the last code given (the end code at first)
    }
    static Strings& table() {
        static thread_local Strings strings;
        return strings;
    }
    Strings& strings() { return strings_; }
    // The code of `prefix` out, and prefix + c (found missing at `at`)
    // added as the next code.  With `run`, prefix + c is a run one longer
    // than the longest learnt.
    void put(uint32_t prefix, uint32_t at, uint32_t c, bool run = false) {
        *next_++ = uint16_t(prefix);
        strings_.add(at, prefix, c, uint16_t(++last_));
        if (run) strings_.learn(c, uint16_t(last_));
        if (last_ == full_) {
            // The table is full: a clear code, and the strings begin again.
            strings_.clear();
            last_ = clear_ + 1;
        }
        if (limit_ != kNoLimit && ((next_ - first_) & 255) == 0)
            over_ = gifLzwSize(size_t(next_ - first_), leastBits_, full_ - clear_ - 1) - 1 > limit_;
    }
    bool over() const { return over_; }
    // The cutting given up: the codes made so far kept.
    bool giveUp() {
        out_.codes.resize(size_t(next_ - first_));
        return false;
    }
    // The last string's code (none for an image of no pixels); false when
    // the data came to more than the limit.
    bool finish(int prefix) {
        if (prefix >= 0) *next_++ = uint16_t(prefix);
        const size_t count = size_t(next_ - first_);
        out_.codes.resize(count);
        return limit_ == kNoLimit || gifLzwSize(count, leastBits_, out_.room) - 1 <= limit_;
    }

private:
    Strings& strings_;
    const uint32_t clear_;
    const uint32_t full_;  // the code after which the table begins again
    const int leastBits_;
    const size_t limit_;
    LzwCodes& out_;
    uint16_t* first_ = nullptr;
    uint16_t* next_ = nullptr;
    uint32_t last_ = 0;
    bool over_ = false;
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

bool gifLzwWildCodes(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                     LzwCodes& out, size_t limit, int leastBits, int widest) {
    Cutter coder(bits, out, n, limit, leastBits, widest);
    Strings& strings = coder.strings();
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
            if (coder.over()) return coder.giveUp();
            prefix = chosen;
        }
        end = int(prefix);
    }
    return coder.finish(end);
}

bool gifLzwCodes(const uint8_t* pixels, size_t n, int bits, LzwCodes& out, size_t limit, int leastBits,
                 int widest) {
    Cutter coder(bits, out, n, limit, leastBits, widest);
    Strings& strings = coder.strings();
    if (n == 0) return coder.finish(-1);
    uint32_t prefix = pixels[0];
    for (size_t i = 1; i < n; ++i) {
        const uint32_t c = pixels[i];
        uint32_t at = 0;
        const int code = strings.find(prefix, c, at);
        if (code >= 0) {
            prefix = uint32_t(code);
            continue;
        }
        coder.put(prefix, at, c);
        if (coder.over()) return coder.giveUp();
        prefix = c;
        if (i + 2 < n && pixels[i + 1] == c && pixels[i + 2] == c) {
            // A string begins with a run: while the run is longer than the
            // longest run of c the table knows, that run is a string and
            // with one pixel more a new one.
            size_t left = runOf(pixels, i, n, uint8_t(c));
            for (;;) {
                uint32_t known = strings.longest(c);
                int longer = -1;
                while (known < left && (longer = strings.find(strings.run(c, known), c, at)) >= 0) {
                    strings.learn(c, uint16_t(longer));
                    ++known;
                }
                if (left <= known) break;
                coder.put(strings.run(c, known), at, c, true);
                if (coder.over()) return coder.giveUp();
                i += known, left -= known;
            }
            prefix = strings.run(c, uint32_t(left));
            i += left - 1;
        }
    }
    return coder.finish(int(prefix));
}

bool gifLzwServes(const LzwCodes& c, int bits) {
    return c.room <= roomAt(bits);
}

size_t gifLzwSize(size_t strings, int bits, size_t room) {
    const int m = codeSize(bits);
    if (room == 0) room = roomAt(m);
    // The codes' widths as the coder gives them: from m + 1 bits, one more
    // once the last code added needs it, back to m + 1 after a clear code.
    int width = m + 1;
    uint32_t last = (1u << m) + 1;
    size_t since = 0;                  // strings added since the clear
    uint64_t total = uint64_t(width);  // the clear code
    size_t adds = strings > 0 ? strings - 1 : 0;
    while (adds > 0) {
        size_t take = std::min(adds, room - since);
        if (width < 12) take = std::min(take, size_t((1u << width) - last));
        total += uint64_t(take) * uint64_t(width);
        last += uint32_t(take);
        since += take;
        adds -= take;
        if (width < 12 && last == (1u << width)) ++width;
        if (since == room) {
            total += uint64_t(width);  // the clear code of a full table
            width = m + 1;
            last = (1u << m) + 1;
            since = 0;
        }
    }
    if (strings > 0) total += uint64_t(width);  // the last string
    total += uint64_t(width);                   // the end code
    const size_t bytes = size_t((total + 7) / 8);
    return 1 + bytes + (bytes + 254) / 255 + 1;
}

void gifLzwPack(const LzwCodes& c, const uint8_t* renumber, int bits, std::vector<uint8_t>& out) {
    const int m = codeSize(bits);
    const uint32_t clear = 1u << m, from = 1u << c.bits;
    const size_t k = c.codes.size();
    // The codes into plain bytes, 32 bits stored at a time, then into
    // sub-blocks.
    static thread_local std::vector<uint8_t, Uncleared<uint8_t>> packed;
    packed.resize(2 * k + 16);
    uint8_t* p = packed.data();
    uint64_t acc = 0;
    int have = 0;
    auto put = [&](uint32_t code, int width) {
        acc |= uint64_t(code) << have;
        have += width;
        if (have >= 32) {
            const uint32_t low = uint32_t(acc);
            std::memcpy(p, &low, 4);
            p += 4;
            acc >>= 32;
            have -= 32;
        }
    };
    // Each code of theirs as it is given here: a table of all 4096 where
    // there are more codes than that.
    static thread_local uint16_t as[4096];
    const bool table = k >= 4096;
    if (table)
        for (uint32_t x = 0; x < 4096; ++x)
            as[x] = uint16_t(x < from ? (renumber ? renumber[x] : x) : x - from + clear);
    auto code = [&](uint32_t x) {
        return table ? uint32_t(as[x]) : x < from ? (renumber ? renumber[x] : x) : x - from + clear;
    };
    int width = m + 1;
    uint32_t last = clear + 1;
    const uint32_t full = clear + 1 + uint32_t(c.room);
    put(clear, width);
    // The codes between two changes of width (or a clear code), each run
    // of them at one width.
    const size_t strings = k > 0 ? k - 1 : 0;
    for (size_t i = 0; i < strings;) {
        const uint32_t untilWider = width < 12 ? (1u << width) - last : 4096 - last;
        const size_t run = std::min<size_t>({strings - i, untilWider, full - last});
        for (size_t j = i; j < i + run; ++j) put(code(c.codes[j]), width);
        i += run;
        last += uint32_t(run);
        if (last >= (1u << width)) ++width;
        if (last == full) {
            put(clear, width);
            width = m + 1;
            last = clear + 1;
        }
    }
    if (k > 0) put(code(c.codes[k - 1]), width);
    put(clear + 1, width);
    for (; have > 0; have -= 8, acc >>= 8) *p++ = uint8_t(acc);
    const size_t bytes = size_t(p - packed.data());
    const size_t at = out.size();
    out.resize(at + 1 + bytes + (bytes + 254) / 255 + 1);
    uint8_t* o = out.data() + at;
    *o++ = uint8_t(m);
    for (size_t done = 0; done < bytes; done += 255) {
        const size_t block = std::min<size_t>(255, bytes - done);
        *o++ = uint8_t(block);
        std::memcpy(o, packed.data() + done, block);
        o += block;
    }
    *o = 0;
}

namespace {

LzwCodes& scratch() {
    static thread_local LzwCodes codes;
    return codes;
}

}  // namespace

bool gifLzw(const uint8_t* pixels, size_t n, int bits, std::vector<uint8_t>& out, size_t limit) {
    LzwCodes& c = scratch();
    if (!gifLzwCodes(pixels, n, bits, c, limit)) return false;
    gifLzwPack(c, nullptr, bits, out);
    return true;
}

bool gifLzwWild(const uint8_t* pixels, const uint8_t* wild, uint8_t transparent, size_t n, int bits,
                std::vector<uint8_t>& out, size_t limit) {
    LzwCodes& c = scratch();
    if (!gifLzwWildCodes(pixels, wild, transparent, n, bits, c, limit)) return false;
    gifLzwPack(c, nullptr, bits, out);
    return true;
}

}  // namespace recording
