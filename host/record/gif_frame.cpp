// The codings of a frame: every choice that matters is measured and the
// smallest kept.  The choices that differ only in how the colours are
// numbered (by the global table or a table of the frame's own, of any
// size) share one cutting of the pixels into strings: a frame is cut once
// opaque, once with the unchanged pixels transparent, and once or twice
// with them free to be either; only the codings kept are packed.
#include "host/record/gif_frame.h"

#include <algorithm>
#include <cstring>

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
    std::vector<uint8_t, Uncleared<uint8_t>> pixels, wild;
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
// b is not a renumbering of a.  The map is taken from the pixels, then
// checked against them: two plain passes.
bool renumbering(const uint8_t* a, const uint8_t* b, size_t n, int t, int u, uint8_t* map) {
    constexpr uint16_t kNone = 0xFFFF;
    uint16_t to[256];
    std::fill(to, to + 256, kNone);
    for (size_t i = 0; i < n; ++i) to[a[i]] = b[i];
    for (size_t i = 0; i < n; ++i)
        if (to[a[i]] != b[i]) return false;
    if (t >= 0) {
        if (to[t] != kNone && to[t] != u) return false;
        to[t] = uint16_t(u);
    }
    bool taken[256] = {};
    for (int x = 0; x < 256; ++x) {
        if (to[x] == kNone) {
            map[x] = uint8_t(x);
            continue;
        }
        if (taken[to[x]]) return false;
        taken[to[x]] = true;
        map[x] = uint8_t(to[x]);
    }
    return true;
}

// The candidate pixels, each loop over plain arrays of its own (no store
// of theirs can change n), without branches, so that it runs on many
// pixels at once.  `same` holds 0 or 1 a pixel; a mask of 0 or FFh is
// made of it.
inline uint8_t mask(uint8_t flag) {
    return uint8_t(0 - flag);
}
inline uint8_t pick(uint8_t a, uint8_t b, uint8_t m) {  // m FFh: b, else a
    return uint8_t((a & ~m) | (b & m));
}
// out[i]: the global number of pixel i.
void numbersOf(const int16_t* __restrict global, size_t n, uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(global[i]);
}
// out[i]: t where same[i], else the global number of pixel i.
void numbersOrT(const int16_t* __restrict global, const uint8_t* __restrict same, uint8_t t, size_t n,
                uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i) out[i] = pick(uint8_t(global[i]), t, mask(same[i]));
}
// The same of pixel numbers of a table of the frame's own.
void pixelsOrT(const uint8_t* __restrict pixels, const uint8_t* __restrict same, uint8_t t, size_t n,
               uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i) out[i] = pick(pixels[i], t, mask(same[i]));
}
// The unchanged pixels with a global number free to be it or t (wild),
// those without one t, the others their number.
void numbersWild(const int16_t* __restrict global, const uint8_t* __restrict same, uint8_t t, size_t n,
                 uint8_t* __restrict out, uint8_t* __restrict wild) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t none = uint8_t(global[i] >> 15), kept = mask(same[i]);
        wild[i] = uint8_t(kept & ~none & 1);
        out[i] = pick(uint8_t(global[i]), t, uint8_t(kept & none));
    }
}
// The global numbers of the pixels (those that changed, where `same` is
// given) numbered in the order they first come: of[g] the new number of
// global number g (-1: none), order[k] the global number of new number k,
// out[i] pixel i's new number (not to be read for an unchanged pixel).
// The count of new numbers.
int numberedBy(const int16_t* __restrict global, const uint8_t* __restrict same, size_t n, int16_t* __restrict of,
               uint8_t* __restrict out, uint8_t* __restrict order) {
    std::fill(of, of + 256, int16_t(-1));
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const int g = global[i];
        if (of[g] < 0 && !(same && same[i])) of[g] = int16_t(count), order[count++] = uint8_t(g);
        out[i] = uint8_t(of[g]);
    }
    return count;
}

// Any pixel without a global number (FFh), and any such pixel that changed.
void unnumberedOf(const int16_t* __restrict global, const uint8_t* __restrict same, size_t n, uint8_t& any,
                  uint8_t& changed) {
    uint8_t a = 0, c = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t none = uint8_t(global[i] >> 15);
        a |= none;
        c |= uint8_t(none & ~mask(same[i]));
    }
    any = a, changed = c;
}

// Of a frame's three kinds of coding with the global table (opaque, the
// unchanged pixels transparent, free to be either), the one whose coding
// of every eighth row is the shortest: the kind the whole frame is coded
// in when it is large (the kinds' codings of a frame differ by a few per
// cent at most where they are close, and where they are not, the rows
// tell them apart).  -1 for a frame too small to be worth it.
constexpr size_t kSampleEvery = 8;
int kindBySample(const Shape& s, size_t globalColours, int bits, int widest) {
    const size_t w = size_t(s.r.w), h = size_t(s.r.h);
    if (h < 8 * kSampleEvery || w * h < 32768) return -1;
    const size_t rows = (h + kSampleEvery - 1) / kSampleEvery;
    static thread_local std::vector<uint8_t, Uncleared<uint8_t>> pixels, wild;
    static thread_local LzwCodes codes;
    pixels.resize(rows * w), wild.resize(rows * w);
    const uint8_t t = uint8_t(globalColours);
    size_t shortest = 0;
    int kind = -1;
    for (int k = kOpaque; k <= kWild; ++k) {
        for (size_t r = 0; r < rows; ++r) {
            const int16_t* g = s.global.data() + r * kSampleEvery * w;
            const uint8_t* same = s.same.data() + r * kSampleEvery * w;
            uint8_t* px = pixels.data() + r * w;
            if (k == kOpaque) numbersOf(g, w, px);
            if (k == kTransparent) numbersOrT(g, same, t, w, px);
            if (k == kWild) numbersWild(g, same, t, w, px, wild.data() + r * w);
        }
        if (k == kWild) gifLzwWildCodes(pixels.data(), wild.data(), t, pixels.size(), bits, codes, kNoLimit, 0, widest);
        else gifLzwCodes(pixels.data(), pixels.size(), bits, codes, kNoLimit, 0, widest);
        const size_t size = gifLzwSize(codes.codes.size(), bits, codes.room);
        if (kind < 0 || size < shortest) shortest = size, kind = k;
    }
    return kind;
}

}  // namespace

bool codeFrame(const Shape& s, uint32_t delayCs, const Table& global, const std::vector<int>& sizes,
               std::vector<Bytes>& outs) {
    const size_t n = s.colours.size();
    // The pixels through plain pointers: a store of a byte could be to any
    // vector's insides, which would keep the loops below from running on
    // many pixels at once.
    const int16_t* const global16 = s.global.data();
    const uint8_t* const same = s.same.data();
    const uint32_t* const colours = s.colours.data();
    const bool withGlobal = !sizes.empty() && sizes[0] > 0;
    const bool anySame = n > 0 && std::memchr(same, 1, n) != nullptr;
    // Any pixel without a global number; any such pixel that changed.
    bool unnumbered = false, changedUnnumbered = false;
    if (withGlobal) {
        uint8_t any = 0, changed = 0;
        unnumberedOf(global16, same, n, any, changed);
        unnumbered = any != 0, changedUnnumbered = changed != 0;
    } else {
        unnumbered = std::any_of(global16, global16 + n, [](int16_t g) { return g < 0; });
    }
    const bool inGlobal = withGlobal && !unnumbered, changedInGlobal = withGlobal && !changedUnnumbered;

    // The frame's own tables: the colours of the whole rectangle, and of
    // its changed pixels (with an entry for transparency after them).
    Table all, changedOnly;
    // Where every colour has its global number: the entry of each global
    // number in the frame's tables (-1: none).
    int16_t allOf[256], changedOf[256];
    static thread_local std::vector<uint8_t, Uncleared<uint8_t>> allPixels, changedPixels;
    bool allFit = true, changedFit = true;
    {
        allPixels.resize(n), changedPixels.resize(n);
        uint8_t* const allP = allPixels.data();
        uint8_t* const changedP = changedPixels.data();
        if (!unnumbered) {
            // Every colour has its global number: tables by number.
            uint8_t order[256];
            const int allCount = numberedBy(global16, nullptr, n, allOf, allP, order);
            for (int k = 0; k < allCount; ++k) all.colours.push_back(global.colours[order[k]]);
            const int changedCount = numberedBy(global16, same, n, changedOf, changedP, order);
            for (int k = 0; k < changedCount; ++k) changedOnly.colours.push_back(global.colours[order[k]]);
        } else {
            // A run of one colour is looked up once in each table.
            uint32_t lastAll = 0, lastChanged = 0;
            int a = -1, c = -1;
            for (size_t i = 0; i < n && (allFit || changedFit); ++i) {
                if (allFit) {
                    if (a < 0 || colours[i] != lastAll) a = all.add(lastAll = colours[i]);
                    allFit = a >= 0;
                    allP[i] = uint8_t(a);
                }
                if (changedFit && !same[i]) {
                    if (c < 0 || colours[i] != lastChanged) c = changedOnly.add(lastChanged = colours[i]);
                    changedFit = c >= 0;
                    changedP[i] = uint8_t(c);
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
    static thread_local std::vector<uint8_t, Uncleared<uint8_t>> pixels, wild;
    pixels.resize(n), wild.resize(n);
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
    int globalCut[3] = {-1, -1, -1};  // the cutting of each kind made for the global table
    bool skipped[3] = {false, false, false};  // kinds not coded
    auto consider = [&](int kind, const Table* table, int codeBits, int transparent, bool wildToo, int only) {
        if (skipped[kind]) return;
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
        if (!table && globalCut[kind] < 0) globalCut[kind] = c.cut;
        if (!cuts[size_t(c.cut)].whole) return;
        c.size = kHead + (table ? size_t(3) << codeBits : 0) + gifLzwSize(cuts[size_t(c.cut)].codes.codes.size(), m, cuts[size_t(c.cut)].codes.room);
        for (size_t j = 0; j < sizes.size(); ++j)
            if ((only < 0 || sizes[j] == only) && (best[j].cut < 0 || c.size < best[j].size)) best[j] = c;
    };
    // A coding with a table of the frame's own whose pixels are those of
    // the global table's cutting of their kind renumbered by `of` (and the
    // global transparent number to `transparent`): measured from that
    // cutting, with no pixels made or compared.  False when there is no
    // such cutting.
    auto renumbered = [&](int kind, const int16_t* of, const Table* table, int codeBits, int transparent) {
        if (skipped[kind]) return true;
        const int k = globalCut[kind];
        if (unnumbered || k < 0 || !gifLzwServes(cuts[size_t(k)].codes, codeBits)) return false;
        const Cut& cut = cuts[size_t(k)];
        if (!cut.whole) return true;
        Coding c;
        c.cut = k;
        c.table = table, c.codeBits = codeBits, c.transparent = transparent;
        for (int g = 0; g < 256; ++g) c.renumber[g] = uint8_t(of[g] < 0 ? g : of[g]);
        if (transparent >= 0 && global.size() < 256) c.renumber[global.size()] = uint8_t(transparent);
        c.renumbered = true;
        c.size = kHead + (size_t(3) << codeBits) + gifLzwSize(cut.codes.codes.size(), codeBits, cut.codes.room);
        for (size_t j = 0; j < sizes.size(); ++j)
            if (best[j].cut < 0 || c.size < best[j].size) best[j] = c;
        return true;
    };
    uint8_t* const px = pixels.data();
    uint8_t* const wi = wild.data();
    // A large frame whose three kinds can all be coded with the global
    // table is coded whole in the kind chosen by its rows (kindBySample).
    if (inGlobal && anySame && changedInGlobal && global.size() < (size_t(1) << sizes[0])) {
        const int kind = kindBySample(s, global.size(), sizes[0], widest);
        for (int k = 0; k < 3 && kind >= 0; ++k) skipped[k] = k != kind;
    }
    for (int bits : sizes) {
        if (bits <= 0) break;
        const bool globalSpare = global.size() < (size_t(1) << bits);
        if (inGlobal) {
            numbersOf(global16, n, px);
            consider(kOpaque, nullptr, bits, -1, false, bits);
        }
        if (anySame && changedInGlobal && globalSpare) {
            const uint8_t t = uint8_t(global.size());
            numbersOrT(global16, same, t, n, px);
            consider(kTransparent, nullptr, bits, t, false, bits);
            numbersWild(global16, same, t, n, px, wi);
            consider(kWild, nullptr, bits, t, true, bits);
        }
    }
    if (allFit) {
        if (!renumbered(kOpaque, allOf, &all, bitsFor(all.size()), -1)) {
            std::copy_n(allPixels.data(), n, px);
            consider(kOpaque, &all, bitsFor(all.size()), -1, false, -1);
        }
        if (anySame && all.size() < 256 && !renumbered(kWild, allOf, &all, bitsFor(all.size() + 1), int(all.size()))) {
            std::copy_n(allPixels.data(), n, px);
            std::copy_n(same, n, wi);
            consider(kWild, &all, bitsFor(all.size() + 1), int(all.size()), true, -1);
        }
    }
    if (anySame && changedFit) {
        const uint8_t t = uint8_t(changedOnly.size());
        const uint8_t* const changedP = changedPixels.data();
        const bool measured = renumbered(kTransparent, changedOf, &changedOnly, bitsFor(changedOnly.size() + 1), t);
        if (!measured || unnumbered) pixelsOrT(changedP, same, t, n, px);
        if (!measured) consider(kTransparent, &changedOnly, bitsFor(changedOnly.size() + 1), t, false, -1);
        // Only the colours added to the table are found in it: none where
        // the table was made by global numbers.
        bool some = false;
        if (unnumbered) {
            uint32_t last = 0;
            int c = -2;
            for (size_t i = 0; i < n; ++i) {
                if (!same[i]) {
                    wi[i] = 0;
                    continue;
                }
                if (c == -2 || colours[i] != last) c = changedOnly.find(last = colours[i]);
                wi[i] = c >= 0;
                some = some || c >= 0;
                if (c >= 0) px[i] = uint8_t(c);
            }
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
