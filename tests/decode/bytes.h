// Putting little-endian payloads into conventional memory.
#pragma once

#include <cstdint>

#include "anim/frame_reader.h"
#include "decode/surface.h"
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

// A reader of the length bytes at p, all of them in memory, as a decoder
// gets a payload of a frame read in one piece.
class InMemory {
public:
    InMemory(FarPtr p, uint32_t length) {
        windowInMemory(window_, p, length);
        reader = readerOf(window_);
    }
    InMemory(const InMemory&) = delete;
    InMemory& operator=(const InMemory&) = delete;

    Reader reader;

private:
    FrameWindow window_;
};

// A surface of the window at A000:0000: pitch bytes a line, width x height
// pixels, screenWidth pixels shown (banked writes right of it are not
// drawn), memoryKB of video memory in banks of granularityKB.
inline Surface surface(bool banked, uint16_t pitch, uint16_t width, uint16_t height, uint16_t screenWidth,
                       uint16_t memoryKB = 1024, uint16_t granularityKB = 64) {
    Surface s;
    s.window = makeFar(0xA000, 0);
    s.pitch = pitch;
    s.width = width;
    s.height = height;
    s.screenWidth = screenWidth;
    s.memoryEnd = uint32_t(memoryKB) * 1024u;
    setBankUnit(s, granularityKB);
    s.banked = banked;
    forgetBank(s);
    return s;
}

}  // namespace decodetest
