// Far reads of the DOS build, inline where the player reads its payloads:
// a segment load into FS and a load through it.  Included by platform.h
// when it is compiled for DOS.
#pragma once

#include <stdint.h>

namespace dosfar {
typedef volatile __attribute__((address_space(257))) uint8_t FsByte;
inline void setFS(uint16_t seg) { asm volatile("movw %0, %%fs" ::"r"(seg) : "memory"); }
}  // namespace dosfar

inline uint8_t peekB(FarPtr p) {
    dosfar::setFS(p.seg);
    return *(dosfar::FsByte*)uint32_t(p.off);
}

inline uint16_t peekW(FarPtr p) {
    dosfar::setFS(p.seg);
    uint8_t low = *(dosfar::FsByte*)uint32_t(p.off);
    uint8_t high = *(dosfar::FsByte*)uint32_t(uint16_t(p.off + 1));
    return makeWord(high, low);
}

// Far bytes are never plain memory of the program here.
inline const uint8_t* readableBytes(FarPtr, uint16_t) { return nullptr; }
