// A whole emulated PC for the SuperVGA tests: the card named, no extended
// memory, made the current machine, with the video state and the chipset
// detection as the program starts them.
#pragma once

#include <memory>
#include <string>

#include "emu/pc.h"

namespace ztest {

// vramKB -1: the card's own amount.  Null when the card is unknown.
std::unique_ptr<emu::Machine> startSvgaPc(const std::string& card, int vramKB = -1);

}  // namespace ztest
