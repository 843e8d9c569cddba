// The emulated display adapters by name (the launcher's --card).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emu/card.h"

namespace emu {

struct CardOptions {
    bool hicolorDac = false;  // a HiColor DAC (Tseng 4000)
    int vramKB = -1;          // video memory; -1: the card's usual amount

    // The video memory asked for, or usualKB when none was.
    uint32_t vramOr(uint32_t usualKB) const { return vramKB > 0 ? uint32_t(vramKB) : usualKB; }
};

// Video memory a card can have: 64 KB to 16 MB.
constexpr int kMinVramKB = 64;
constexpr int kMaxVramKB = 16384;

// The card called name, or nullptr for a name no card has, or a vramKB
// (other than -1) outside kMinVramKB..kMaxVramKB.
std::unique_ptr<Card> makeCard(const std::string& name, const CardOptions& options);

// The names makeCard knows, in the order the launcher lists them.
const std::vector<std::string>& cardNames();

}  // namespace emu
