// Each card lives in its own file emu/cards/<name>.cpp (the two Tseng chips
// share tseng.cpp, the two Trident chips trident.cpp, the two Ahead chips
// ahead.cpp) and defines
//     std::unique_ptr<Card> make_<name>(const CardOptions&);
// The table lists a card once its file is there.
#include "emu/cards/registry.h"

namespace emu {

// Declared for every card; only those whose file is there are referenced.
#define ZANTOR_CARD(name) std::unique_ptr<Card> make_##name(const CardOptions&);
ZANTOR_CARD(vesa) ZANTOR_CARD(vga) ZANTOR_CARD(none) ZANTOR_CARD(ati) ZANTOR_CARD(everex) ZANTOR_CARD(compaq)
ZANTOR_CARD(ncr) ZANTOR_CARD(trident) ZANTOR_CARD(trident8900) ZANTOR_CARD(video7) ZANTOR_CARD(genoa)
ZANTOR_CARD(cirrus) ZANTOR_CARD(paradise) ZANTOR_CARD(chipstech) ZANTOR_CARD(tseng3000) ZANTOR_CARD(tseng4000)
ZANTOR_CARD(aheada) ZANTOR_CARD(aheadb) ZANTOR_CARD(acumos) ZANTOR_CARD(oak) ZANTOR_CARD(atixl)
#undef ZANTOR_CARD

namespace {

using Factory = std::unique_ptr<Card> (*)(const CardOptions&);
struct Entry {
    const char* name;
    Factory make;
};

#define ZANTOR_CARD(name) {#name, make_##name},
const Entry kCards[] = {
#if __has_include("emu/cards/vesa.cpp")
    ZANTOR_CARD(vesa)
#endif
#if __has_include("emu/cards/vga.cpp")
    ZANTOR_CARD(vga)
#endif
#if __has_include("emu/cards/none.cpp")
    ZANTOR_CARD(none)
#endif
#if __has_include("emu/cards/ati.cpp")
    ZANTOR_CARD(ati)
#endif
#if __has_include("emu/cards/everex.cpp")
    ZANTOR_CARD(everex)
#endif
#if __has_include("emu/cards/compaq.cpp")
    ZANTOR_CARD(compaq)
#endif
#if __has_include("emu/cards/ncr.cpp")
    ZANTOR_CARD(ncr)
#endif
#if __has_include("emu/cards/trident.cpp")
    ZANTOR_CARD(trident) ZANTOR_CARD(trident8900)
#endif
#if __has_include("emu/cards/video7.cpp")
    ZANTOR_CARD(video7)
#endif
#if __has_include("emu/cards/genoa.cpp")
    ZANTOR_CARD(genoa)
#endif
#if __has_include("emu/cards/cirrus.cpp")
    ZANTOR_CARD(cirrus)
#endif
#if __has_include("emu/cards/paradise.cpp")
    ZANTOR_CARD(paradise)
#endif
#if __has_include("emu/cards/chipstech.cpp")
    ZANTOR_CARD(chipstech)
#endif
#if __has_include("emu/cards/tseng.cpp")
    ZANTOR_CARD(tseng3000) ZANTOR_CARD(tseng4000)
#endif
#if __has_include("emu/cards/ahead.cpp")
    ZANTOR_CARD(aheada) ZANTOR_CARD(aheadb)
#endif
#if __has_include("emu/cards/acumos.cpp")
    ZANTOR_CARD(acumos)
#endif
#if __has_include("emu/cards/oak.cpp")
    ZANTOR_CARD(oak)
#endif
#if __has_include("emu/cards/atixl.cpp")
    ZANTOR_CARD(atixl)
#endif
};
#undef ZANTOR_CARD

}  // namespace

std::unique_ptr<Card> makeCard(const std::string& name, const CardOptions& options) {
    if (options.vramKB != -1 && (options.vramKB < kMinVramKB || options.vramKB > kMaxVramKB)) return nullptr;
    for (const Entry& e : kCards)
        if (name == e.name) return e.make(options);
    return nullptr;
}

const std::vector<std::string>& cardNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Entry& e : kCards) v.push_back(e.name);
        return v;
    }();
    return names;
}

}  // namespace emu
