// Each card lives in its own file emu/cards/<name>.cpp (the two Tseng chips
// share tseng.cpp, the two Trident chips trident.cpp, the two Ahead chips
// ahead.cpp) and defines
//     std::unique_ptr<Card> make_<name>(const CardOptions&);
// A new card is one more name in ZANTOR_CARDS.
#include "emu/cards/registry.h"

namespace emu {

// Every card, in the order the launcher's help lists them.
#define ZANTOR_CARDS(X)                                                                                       \
    X(vesa) X(vga) X(none) X(ati) X(everex) X(compaq) X(ncr) X(trident) X(trident8900) X(video7) X(genoa)     \
    X(cirrus) X(paradise) X(chipstech) X(tseng3000) X(tseng4000) X(aheada) X(aheadb) X(acumos) X(oak) X(atixl)

#define ZANTOR_DECLARE_CARD(name) std::unique_ptr<Card> make_##name(const CardOptions&);
ZANTOR_CARDS(ZANTOR_DECLARE_CARD)
#undef ZANTOR_DECLARE_CARD

namespace {

using Factory = std::unique_ptr<Card> (*)(const CardOptions&);
struct Entry {
    const char* name;
    Factory make;
};

#define ZANTOR_CARD_ENTRY(name) {#name, make_##name},
const Entry kCards[] = {ZANTOR_CARDS(ZANTOR_CARD_ENTRY)};
#undef ZANTOR_CARD_ENTRY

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
