// The GIF LZW coder against ffmpeg's GIF decoder: images that fill the
// code table many times over (clear codes), the narrowest codes, one pixel;
// the coder of pixels that may be transparent (wild) gives each of them its
// colour or the transparent number, the others exactly theirs, and codes
// runs with wild pixels in them shorter than with those pixels transparent
// (on noise it may not: the writer codes both and keeps the shorter).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "host/record/gif_lzw.h"
#include "support/process.h"

namespace {

// A GIF of one w x h image of the pixels given, its table a grey ramp of
// 1 << bits entries (entry i grey i), so the grey levels decoded are the
// colour numbers.
std::vector<uint8_t> oneImageGif(const std::vector<uint8_t>& pixels, int w, int h, int bits,
                                 const std::vector<uint8_t>* wild = nullptr, uint8_t transparent = 0) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                              uint8_t(0x80 | (bits - 1)), 0, 0};
    for (int i = 0; i < (1 << bits); ++i) g.insert(g.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
    if (wild) recording::gifLzwWild(pixels.data(), wild->data(), transparent, pixels.size(), bits, g);
    else recording::gifLzw(pixels.data(), pixels.size(), bits, g);
    g.push_back(0x3B);
    return g;
}

TEST(GifLzw, FfmpegDecodesWhatItCodes) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ztest::ScratchDir dir("zantor-lzw");
    const struct {
        int w, h, bits;
        const char* what;
    } kCases[] = {
        {640, 480, 8, "noise: the table fills and is cleared again and again"},
        {301, 77, 8, "runs and noise"},
        {97, 33, 1, "two colours, coded with 2 bits"},
        {64, 64, 3, "eight colours"},
        {1, 1, 8, "one pixel"},
    };
    uint32_t seed = 99;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels(size_t(c.w) * c.h);
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            bool run = c.w == 301 && (i / 500) % 2 == 0;
            pixels[i] = uint8_t(run ? (i / 500) & ((1 << c.bits) - 1) : (seed >> 16) & ((1 << c.bits) - 1));
        }
        std::vector<uint8_t> gif = oneImageGif(pixels, c.w, c.h, c.bits);
        std::ofstream(dir / "x.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), long(gif.size()));
        ztest::RunResult r = ztest::runCaptured(
            "ffmpeg -v error -i " + ztest::shellQuoted((dir / "x.gif").string()) + " -f rawvideo -pix_fmt gray -y " +
                ztest::shellQuoted((dir / "x.raw").string()),
            dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string raw = ztest::slurp(dir / "x.raw");
        ASSERT_EQ(raw.size(), pixels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i) wrong += uint8_t(raw[i]) != pixels[i];
        EXPECT_EQ(wrong, 0u);
    }
}

// ffmpeg's reading of a one-image GIF: a grey level a pixel.
std::string decoded(const ztest::ScratchDir& dir, const std::vector<uint8_t>& gif) {
    std::ofstream(dir / "x.gif", std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), long(gif.size()));
    ztest::RunResult r = ztest::runCaptured("ffmpeg -v error -i " + ztest::shellQuoted((dir / "x.gif").string()) +
                                                " -f rawvideo -pix_fmt gray -y " +
                                                ztest::shellQuoted((dir / "x.raw").string()),
                                            dir);
    EXPECT_EQ(r.code, 0) << r.err;
    return ztest::slurp(dir / "x.raw");
}

TEST(GifLzw, WildPixelsTakeTheirColourOrTransparency) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ztest::ScratchDir dir("zantor-lzw");
    const struct {
        int w, h, bits;
        int wildEvery;  // a pixel in so many is wild (left as shown)
        bool shorter;   // than with the wild pixels transparent
        const char* what;
    } kCases[] = {
        {640, 480, 8, 2, false, "half of the pixels wild, noise: clear codes"},
        {320, 200, 4, 8, true, "bands of colour with a few wild pixels in them"},
        {300, 100, 2, 1, false, "every pixel wild"},
        {17, 3, 1, 3, false, "two colours"},
    };
    uint32_t seed = 7;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint8_t t = uint8_t((1 << c.bits) - 1);
        std::vector<uint8_t> pixels(size_t(c.w) * c.h), wild(pixels.size()), allT(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            bool band = c.bits == 4;
            pixels[i] = uint8_t(band ? (i / 640) % t : (seed >> 16) % t);
            wild[i] = (seed >> 8) % unsigned(c.wildEvery) == 0;
            allT[i] = wild[i] ? t : pixels[i];
        }
        std::vector<uint8_t> gif = oneImageGif(pixels, c.w, c.h, c.bits, &wild, t);
        std::string raw = decoded(dir, gif);
        ASSERT_EQ(raw.size(), pixels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            wrong += !(uint8_t(raw[i]) == pixels[i] || (wild[i] && uint8_t(raw[i]) == t));
        EXPECT_EQ(wrong, 0u);
        std::vector<uint8_t> plain = oneImageGif(allT, c.w, c.h, c.bits);
        if (c.shorter) EXPECT_LT(gif.size() * 10, plain.size() * 9) << gif.size() << " against " << plain.size();
    }
}

}  // namespace

// A limit on the data's length: a coding that fits is the same bytes as
// without one, one that does not is given up (false); both coders.
TEST(GifLzw, GivesUpPastTheLimit) {
    std::vector<uint8_t> pixels(320 * 200), wild(pixels.size());
    uint32_t seed = 3;
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels[i] = uint8_t((seed >> 16) & 15);
        wild[i] = (seed >> 8) % 4 == 0;
    }
    for (bool withWild : {false, true}) {
        SCOPED_TRACE(withWild ? "wild" : "plain");
        auto code = [&](size_t limit, std::vector<uint8_t>& out) {
            out.clear();
            return withWild ? recording::gifLzwWild(pixels.data(), wild.data(), 15, pixels.size(), 4, out, limit)
                            : recording::gifLzw(pixels.data(), pixels.size(), 4, out, limit);
        };
        std::vector<uint8_t> whole, out;
        ASSERT_TRUE(code(recording::kNoLimit, whole));
        // The terminator comes after the last block: a limit one short of
        // the whole still holds every block.
        for (size_t limit : {whole.size() + 1, whole.size(), whole.size() - 1}) {
            EXPECT_TRUE(code(limit, out)) << limit;
            EXPECT_EQ(out, whole);
        }
        for (size_t limit : {whole.size() - 2, whole.size() / 2, size_t(0)}) EXPECT_FALSE(code(limit, out)) << limit;
    }
}

// One cutting into strings serves other numberings of the same pixels and
// other code sizes whose table holds as many strings: packed so, it is the
// coding of the renumbered pixels at that size, byte for byte, of the size
// gifLzwSize tells; a table begun again before it is full still decodes.
TEST(GifLzw, OneCuttingServesEveryNumberingAndSize) {
    const struct {
        int w, h;
        int cutBits, widest, packBits;
        bool reverse;  // renumbered v -> 15 - v
        bool serves;
        const char* what;
    } kCases[] = {
        {320, 200, 4, 0, 4, true, true, "the same size renumbered, the table filled again and again"},
        {40, 30, 8, 0, 4, false, true, "a narrower size, the table never full"},
        {320, 200, 4, 8, 8, true, true, "a wider size, the table begun again where the wider one is full"},
        {320, 200, 4, 0, 8, false, false, "a wider size whose table holds fewer strings"},
    };
    uint32_t seed = 11;
    std::vector<uint8_t> pixels, renumbered;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        pixels.resize(size_t(c.w) * c.h);
        renumbered.resize(pixels.size());
        uint8_t map[256];
        for (int v = 0; v < 256; ++v) map[v] = uint8_t(c.reverse && v < 16 ? 15 - v : v);
        for (size_t i = 0; i < pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            pixels[i] = uint8_t((i / 7) % 3 == 0 ? (i / 21) & 15 : (seed >> 16) & 15);
            renumbered[i] = map[pixels[i]];
        }
        recording::LzwCodes codes;
        ASSERT_TRUE(recording::gifLzwCodes(pixels.data(), pixels.size(), c.cutBits, codes, recording::kNoLimit, 0,
                                           c.widest));
        EXPECT_EQ(recording::gifLzwServes(codes, c.packBits), c.serves);
        if (!c.serves) continue;
        std::vector<uint8_t> packed, direct;
        recording::gifLzwPack(codes, c.reverse ? map : nullptr, c.packBits, packed);
        ASSERT_TRUE(recording::gifLzw(renumbered.data(), renumbered.size(), c.packBits, direct));
        EXPECT_EQ(packed, direct);
        EXPECT_EQ(recording::gifLzwSize(codes.codes.size(), c.packBits, codes.room), packed.size());
    }
}

TEST(GifLzw, ATableBegunAgainEarlyDecodes) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    ztest::ScratchDir dir("zantor-lzw");
    std::vector<uint8_t> pixels(320 * 200);
    uint32_t seed = 5;
    for (uint8_t& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t((seed >> 16) & 7);
    }
    // Cut at 3 bits with the table begun again where an 8-bit one is full.
    recording::LzwCodes codes;
    ASSERT_TRUE(recording::gifLzwCodes(pixels.data(), pixels.size(), 3, codes, recording::kNoLimit, 0, 8));
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 64, 1, 200, 0, 0x82, 0, 0};
    for (int i = 0; i < 8; ++i) g.insert(g.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 64, 1, 200, 0, 0});
    const size_t at = g.size();
    recording::gifLzwPack(codes, nullptr, 3, g);
    EXPECT_EQ(g.size() - at, recording::gifLzwSize(codes.codes.size(), 3, codes.room));
    g.push_back(0x3B);
    std::string raw = decoded(dir, g);
    ASSERT_EQ(raw.size(), pixels.size());
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) wrong += uint8_t(raw[i]) != pixels[i];
    EXPECT_EQ(wrong, 0u);
}

// The cutting is the greedy one, string for string, however the pixels run:
// held against a plain coder of a map of strings, on long runs (longer than
// any run the table knows, so the runs' own path codes them), runs broken
// by other pixels, noise that fills the table, and runs across a table
// begun again.
TEST(GifLzw, RunsAreCutAsTheGreedyCoderCutsThem) {
    auto plain = [](const std::vector<uint8_t>& px, int bits, size_t room) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> table;
        const uint32_t first = (1u << bits) + 2;
        uint32_t next = first;
        std::vector<uint16_t> codes;
        if (px.empty()) return codes;
        uint32_t prefix = px[0];
        for (size_t i = 1; i < px.size(); ++i) {
            auto at = table.find({prefix, px[i]});
            if (at != table.end()) {
                prefix = at->second;
                continue;
            }
            codes.push_back(uint16_t(prefix));
            table[{prefix, px[i]}] = next++;
            if (next - first == room) table.clear(), next = first;
            prefix = px[i];
        }
        codes.push_back(uint16_t(prefix));
        return codes;
    };
    const struct {
        const char* what;
        int bits;
        std::vector<std::pair<int, int>> runs;  // (colour, length), colour -1 for noise
    } kCases[] = {
        {"one colour, far longer than any run known", 8, {{5, 200000}}},
        {"runs of two colours taking turns", 4, {{1, 3000}, {2, 40}, {1, 5000}, {2, 4000}, {1, 3}, {2, 70000}}},
        {"runs between noise that fills the table", 8, {{-1, 30000}, {7, 900}, {-1, 20000}, {7, 60000}, {-1, 9}}},
        {"short runs", 2, {{0, 3}, {1, 4}, {0, 2}, {3, 3}, {-1, 5000}, {3, 3}, {3, 1}}},
        {"a run of three at the end", 8, {{-1, 100}, {9, 3}}},
    };
    uint32_t seed = 17;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> px;
        for (auto [colour, length] : c.runs)
            for (int k = 0; k < length; ++k) {
                seed = seed * 1103515245u + 12345u;
                px.push_back(uint8_t(colour >= 0 ? colour : (seed >> 16) & ((1u << c.bits) - 1)));
            }
        for (int widest : {0, 8}) {
            recording::LzwCodes codes;
            ASSERT_TRUE(recording::gifLzwCodes(px.data(), px.size(), c.bits, codes, recording::kNoLimit, 0, widest));
            EXPECT_EQ(std::vector<uint16_t>(codes.codes.begin(), codes.codes.end()),
                      plain(px, std::max(c.bits, 2), codes.room))
                << "widest " << widest;
        }
    }
}
