#include "decode/deep_pixels.h"

#include "anim/format.h"

namespace {

constexpr uint32_t kNowhere = 0xF0000000u;
// Screen bytes gathered before they are written: a whole number of pixels
// of every size.
constexpr uint16_t kGather = 240;
// Literal pixels asked for at once (within the reader's look-ahead).
constexpr uint16_t kLiteralPixels = 64;

inline uint8_t widen5(uint32_t c) {
    return uint8_t((c << 3) | (c >> 2));
}
inline uint8_t widen6(uint32_t c) {
    return uint8_t((c << 2) | (c >> 4));
}

// A pixel of the file's format as the screen's bytes, low byte first.
uint32_t convertPixel(uint32_t p, uint8_t from, uint8_t to) {
    uint32_t r, g, b;
    if (from == PF_RGB555) {
        r = widen5((p >> 10) & 31), g = widen5((p >> 5) & 31), b = widen5(p & 31);
    } else if (from == PF_RGB565) {
        r = widen5((p >> 11) & 31), g = widen6((p >> 5) & 63), b = widen5(p & 31);
    } else {
        r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    }
    if (to == PF_RGB555) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    if (to == PF_RGB565) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}

// The span writers: inline on Linux, where the window may be plain memory;
// the DOS program takes the out-of-line ones, which keeps its code small.
#if defined(ZANTOR_DOS_TARGET)
inline void putSpan(Surface& s, uint32_t address, FarPtr far, const uint8_t*, uint32_t n) {
    copySpan(s, address, far, uint16_t(n));
}
inline void putPairs(Surface& s, uint32_t address, uint16_t pair, uint32_t n) {
    fillPairBytes(s, address, pair, n);
}
inline void putZeros(Surface& s, uint32_t address, uint32_t n) {
    fillSpan(s, address, 0, uint16_t(n));
}
#else
inline void putSpan(Surface& s, uint32_t address, FarPtr far, const uint8_t* plain, uint32_t n) {
    copySpanAt(s, address, far, uint16_t(n), plain);
}
inline void putPairs(Surface& s, uint32_t address, uint16_t pair, uint32_t n) {
    fillPairBytesAt(s, address, pair, n);
}
inline void putZeros(Surface& s, uint32_t address, uint32_t n) {
    fillSpanAt(s, address, 0, uint16_t(n));
}
#endif

#if defined(ZANTOR_DOS_TARGET)
#define DEEP_CALL [[gnu::noinline]]
#else
#define DEEP_CALL
#endif

// The reader's operations, out of line in the DOS program.
template <class In>
DEEP_CALL bool need(In& in, uint16_t n) {
    return in.has(n);
}
template <class In>
DEEP_CALL uint8_t next(In& in) {
    return in.byte();
}
template <class In>
DEEP_CALL uint16_t nextWord(In& in) {
    return in.word();
}
template <class In>
DEEP_CALL FarPtr passOver(In& in, uint16_t n) {
    return in.take(n);
}

// Writes the pixels of one line after another, gathering converted pixels
// into spans.
struct DeepWriter {
    Surface& s;
    uint8_t from, to;  // pixel formats of the file and the screen
    uint8_t inBytes, outBytes;
    bool same;         // the file's bytes are the screen's
    uint32_t line;     // linear address of the line's start
    uint32_t x;        // the next pixel's column
    uint32_t gatherX;  // the column of the first gathered pixel
    uint16_t used;     // gathered bytes
    uint32_t partial;  // bytes of a pixel fed one by one
    uint8_t have;
    uint8_t gather[kGather];

    DeepWriter(Surface& surface)
        : s(surface),
          from(surface.fileFormat),
          to(surface.screenFormat),
          inBytes(pixelBytes(from)),
          outBytes(pixelBytes(to)),
          same(from == to),
          line(kNowhere),
          x(0),
          gatherX(0),
          used(0),
          partial(0),
          have(0) {}
    ~DeepWriter() { flush(); }  // what a cut chunk drew stays
    DeepWriter(const DeepWriter&) = delete;
    DeepWriter& operator=(const DeepWriter&) = delete;

    // Bytes of a span of n from byte column at that lie left of the screen's edge.
    uint32_t visible(uint32_t at, uint32_t n) const {
        if (at >= s.screenWidth) return 0;
        const uint32_t room = s.screenWidth - at;
        return n < room ? n : room;
    }
    DEEP_CALL void startLine(uint32_t y) {
        flush();
        line = y > 0xFFFF ? kNowhere : y * s.pitch;
        if (line >= kNowhere) line = kNowhere;
        x = gatherX = 0;
        have = 0;
    }
    DEEP_CALL void skip(uint32_t n) {
        flush();
        x += n;
        gatherX = x;
    }
    DEEP_CALL void flush() {
        if (used) {
            const uint32_t at = gatherX * outBytes;
            if (const uint32_t v = visible(at, used))
                putSpan(s, line + at, nearToFar(gather, sizeof gather), gather, v);
        }
        used = 0;
        gatherX = x;
    }
    DEEP_CALL void pixel(uint32_t p) {
        const uint32_t v = same ? p : convertPixel(p, from, to);
        for (uint8_t i = 0; i < outBytes; ++i) gather[used++] = uint8_t(v >> (8 * i));
        ++x;
        if (used + outBytes > kGather) flush();
    }
    DEEP_CALL void run(uint32_t p, uint32_t n) {
        if (outBytes == 2 && n > 1) {
            flush();
            const uint32_t at = x * 2;
            const uint16_t v = uint16_t(same ? p : convertPixel(p, from, to));
            if (const uint32_t bytes = visible(at, n * 2)) putPairs(s, line + at, v, bytes);
            x += n;
            gatherX = x;
            return;
        }
        for (uint32_t i = 0; i < n; ++i) pixel(p);
    }
    // One byte of the file's pixels, in order.
    DEEP_CALL void byte(uint8_t b) {
        partial |= uint32_t(b) << (8 * have);
        if (++have == inBytes) {
            pixel(partial);
            partial = 0;
            have = 0;
        }
    }
    // n literal pixels from the reader.
    template <class In>
    DEEP_CALL bool literal(In& in, uint32_t n) {
        while (n) {
            const uint16_t k = uint16_t(n < kLiteralPixels ? n : kLiteralPixels);
            const uint16_t bytes = uint16_t(k * inBytes);
            if (!need(in, bytes)) return false;
            if (same) {
                flush();
                const uint8_t* plain = in.plainAt();
                const FarPtr far = passOver(in, bytes);
                const uint32_t at = x * outBytes;
                if (const uint32_t v = visible(at, bytes)) putSpan(s, line + at, far, plain, v);
                x += k;
                gatherX = x;
            } else {
                for (uint16_t i = 0; i < k; ++i) pixel(readPixel(in));
            }
            n -= k;
        }
        return true;
    }
    template <class In>
    DEEP_CALL uint32_t readPixel(In& in) {
        uint32_t p = next(in);
        p |= uint32_t(next(in)) << 8;
        if (inBytes == 3) p |= uint32_t(next(in)) << 16;
        return p;
    }
};

// The byte runs: units of pixels, or of the bytes of the line's pixels.
template <class In>
void byteRun(In& in, DeepWriter& out, bool ofBytes) {
    const uint8_t unit = ofBytes ? 1 : out.inBytes;
    const uint32_t width = uint32_t(out.s.width) * (ofBytes ? out.inBytes : 1);
    for (uint32_t y = 0; y < out.s.height; ++y) {
        if (!need(in, 1)) return;
        next(in);  // the packet count, which writers may leave 0
        out.startLine(y);
        uint32_t x = 0;
        while (x < width) {
            if (!need(in, 1)) return;
            const int8_t count = int8_t(next(in));
            const uint32_t n = count >= 0 ? uint32_t(count) : uint32_t(-int32_t(count));
            const uint32_t shown = n < width - x ? n : width - x;
            if (count >= 0) {
                if (!need(in, unit)) return;
                const uint32_t u = ofBytes ? next(in) : out.readPixel(in);
                if (!ofBytes)
                    out.run(u, shown);
                else
                    for (uint32_t i = 0; i < shown; ++i) out.byte(uint8_t(u));
            } else if (ofBytes) {
                if (!need(in, uint16_t(n))) return;
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t b = next(in);
                    if (i < shown) out.byte(b);
                }
            } else {
                if (!out.literal(in, shown)) return;
                // The pixels beyond the line's end are read and not drawn.
                for (uint32_t rest = (n - shown) * unit; rest;) {
                    const uint16_t k = uint16_t(rest < kGather ? rest : kGather);
                    if (!need(in, k)) return;
                    passOver(in, k);
                    rest -= k;
                }
            }
            x += n;
        }
    }
    out.flush();
}

template <class In>
void copyOfPixels(In& in, DeepWriter& out) {
    for (uint32_t y = 0; y < out.s.height; ++y) {
        out.startLine(y);
        if (!out.literal(in, out.s.width)) return;
    }
    out.flush();
}

template <class In>
void deltaOfPixels(In& in, DeepWriter& out) {
    if (!need(in, 2)) return;
    uint16_t lines = nextWord(in);
    if (lines & 0x8000) return;  // not a line count: the chunk is damaged
    uint32_t y = 0;
    while (lines) {
        if (!need(in, 2)) return;
        const uint16_t w = nextWord(in);
        if (w & 0x8000) {
            y += 0x10000u - w;
            continue;
        }
        out.startLine(y);
        for (uint16_t p = 0; p < w; ++p) {
            if (!need(in, 2)) return;
            out.skip(next(in));
            const int8_t count = int8_t(next(in));
            if (count >= 0) {
                if (!out.literal(in, uint32_t(count))) return;
            } else {
                if (!need(in, out.inBytes)) return;
                out.run(out.readPixel(in), uint32_t(-int32_t(count)));
            }
        }
        out.flush();
        ++y;
        --lines;
    }
}

void clearPixels(DeepWriter& out) {
    const uint32_t bytes = uint32_t(out.s.width) * out.outBytes;
    for (uint32_t y = 0; y < out.s.height; ++y) {
        out.startLine(y);
        if (const uint32_t v = out.visible(0, bytes)) putZeros(out.s, out.line, v);
    }
}

}  // namespace

void drawDeepChunk(uint16_t type, Reader& payload, Surface& s) {
    DeepWriter out(s);
    switch (type) {
        case FLH_BYTE_RUN:
        case BYTE_RUN: {
            const bool ofBytes = type == BYTE_RUN && out.inBytes == 2;
            withReader(payload, [&](auto& in) { byteRun(in, out, ofBytes); });
            break;
        }
        case FLH_COPY:
        case FLI_COPY:
            withReader(payload, [&](auto& in) { copyOfPixels(in, out); });
            break;
        case FLH_DELTA:
        case DELTA_FLC:
            withReader(payload, [&](auto& in) { deltaOfPixels(in, out); });
            break;
        case BLACK:
            clearPixels(out);
            break;
        default:
            break;  // palettes and stamps have nothing to draw here
    }
}
