// Large zeroed blocks for the emulated PC's RAM and video memory.  A block
// given back is kept (a few of them) and handed out again cleared: filling
// memory the process already has is much cheaper than the fresh pages of a
// new allocation, and tests and fuzz targets build many PCs one after the
// other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

// n zero bytes; never null (aborts when the host has no memory).
uint8_t* takeZeroedBlock(std::size_t n);
// Back to the cache (or freed); p may be null.
void giveBackBlock(uint8_t* p, std::size_t n);

}  // namespace emu
