// The codings of a frame: every choice that matters is measured and the
// smallest kept.  The choices that differ only in how the colours are
// numbered (by the global table or a table of the frame's own, of any
// size) share one cutting of the pixels into strings: a frame is cut once
// opaque, once with the unchanged pixels transparent, and once or twice
// with them free to be either; only the codings kept are packed.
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

namespace {

// One cutting of the frame's pixels into strings (gifLzwCodes), with the
// pixels it was made of, kept to serve the other numberings of the same
// pixels.
struct Cut {
    int kind = 0;  // kOpaque, kTransparent or kWild
    LzwCodes codes;
    bool whole = false;  // false: given up as too long
    std::vector<uint8_t> pixels, wild;
    int transparent = -1;
};

enum { kOpaque, kTransparent, kWild };

// A coding of the frame: a cutting of its pixels with their numbers in
// one of the tables (none: the global one).
struct Coding {
    size_t size = 0;  // of the whole, head and data
    int cut = -1;
    bool renumbered = false;
    uint8_t renumber[256];
    const Table* table = nullptr;
    int codeBits = 0;
    int transparent = -1;
};

// Numbers a[i] -> b[i] for every i, one to one (and t -> u): false when
// b is not a renumbering of a.
bool renumbering(const uint8_t* a, const uint8_t* b, size_t n, int t, int u, uint8_t* map) {
    int16_t to[256], from[256];
    std::fill(to, to + 256, -1);
    std::fill(from, from + 256, -1);
    auto pair = [&](uint8_t x, uint8_t y) {
        if (to[x] == y) return true;
        if (to[x] >= 0 || from[y] >= 0) return false;
        to[x] = y, from[y] = x;
        return true;
    };
    if (t >= 0 && !pair(uint8_t(t), uint8_t(u))) return false;
    for (size_t i = 0; i < n; ++i)
        if (!pair(a[i], b[i])) return false;
    for (int x = 0; x < 256; ++x) map[x] = uint8_t(to[x] < 0 ? x : to[x]);
    return true;
}

}  // namespace

bool codeFrame(const Shape& s, uint32_t delayCs, const Table& global, const std::vector<int>& sizes,
               std::vector<Bytes>& outs) {
    const size_t n = s.colours.size();
    const bool withGlobal = !sizes.empty() && sizes[0] > 0;
    bool inGlobal = withGlobal, changedInGlobal = inGlobal;
    for (size_t i = 0; i < n && (inGlobal || changedInGlobal); ++i)
        if (s.global[i] < 0) {
            inGlobal = false;
            if (!s.same[i]) changedInGlobal = false;
        }
    const bool anySame = std::find(s.same.begin(), s.same.end(), 1) != s.same.end();

    // The frame's own tables: the colours of the whole rectangle, and of
    // its changed pixels (with an entry for transparency after them).
    Table all, changedOnly;
    std::vector<uint8_t> allPixels, changedPixels;
    bool allFit = true, changedFit = true;
    {
        allPixels.resize(n), changedPixels.resize(n);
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

    // The cuttings made so far, and the shortest coding for each size of
    // the global table asked (a coding with the global table of that size,
    // or with the frame's own).
    static thread_local std::vector<Cut> cuts;
    size_t made = 0;
    std::vector<Coding> best(sizes.size());
    std::vector<uint8_t> pixels(n), wild(n);
    int leastBits = 8;
    for (int b : sizes) leastBits = std::min(leastBits, std::max(b, 2));
    leastBits = std::min({leastBits, std::max(bitsFor(all.size()), 2), std::max(bitsFor(changedOnly.size() + 1), 2)});
    // The strings' table begins again where it is full at the widest code
    // size of the codings.
    int widest = 2;
    for (int b : sizes) widest = std::max(widest, b);
    if (allFit) widest = std::max(widest, bitsFor(all.size() + (anySame && all.size() < 256 ? 1 : 0)));
    if (anySame && changedFit) widest = std::max(widest, bitsFor(changedOnly.size() + 1));
    constexpr size_t kHead = 18;  // the control block and image descriptor of any coding

    // A coding of `pixels` (with `wild`: the pixels left as shown may be
    // their colour or transparent, whichever codes shorter) for the
    // outputs of global table size `only` (every one when -1).  Its
    // strings are those of a cutting made before where the pixels are a
    // renumbering of that cutting's; else the pixels are cut now, given up
    // once no coding of them could be shorter than the longest of the
    // shortest codings so far.
    auto consider = [&](int kind, const Table* table, int codeBits, int transparent, bool wildToo, int only) {
        Coding c;
        c.table = table, c.codeBits = codeBits, c.transparent = transparent;
        const int m = std::max(codeBits, 2);
        for (size_t k = 0; k < made && c.cut < 0; ++k) {
            const Cut& cut = cuts[k];
            if (cut.kind != kind || !gifLzwServes(cut.codes, m)) continue;
            if (wildToo && !std::equal(wild.begin(), wild.end(), cut.wild.begin())) continue;
            if (!renumbering(cut.pixels.data(), pixels.data(), n, wildToo ? cut.transparent : -1, transparent,
                             c.renumber))
                continue;
            c.cut = int(k);
            c.renumbered = true;
        }
        if (c.cut < 0) {
            size_t most = 0;
            for (const Coding& b : best) most = b.cut < 0 ? kNoLimit : std::max(most, b.size);
            if (cuts.size() == made) cuts.emplace_back();
            Cut& cut = cuts[made];
            cut.kind = kind;
            cut.pixels = pixels;
            if (wildToo) cut.wild = wild;
            cut.transparent = transparent;
            // Longer than `most` with the least head: no use to any output.
            const size_t limit = most == kNoLimit ? kNoLimit : most > kHead + 1 ? most - kHead - 1 : 0;
            cut.whole = wildToo ? gifLzwWildCodes(pixels.data(), wild.data(), uint8_t(transparent), n, m, cut.codes,
                                                  limit, leastBits, widest)
                                : gifLzwCodes(pixels.data(), n, m, cut.codes, limit, leastBits, widest);
            c.cut = int(made++);
        }
        if (!cuts[size_t(c.cut)].whole) return;
        c.size = kHead + (table ? size_t(3) << codeBits : 0) + gifLzwSize(cuts[size_t(c.cut)].codes.codes.size(), m, cuts[size_t(c.cut)].codes.room);
        for (size_t j = 0; j < sizes.size(); ++j)
            if ((only < 0 || sizes[j] == only) && (best[j].cut < 0 || c.size < best[j].size)) best[j] = c;
    };
    for (int bits : sizes) {
        if (bits <= 0) break;
        const bool globalSpare = global.size() < (size_t(1) << bits);
        if (inGlobal) {
            for (size_t i = 0; i < n; ++i) pixels[i] = uint8_t(s.global[i]);
            consider(kOpaque, nullptr, bits, -1, false, bits);
        }
        if (anySame && changedInGlobal && globalSpare) {
            const int t = int(global.size());
            for (size_t i = 0; i < n; ++i) pixels[i] = s.same[i] ? uint8_t(t) : uint8_t(s.global[i]);
            consider(kTransparent, nullptr, bits, t, false, bits);
            for (size_t i = 0; i < n; ++i) {
                wild[i] = s.same[i] && s.global[i] >= 0;
                pixels[i] = s.same[i] && s.global[i] < 0 ? uint8_t(t) : uint8_t(s.global[i]);
            }
            consider(kWild, nullptr, bits, t, true, bits);
        }
    }
    if (allFit) {
        pixels = allPixels;
        consider(kOpaque, &all, bitsFor(all.size()), -1, false, -1);
        if (anySame && all.size() < 256) {
            for (size_t i = 0; i < n; ++i) wild[i] = s.same[i];
            consider(kWild, &all, bitsFor(all.size() + 1), int(all.size()), true, -1);
        }
    }
    if (anySame && changedFit) {
        const int t = int(changedOnly.size());
        for (size_t i = 0; i < n; ++i) pixels[i] = s.same[i] ? uint8_t(t) : changedPixels[i];
        consider(kTransparent, &changedOnly, bitsFor(changedOnly.size() + 1), t, false, -1);
        bool some = false;
        for (size_t i = 0; i < n; ++i) {
            int c = s.same[i] ? changedOnly.find(s.colours[i]) : -1;
            wild[i] = c >= 0;
            some = some || c >= 0;
            if (c >= 0) pixels[i] = uint8_t(c);
        }
        if (some) consider(kWild, &changedOnly, bitsFor(changedOnly.size() + 1), t, true, -1);
    }

    // The shortest codings' bytes (one coding may be the shortest for
    // several sizes).
    outs.assign(sizes.size(), Bytes());
    for (size_t j = 0; j < sizes.size(); ++j) {
        const Coding& c = best[j];
        if (c.cut < 0) return false;
        size_t same = 0;
        while (same < j && !(best[same].cut == c.cut && best[same].table == c.table &&
                             best[same].codeBits == c.codeBits && best[same].transparent == c.transparent))
            ++same;
        if (same < j) {
            outs[j] = outs[same];
            continue;
        }
        frameHead(outs[j], s.r, delayCs, c.transparent, c.table, c.codeBits);
        gifLzwPack(cuts[size_t(c.cut)].codes, c.renumbered ? c.renumber : nullptr, c.codeBits, outs[j]);
    }
    return true;
}

}  // namespace gif
}  // namespace recording
