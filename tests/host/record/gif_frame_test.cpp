// A frame's coding against the codings it chooses among: a large frame is
// coded in one kind chosen from a sample of its rows, which must be the
// kind that codes it shortest where the kinds differ (within a hundredth
// where they are close).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/record/gif_frame.h"
#include "host/record/gif_lzw.h"

namespace {

TEST(GifFrame, ALargeFrameIsCodedInItsShortestKind) {
    constexpr int kW = 320, kH = 200, kColours = 15;
    const struct {
        const char* what;
        int sameEvery;  // one pixel in so many left as shown (0: the top half)
        bool noise;     // the colours noise, else bands of 8 rows
    } kCases[] = {
        {"the top half left as shown, noise (transparent far shorter)", 0, true},
        {"a pixel in 50 left as shown, bands (transparent far longer)", 50, false},
        {"a pixel in 3 left as shown, bands", 3, false},
        {"a pixel in 9 left as shown, noise", 9, true},
    };
    recording::gif::Table global;
    for (int i = 0; i < kColours; ++i) global.add(uint32_t(i * 0x111111));
    uint32_t seed = 23;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        recording::gif::Shape s;
        s.r = {0, 0, kW, kH};
        const size_t n = size_t(kW) * kH;
        s.colours.resize(n), s.same.resize(n), s.global.resize(n);
        for (size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int g = c.noise ? int((seed >> 16) % kColours) : int((i / kW / 8) % kColours);
            s.global[i] = int16_t(g);
            s.colours[i] = global.colours[size_t(g)];
            s.same[i] = c.sameEvery == 0 ? i < n / 2 : (seed >> 8) % unsigned(c.sameEvery) == 0;
        }
        std::vector<recording::gif::Bytes> outs;
        ASSERT_TRUE(recording::gif::codeFrame(s, 10, global, {4}, outs));
        ASSERT_EQ(outs.size(), 1u);
        // Each kind with the global table, the whole frame coded.
        std::vector<uint8_t> opaque(n), transparent(n), wild(n);
        for (size_t i = 0; i < n; ++i) {
            opaque[i] = uint8_t(s.global[i]);
            transparent[i] = s.same[i] ? uint8_t(kColours) : opaque[i];
            wild[i] = s.same[i];
        }
        std::vector<uint8_t> a, b, w;
        recording::gifLzw(opaque.data(), n, 4, a);
        recording::gifLzw(transparent.data(), n, 4, b);
        recording::gifLzwWild(opaque.data(), wild.data(), uint8_t(kColours), n, 4, w);
        const size_t shortest = 18 + std::min({a.size(), b.size(), w.size()});
        EXPECT_LE(outs[0].size() * 100, shortest * 101)
            << "opaque " << a.size() << ", transparent " << b.size() << ", free " << w.size();
    }
}

}  // namespace
