// The block operations of the DOS build, inline where the decoders call
// them: the usual span -- inside its segments, shorter than 64 KB -- is one
// string move or store of doublewords and the bytes left over, the rest
// goes to the piecewise forms in dos_platform.cpp, which split the work at
// segment ends.  Included by platform.h when it is compiled for DOS.
//
// The asm saves and restores DS and ES (the compiler takes them to be the
// data segment) and counts in CX, addresses through SI/DI: 16-bit string
// instructions, which is all a span inside one segment needs.
#pragma once

#include <stdint.h>

void blockFillPieces(FarPtr dst, uint8_t value, uint32_t count);
void blockFillWordPieces(FarPtr dst, uint16_t value, uint32_t words);
void blockCopyPieces(FarPtr dst, FarPtr src, uint32_t count);

namespace dosblock {

// True when count bytes from off stay inside the segment, in one string
// instruction's count (at most FFFFh).
[[gnu::always_inline]] inline bool inSegment(uint16_t off, uint32_t count) {
    return count <= 0xFFFFu && uint32_t(off) + count <= 0x10000u;
}

// n bytes of the pattern v at seg:off: the bytes of v (low byte first)
// over and over, v being two equal words.
[[gnu::always_inline]] inline void store(uint16_t seg, uint16_t off, uint32_t v, uint16_t n) {
    uint16_t rest = n;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "shrw $2, %%cx\n\t"
        "rep stosl\n\t"
        "testb $2, %%dl\n\t"
        "jz 1f\n\t"
        "stosw\n"
        "1:\n\t"
        "testb $1, %%dl\n\t"
        "jz 2f\n\t"
        "stosb\n"
        "2:\n\t"
        "popw %%es"
        : "+D"(off), "+c"(n), "+d"(rest)
        : "r"(seg), "a"(v)
        : "memory", "cc");
}

// n bytes from src to dst, doublewords first: that reads each byte before
// the four below it have been written, so only a destination one to three
// bytes above the source tells it from a byte move, and goes byte by byte.
[[gnu::always_inline]] inline void move(FarPtr dst, FarPtr src, uint16_t n) {
    uint16_t rest = n;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w4, %%es\n\t"
        "movw %w5, %%ds\n\t"
        "shrw $2, %%cx\n\t"
        "rep movsl\n\t"
        "movw %%bx, %%cx\n\t"
        "andw $3, %%cx\n\t"
        "rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+D"(dst.off), "+S"(src.off), "+c"(n), "+b"(rest)
        : "a"(dst.seg), "d"(src.seg)
        : "memory", "cc");
}

}  // namespace dosblock

[[gnu::always_inline]] inline void blockFill(FarPtr dst, uint8_t value, uint32_t count) {
    if (dosblock::inSegment(dst.off, count))
        dosblock::store(dst.seg, dst.off, value * 0x01010101u, uint16_t(count));
    else
        blockFillPieces(dst, value, count);
}

[[gnu::always_inline]] inline void blockFillWord(FarPtr dst, uint16_t value, uint32_t words) {
    if (dosblock::inSegment(dst.off, words * 2))
        dosblock::store(dst.seg, dst.off, value | (uint32_t(value) << 16), uint16_t(words * 2));
    else
        blockFillWordPieces(dst, value, words);
}

[[gnu::always_inline]] inline void blockCopy(FarPtr dst, FarPtr src, uint32_t count) {
    if (dosblock::inSegment(dst.off, count) && dosblock::inSegment(src.off, count) &&
        farLinear(dst) - farLinear(src) - 1u >= 3u)
        dosblock::move(dst, src, uint16_t(count));
    else
        blockCopyPieces(dst, src, count);
}
