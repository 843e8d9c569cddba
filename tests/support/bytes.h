// Little-endian byte strings built in a line: Bytes().b({1, 2}).w({0x1234}).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ztest {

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

}  // namespace ztest
