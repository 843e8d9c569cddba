// FLI and FLC: the chunks' payload encoders (palette, BYTE_RUN, DELTA_FLI,
// DELTA_FLC) and their packet helpers.
#include <algorithm>
#include <cstdio>

#include "encoder/encoder.h"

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

}  // namespace enc
