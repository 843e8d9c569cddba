// What the play and frame targets and their seeds share.
#pragma once

#include <stdint.h>

namespace fuzzpc {

// The cards the play and frame targets run on, the first byte of an input
// choosing one (modulo the count): banks 4 KB (Paradise), 16 KB (the VESA
// card set so, the Chips and Technologies card) and 64 KB apart (the VESA
// card, the Tseng 4000 with its HiColor DAC for FLH files).  A whole play
// builds three PCs and sets modes that clear all of video memory, so there
// the cards have the 512 KB of many boards of their day (a 1024x768 file
// then meets a card too small for it) and the two 64 KB cards 1 MB.
struct FuzzCard {
    const char* label;
    const char* card;
    uint16_t granularityKB;  // 0: the card's own
    bool hicolorDac;
    int playVramKB;
};
inline constexpr FuzzCard kCards[] = {
    {"paradise", "paradise", 0, false, 512},   {"vesa16", "vesa", 16, false, 512},
    {"chipstech", "chipstech", 0, false, 512}, {"vesa64", "vesa", 0, false, 1024},
    {"tseng4000", "tseng4000", 0, true, 1024},
};
inline constexpr int kCardCount = int(sizeof kCards / sizeof kCards[0]);
inline int cardIndex(uint8_t selector) { return selector % kCardCount; }

}  // namespace fuzzpc
