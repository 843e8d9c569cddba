// The codings of a frame: for each the choices that matter are all coded
// and the smallest kept.
#include "host/record/gif_frame.h"

#include <algorithm>

namespace recording {
namespace gif {

void frameHead(Bytes& f, Region r, uint32_t delayCs, int transparent, const Table* local, int bits) {
    const uint8_t gce[] = {0x21, 0xF9, 0x04, uint8_t(1 << 2 | (transparent >= 0 ? 1 : 0))};
    f.insert(f.end(), gce, gce + 4);
    put16(f, std::min<uint32_t>(delayCs, 0xFFFF));
    f.push_back(uint8_t(transparent >= 0 ? transparent : 0));
    f.push_back(0);
    f.push_back(0x2C);
    put16(f, unsigned(r.x));
    put16(f, unsigned(r.y));
    put16(f, unsigned(r.w));
    put16(f, unsigned(r.h));
    f.push_back(local ? uint8_t(0x80 | (bits - 1)) : 0);
    if (local) local->write(f, bits);
}

bool codeFrame(const Shape& s, uint32_t delayCs, const Table& global, int bits, Bytes& out, bool withGlobal, bool local,
               size_t bound) {
    const size_t n = s.colours.size();
    out.clear();
    bool inGlobal = bits > 0 && withGlobal, changedInGlobal = inGlobal;
    for (size_t i = 0; i < n && (inGlobal || changedInGlobal); ++i)
        if (s.global[i] < 0) {
            inGlobal = false;
            if (!s.same[i]) changedInGlobal = false;
        }
    const bool anySame = std::find(s.same.begin(), s.same.end(), 1) != s.same.end();
    const bool globalSpare = bits > 0 && global.size() < (size_t(1) << bits);

    // The frame's own tables: the colours of the whole rectangle, and of
    // its changed pixels (with an entry for transparency after them).
    Table all, changedOnly;
    std::vector<uint8_t> allPixels, changedPixels;
    bool allFit = false, changedFit = false;
    if (local) {
        allPixels.resize(n), changedPixels.resize(n);
        allFit = changedFit = true;
        bool numbered = std::all_of(s.global.begin(), s.global.end(), [](int16_t g) { return g >= 0; });
        if (numbered) {
            // Every colour has its global number: tables by number.
            int16_t allOf[256], changedOf[256];
            std::fill(allOf, allOf + 256, -1);
            std::fill(changedOf, changedOf + 256, -1);
            for (size_t i = 0; i < n; ++i) {
                int g = s.global[i];
                if (allOf[g] < 0) allOf[g] = int16_t(all.colours.size()), all.colours.push_back(global.colours[g]);
                allPixels[i] = uint8_t(allOf[g]);
                if (s.same[i]) continue;
                if (changedOf[g] < 0)
                    changedOf[g] = int16_t(changedOnly.colours.size()), changedOnly.colours.push_back(global.colours[g]);
                changedPixels[i] = uint8_t(changedOf[g]);
            }
        } else {
            for (size_t i = 0; i < n && (allFit || changedFit); ++i) {
                if (allFit) {
                    int a = all.add(s.colours[i]);
                    allFit = a >= 0;
                    allPixels[i] = uint8_t(a);
                }
                if (changedFit && !s.same[i]) {
                    int c = changedOnly.add(s.colours[i]);
                    changedFit = c >= 0;
                    changedPixels[i] = uint8_t(c);
                }
            }
        }
        if (changedOnly.size() == 256) changedFit = false;  // no entry left for transparency
    }

    std::vector<uint8_t> pixels(n), wild(n);
    Bytes data, f;
    bool have = false;
    // With wild: the pixels left as shown may be their colour or
    // transparent, whichever codes shorter (gifLzwWild).
    // A coding is given up as soon as it is longer than the shortest so
    // far (its head and data could only come to more).
    auto consider = [&](const Table* table, int codeBits, int transparent, bool wildToo = false) {
        f.clear();
        frameHead(f, s.r, delayCs, transparent, table, codeBits);
        const size_t most = have ? out.size() - 1 : bound;  // the longest coding that can still be kept
        const size_t limit = most == kNoLimit ? kNoLimit : most > f.size() ? most - f.size() : 0;
        bool whole;
        if (wildToo) {
            data.clear();
            whole = gifLzwWild(pixels.data(), wild.data(), uint8_t(transparent), n, std::max(codeBits, 2), data,
                               limit);
        } else {
            data.clear();
            whole = gifLzw(pixels.data(), n, std::max(codeBits, 2), data, limit);
        }
        if (!whole) return;
        f.insert(f.end(), data.begin(), data.end());
        if (!have || f.size() < out.size()) out.swap(f);
        have = true;
    };
    if (inGlobal) {
        for (size_t i = 0; i < n; ++i) pixels[i] = uint8_t(s.global[i]);
        consider(nullptr, bits, -1);
    }
    if (anySame && changedInGlobal && globalSpare) {
        const int t = int(global.size());
        for (size_t i = 0; i < n; ++i) pixels[i] = s.same[i] ? uint8_t(t) : uint8_t(s.global[i]);
        consider(nullptr, bits, t);
        for (size_t i = 0; i < n; ++i) {
            wild[i] = s.same[i] && s.global[i] >= 0;
            pixels[i] = s.same[i] && s.global[i] < 0 ? uint8_t(t) : uint8_t(s.global[i]);
        }
        consider(nullptr, bits, t, true);
    }
    if (allFit) {
        pixels = allPixels;
        consider(&all, bitsFor(all.size()), -1);
        if (anySame && all.size() < 256) {
            for (size_t i = 0; i < n; ++i) wild[i] = s.same[i];
            consider(&all, bitsFor(all.size() + 1), int(all.size()), true);
        }
    }
    if (anySame && changedFit) {
        const int t = int(changedOnly.size());
        for (size_t i = 0; i < n; ++i) pixels[i] = s.same[i] ? uint8_t(t) : changedPixels[i];
        consider(&changedOnly, bitsFor(changedOnly.size() + 1), t);
        bool some = false;
        for (size_t i = 0; i < n; ++i) {
            int c = s.same[i] ? changedOnly.find(s.colours[i]) : -1;
            wild[i] = c >= 0;
            some = some || c >= 0;
            if (c >= 0) pixels[i] = uint8_t(c);
        }
        if (some) consider(&changedOnly, bitsFor(changedOnly.size() + 1), t, true);
    }
    return have;
}

}  // namespace gif
}  // namespace recording
