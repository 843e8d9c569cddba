// Building little-endian payloads and putting them into conventional memory.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "emu/machine.h"
#include "platform/platform.h"

namespace decodetest {

struct Bytes {
    std::vector<uint8_t> v;
    Bytes& b(std::initializer_list<int> bytes) {
        for (int x : bytes) v.push_back(uint8_t(x));
        return *this;
    }
    Bytes& w(std::initializer_list<int> words) {
        for (int x : words) {
            v.push_back(uint8_t(x));
            v.push_back(uint8_t(x >> 8));
        }
        return *this;
    }
    Bytes& fill(size_t n, int value) {
        v.insert(v.end(), n, uint8_t(value));
        return *this;
    }
    // n bytes counting up from first.
    Bytes& ramp(size_t n, int first) {
        for (size_t i = 0; i < n; ++i) v.push_back(uint8_t(first + int(i)));
        return *this;
    }
    uint16_t size() const { return uint16_t(v.size()); }
};

constexpr uint16_t kPayloadSeg = 0x2000;
constexpr uint8_t kBeyond = 0xEE;  // what lies after a payload

// Puts the bytes at kPayloadSeg:0, followed by 256 bytes of kBeyond that a
// decoder bounded by the payload's length never reads.
inline FarPtr place(emu::Machine& m, const Bytes& data) {
    uint32_t base = kPayloadSeg * 16u;
    for (size_t i = 0; i < data.v.size(); ++i) m.write8(base + uint32_t(i), data.v[i]);
    for (uint32_t i = 0; i < 256; ++i) m.write8(base + uint32_t(data.v.size()) + i, kBeyond);
    return makeFar(kPayloadSeg, 0);
}

}  // namespace decodetest
