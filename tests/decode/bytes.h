// Putting little-endian payloads into conventional memory.
#pragma once

#include <cstdint>

#include "emu/machine.h"
#include "platform/platform.h"
#include "support/bytes.h"

namespace decodetest {

using ztest::Bytes;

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
