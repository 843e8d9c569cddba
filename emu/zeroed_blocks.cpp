/*
 * Hands out zeroed memory and keeps a few large blocks for reuse. A block given back goes into a
 * free slot of gKept, and a later request for the same size takes it out and clears it. A mutex
 * guards the slots, while small blocks bypass them.
 */
#include "emu/zeroed_blocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace emu {

namespace {

struct Kept {
    uint8_t* p = nullptr;
    std::size_t n = 0;
};
constexpr int kKept = 8;
// Below this a block comes from the allocator's own pools anyway.
constexpr std::size_t kWorthKeeping = 128 * 1024;

std::mutex& lock() {
    static std::mutex* m = new std::mutex;  // never destroyed: blocks may come back during exit
    return *m;
}
Kept gKept[kKept];

}  // namespace

uint8_t* takeZeroedBlock(std::size_t n) {
    if (n >= kWorthKeeping) {
        std::lock_guard<std::mutex> g(lock());
        for (Kept& k : gKept)
            if (k.p && k.n == n) {
                uint8_t* p = k.p;
                // Emptying the slot passes ownership to the caller.
                k = Kept{};
                std::memset(p, 0, n);
                return p;
            }
    }
    // Asking for at least one byte makes null mean failure, even for n = 0.
    void* p = std::calloc(n ? n : 1, 1);
    if (!p) {
        std::fprintf(stderr, "zantor: no host memory for the emulated PC\n");
        std::abort();
    }
    return static_cast<uint8_t*>(p);
}

// n must be the size the block was taken with, since it decides which request gets the block next.
void giveBackBlock(uint8_t* p, std::size_t n) {
    if (!p) return;
    if (n >= kWorthKeeping) {
        std::lock_guard<std::mutex> g(lock());
        for (Kept& k : gKept)
            if (!k.p) {
                k = Kept{p, n};
                return;
            }
    }
    std::free(p);
}

}  // namespace emu
