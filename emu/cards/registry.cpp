// Each card lives in its own file emu/cards/<name>.cpp (the two Tseng chips
// share tseng.cpp, the two Trident chips trident.cpp, the two Ahead chips
// ahead.cpp) and defines
//     std::unique_ptr<Card> make_<name>(const CardOptions&);
#include "emu/cards/registry.h"

namespace emu {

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
// In the order the launcher's help lists them.
const Entry kCards[] = {
    ZANTOR_CARD(vesa) ZANTOR_CARD(vga) ZANTOR_CARD(none) ZANTOR_CARD(ati) ZANTOR_CARD(everex)
    ZANTOR_CARD(compaq) ZANTOR_CARD(ncr) ZANTOR_CARD(trident) ZANTOR_CARD(trident8900) ZANTOR_CARD(video7)
    ZANTOR_CARD(genoa) ZANTOR_CARD(cirrus) ZANTOR_CARD(paradise) ZANTOR_CARD(chipstech) ZANTOR_CARD(tseng3000)
    ZANTOR_CARD(tseng4000) ZANTOR_CARD(aheada) ZANTOR_CARD(aheadb) ZANTOR_CARD(acumos) ZANTOR_CARD(oak)
    ZANTOR_CARD(atixl)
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
