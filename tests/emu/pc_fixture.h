// A PC built for the service tests, with a scratch folder as drive C:.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "support/process.h"

namespace pctest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> pattern(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed + (i >> 8));
    return v;
}

inline void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct ScratchDir : ztest::ScratchDir {
    ScratchDir() : ztest::ScratchDir("zantor-pc") {}
};

// Registers for a call, and the call itself.
inline Regs regs(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return r;
}

inline bool carry(const Regs& r) { return (r.flags & FLAG_CARRY) != 0; }

// Puts a zero-terminated text into emulated memory at seg:0.
inline void putText(emu::Machine& m, uint16_t seg, const std::string& s) {
    for (size_t i = 0; i <= s.size(); ++i) m.write8((uint32_t(seg) << 4) + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
}

}  // namespace pctest
