// The emulated PC of a test, a fuzz target or a benchmark, built one way:
// the PC of the options (card, video memory, XMS, drives, clock), made the
// current machine, with the player's program-wide records as at a program
// start.  Header only, so that the fuzz targets (a project of their own)
// and the benchmarks take the same code.
#pragma once

#include <memory>
#include <string>

#include "driver/driver.h"
#include "emu/machine.h"
#include "emu/pc.h"

namespace ztest {

// Null when no card has that name or the card cannot have that much video
// memory.
inline std::unique_ptr<emu::Pc> startPc(const emu::PcOptions& o) {
    std::unique_ptr<emu::Pc> pc = emu::makePc(o);
    if (pc) resetPlayer();
    return pc;
}

// A PC of one card and no extended memory, as the card and SuperVGA tests
// use it (vramKB -1: the card's own amount).
inline emu::PcOptions cardPc(const std::string& card, int vramKB = -1) {
    emu::PcOptions o;
    o.card = card;
    o.vramKB = vramKB;
    o.xmsKB = 0;
    return o;
}

// A bare machine (no DOS, no XMS) with card plugged in, made the current
// machine, the player's records as at a program start: for the tests of
// one card or one decoder on a card built by hand.
inline void plugTestCard(emu::Machine& m, std::unique_ptr<emu::Card> card) {
    m.plugCard(std::move(card));
    emu::setCurrent(&m);
    resetPlayer();
}

}  // namespace ztest
