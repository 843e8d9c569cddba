// For the tests that draw the same input two ways (a fast path and the
// byte-by-byte one) and compare every byte drawn: the input's bytes drawn
// from a small generator of their own, so that every run draws the same,
// and the comparison of the two memories.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/bytes.h"

namespace ztest {

// A drawn payload stops after the line or record that takes it past this
// many bytes: a chunk in one piece of a frame's buffer.
constexpr size_t kPayloadMost = 56000;

struct Draw {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
    // Mostly a length at an edge of the stores' size classes.
    uint32_t length(uint32_t least, uint32_t most) {
        static const uint32_t edges[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,   15,
                                         16, 17, 31, 32, 33, 63, 64, 65, 127, 128};
        if (below(3)) {
            const uint32_t e = edges[below(sizeof edges / sizeof edges[0])];
            if (e >= least && e <= most) return e;
        }
        return least + below(most - least + 1);
    }
    void bytes(Bytes& b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) b.b({int(next() & 0xFF)});
    }
    void words(Bytes& b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) b.w({int(next() & 0xFFFF)});
    }
};

// "" when the n bytes drawn byte by byte and the n drawn the fast way are
// alike; else the first byte where they part.
inline std::string partedAt(const uint8_t* byteByByte, const uint8_t* fast, size_t n) {
    const auto at = std::mismatch(byteByByte, byteByByte + n, fast);
    if (at.first == byteByByte + n) return "";
    return "byte " + std::to_string(at.first - byteByByte) + " is " + std::to_string(*at.second) +
           " the fast way, " + std::to_string(*at.first) + " byte by byte";
}

// The bytes of the n that are not ink: what was drawn.
inline size_t drawnOf(const uint8_t* memory, size_t n, uint8_t ink) {
    return n - size_t(std::count(memory, memory + n, ink));
}

}  // namespace ztest
