#include "host/record/thumbnail.h"

#include <algorithm>
#include <vector>

#include "host/record/recording.h"

namespace thumbnail {

namespace {

// How much of each source pixel along one axis falls into each output
// pixel: source pixel i covers [i * out, (i + 1) * out) and output pixel o
// covers [o * in, (o + 1) * in) in units of 1 / (in * out).
struct Span {
    uint32_t first;
    std::vector<uint32_t> weights;  // of source pixels first, first + 1, ...
};

std::vector<Span> spans(uint32_t in, uint32_t out) {
    std::vector<Span> s(out);
    for (uint32_t o = 0; o < out; ++o) {
        uint64_t lo = uint64_t(o) * in, hi = uint64_t(o + 1) * in;
        s[o].first = uint32_t(lo / out);
        for (uint64_t i = s[o].first; i * out < hi; ++i) {
            uint64_t a = std::max<uint64_t>(lo, i * out), b = std::min<uint64_t>(hi, (i + 1) * out);
            s[o].weights.push_back(uint32_t(b - a));
        }
    }
    return s;
}

}  // namespace

bool oneColour(const emu::Picture& p) {
    for (uint32_t c : p.rgb)
        if (c != p.rgb[0]) return false;
    return true;
}

void fittedSize(uint32_t w, uint32_t h, uint32_t size, uint32_t& outW, uint32_t& outH) {
    outW = w;
    outH = h;
    if (w <= size && h <= size) return;
    if (w >= h) {
        outW = size;
        outH = std::max<uint32_t>(1, uint32_t((uint64_t(h) * size * 2 + w) / (2 * uint64_t(w))));
    } else {
        outH = size;
        outW = std::max<uint32_t>(1, uint32_t((uint64_t(w) * size * 2 + h) / (2 * uint64_t(h))));
    }
}

emu::Picture fitted(const emu::Picture& screen, uint32_t size) {
    emu::Picture p = recording::shaped(screen, recording::Aspect::FourThree);
    uint32_t ow, oh;
    fittedSize(p.width, p.height, size, ow, oh);
    if (ow == p.width && oh == p.height) return p;
    const std::vector<Span> xs = spans(p.width, ow), ys = spans(p.height, oh);
    // Across first (sums of weight times value, each channel), then down.
    std::vector<uint64_t> across(size_t(p.height) * ow * 3);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < ow; ++x) {
            uint64_t* sum = &across[(size_t(y) * ow + x) * 3];
            const uint32_t* row = &p.rgb[size_t(y) * p.width];
            for (size_t k = 0; k < xs[x].weights.size(); ++k) {
                uint32_t c = row[xs[x].first + k], wgt = xs[x].weights[k];
                sum[0] += uint64_t(c >> 16 & 0xFF) * wgt;
                sum[1] += uint64_t(c >> 8 & 0xFF) * wgt;
                sum[2] += uint64_t(c & 0xFF) * wgt;
            }
        }
    emu::Picture out;
    out.width = uint16_t(ow);
    out.height = uint16_t(oh);
    out.graphics = p.graphics;
    out.rgb.resize(size_t(ow) * oh);
    const uint64_t area = uint64_t(p.width) * p.height;  // the weights of one output pixel sum to this
    for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x) {
            uint64_t sum[3] = {0, 0, 0};
            for (size_t k = 0; k < ys[y].weights.size(); ++k) {
                const uint64_t* a = &across[(size_t(ys[y].first + k) * ow + x) * 3];
                for (int c = 0; c < 3; ++c) sum[c] += a[c] * ys[y].weights[k];
            }
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c) rgb = rgb << 8 | uint32_t((sum[c] + area / 2) / area);
            out.rgb[size_t(y) * ow + x] = rgb;
        }
    return out;
}

}  // namespace thumbnail
