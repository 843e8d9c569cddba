// The surface a frame is drawn on, and the span writers that reach video
// memory through the banks.
//
// The play side fills one Surface for every frame from what the mode
// setting and the open animation say; every decoder takes its geometry from
// it and from nowhere else.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

struct Surface {
    FarPtr window;          // the 64 KB video memory window, A000:0000
    uint16_t pitch;         // bytes from one screen line's start to the next
    uint16_t width;         // the animation's width in pixels
    uint16_t height;        // the animation's height in lines
    uint16_t screenWidth;   // banked writes right of it are not drawn
    uint32_t memoryEnd;     // bytes of video memory: nothing is written beyond
    uint32_t bankBytes;     // the unit BankSwitch counts in
    uint8_t bankShift;      // log2 of bankBytes when it is a power of two, else 0
    bool banked;            // FLC: the banked span writer; else the 64 KB window
    // Deep-colour frames: the pixel formats (PixelFormat, anim/format.h) of
    // the file and of the screen; PF_INDEXED (0) for every other file.
    uint8_t fileFormat = 0;
    uint8_t screenFormat = 0;
    // The bank the span writers last selected, while bankKnown: a span in
    // the same bank is written without selecting it again.  A surface is
    // made anew for every frame, so the memory never outlives the frame
    // (mode sets and everything else that moves the window happen between
    // frames); forgetBank() clears it.
    bool bankKnown;
    uint16_t bank;
    // The 64 KB window as plain memory while it shows what it shows now
    // (directBytes), or null: the writers then store into it themselves.
    uint8_t* direct;
    // For the banked writers, while the window is plain memory: the video
    // memory address of direct[0] (the selected bank's start), how many
    // addresses from there a span may start at and stay in the bank
    // selected (directStarts, 0 when none), and how many bytes from there
    // the window and video memory hold.  A span inside them is stored at
    // direct + (address - directFrom) with no bank selection and no split.
    uint32_t directFrom;
    uint32_t directStarts;
    uint32_t directRoom;
};

inline void forgetBank(Surface& s) {
    s.bankKnown = false;
    s.direct = nullptr;
    s.directFrom = 0;
    s.directStarts = 0;
    s.directRoom = 0;
}

// The bank unit of granularityKB (0 is taken as 64), with its shift.
void setBankUnit(Surface& s, uint16_t granularityKB);

// Span writers: linear addresses into video memory, each span mapped with
// BankSwitch (unless its bank is the one the surface knows to be mapped)
// and split where it leaves the window; what reaches beyond memoryEnd is
// cut there.  The usual span -- inside the mapped bank's window, wholly in
// video memory -- goes straight to its block operation.
// count bytes of value from address on.
void fillSpan(Surface& s, uint32_t address, uint8_t value, uint16_t count);
// The two bytes of pair (low byte first) count times, 2 * count bytes: byte
// k of the span is the low byte when k is even, however the span is split.
void fillPairSpan(Surface& s, uint32_t address, uint16_t pair, uint16_t count);
// The same for a span of any length in bytes (a pair run cut at the right).
void fillPairBytes(Surface& s, uint32_t address, uint16_t pair, uint32_t bytes);
// count bytes from source.
void copySpan(Surface& s, uint32_t address, FarPtr source, uint16_t count);

// The window offset of a span of length bytes at address when it needs no
// bank selection and no split; false otherwise.
[[gnu::always_inline]] inline bool spanInMappedBank(const Surface& s, uint32_t address, uint32_t length,
                                                    uint16_t& offset) {
    if (!s.bankKnown || !s.bankShift || address >= s.memoryEnd || length > s.memoryEnd - address) return false;
    if ((address >> s.bankShift) != s.bank) return false;
    const uint32_t o = address & (s.bankBytes - 1);
    if (o + length > 0x10000u) return false;
    offset = uint16_t(o);
    return true;
}

// Plain stores into a window that is plain memory, as the block operations
// would make them.  Long spans go to the library's own; short ones (most
// packets) to a few word moves that may overlap: 4 to 32 bytes as two
// moves of a power of two from each end.  The frame buffer and video memory
// never overlap.  The DOS program never has a plain window and keeps loops.
#if defined(ZANTOR_DOS_TARGET)
[[gnu::always_inline]] inline void storeFill(uint8_t* d, uint8_t value, uint32_t n) {
    if (n > 32) return (void)__builtin_memset(d, value, n);
    for (uint32_t i = 0; i < n; ++i) d[i] = value;
}
[[gnu::always_inline]] inline void storeCopy(uint8_t* d, const uint8_t* from, uint32_t n) {
    if (n > 32) return (void)__builtin_memcpy(d, from, n);
    for (uint32_t i = 0; i < n; ++i) d[i] = from[i];
}
[[gnu::always_inline]] inline void storePairs(uint8_t* d, uint16_t pair, uint32_t n) {
    const uint8_t first = lo(pair), second = hi(pair);
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        d[i] = first;
        d[i + 1] = second;
    }
    if (n & 1) d[n - 1] = first;
}
#else
namespace spanstore {
template <unsigned N>
[[gnu::always_inline]] inline void move(uint8_t* d, const uint8_t* s) {
    struct Block {
        uint8_t b[N];
    } t;
    __builtin_memcpy(&t, s, N);
    __builtin_memcpy(d, &t, N);
}
template <unsigned N>
[[gnu::always_inline]] inline void put(uint8_t* d, uint64_t pattern) {
    if (N == 8) {
        __builtin_memcpy(d, &pattern, 8);
    } else if (N == 4) {
        const uint32_t v = uint32_t(pattern);
        __builtin_memcpy(d, &v, 4);
    } else {
        const uint16_t v = uint16_t(pattern);
        __builtin_memcpy(d, &v, 2);
    }
}
}  // namespace spanstore

[[gnu::always_inline]] inline void storeFill(uint8_t* d, uint8_t value, uint32_t n) {
    using spanstore::put;
    if (n > 32) return (void)__builtin_memset(d, value, n);
    const uint64_t v = uint64_t(value) * 0x0101010101010101u;
    if (n >= 8) {
        // 8 to 32 bytes: 8-byte stores from the start, the last from the end.
        for (uint32_t i = 0; i + 8 < n; i += 8) put<8>(d + i, v);
        put<8>(d + n - 8, v);
    } else if (n >= 4) {
        put<4>(d, v);
        put<4>(d + n - 4, v);
    } else if (n) {
        d[0] = value;
        d[n - 1] = value;
        d[n / 2] = value;
    }
}
[[gnu::always_inline]] inline void storeCopy(uint8_t* d, const uint8_t* from, uint32_t n) {
    using spanstore::move;
    if (n > 32) return (void)__builtin_memcpy(d, from, n);
    if (n >= 16) {
        move<16>(d, from);
        move<16>(d + n - 16, from + n - 16);
    } else if (n >= 8) {
        move<8>(d, from);
        move<8>(d + n - 8, from + n - 8);
    } else if (n >= 4) {
        move<4>(d, from);
        move<4>(d + n - 4, from + n - 4);
    } else if (n) {
        d[0] = from[0];
        d[n - 1] = from[n - 1];
        d[n / 2] = from[n / 2];
    }
}
// Byte k is the pair's low byte when k is even: every store starts at an
// even byte of the span, the last one ends at its last even length.
[[gnu::always_inline]] inline void storePairs(uint8_t* d, uint16_t pair, uint32_t n) {
    using spanstore::put;
    const uint64_t v = uint64_t(pair) * 0x0001000100010001u;
    const uint32_t even = n & ~1u;
    if (even >= 8) {
        uint32_t i = 0;
        for (; i + 8 < even; i += 8) put<8>(d + i, v);
        put<8>(d + even - 8, v);
    } else if (even >= 4) {
        put<4>(d, v);
        put<2>(d + even - 2, v);
    } else if (even) {
        put<2>(d, v);
    }
    if (n & 1) d[n - 1] = lo(pair);
}
#endif

// n bytes at offset o of the window as it is mapped now: plain stores where
// it is plain memory and the span does not wrap, else the block operation
// (which wraps inside the window as the processor's string moves do).
[[gnu::always_inline]] inline void windowFill(Surface& s, uint16_t o, uint8_t value, uint16_t n) {
    if (s.direct && uint32_t(o) + n <= 0x10000u)
        storeFill(s.direct + o, value, n);
    else
        blockFill(makeFar(s.window.seg, o), value, n);
}
// from: the source's bytes as plain memory when the caller has them, else null.
[[gnu::always_inline]] inline void windowCopy(Surface& s, uint16_t o, FarPtr source, uint16_t n,
                                              const uint8_t* from = nullptr) {
    if (s.direct && uint32_t(o) + n <= 0x10000u && (from || (from = readableBytes(source, n)) != nullptr))
        storeCopy(s.direct + o, from, n);
    else
        blockCopy(makeFar(s.window.seg, o), source, n);
}

// The plain bytes of a banked span of length at address, when it lies in
// the bank selected and the window is plain memory; null otherwise.
[[gnu::always_inline]] inline uint8_t* directAt(const Surface& s, uint32_t address, uint32_t length) {
#if defined(ZANTOR_DOS_TARGET)
    (void)s, (void)address, (void)length;
    return nullptr;
#else
    const uint32_t off = address - s.directFrom;
    return off < s.directStarts && length <= s.directRoom - off ? s.direct + off : nullptr;
#endif
}

// The plain bytes of a whole screen line from address on (screenWidth
// bytes), when directAt would hand out every span that starts in it and
// stays in it; null otherwise.  A decoder may then store the line's
// packets there itself, cut at the screen's width.
[[gnu::always_inline]] inline uint8_t* directLine(const Surface& s, uint32_t address) {
#if defined(ZANTOR_DOS_TARGET)
    (void)s, (void)address;
    return nullptr;
#else
    const uint32_t off = address - s.directFrom;
    return off < s.directStarts && s.screenWidth <= s.directStarts - off ? s.direct + off : nullptr;
#endif
}

[[gnu::always_inline]] inline void fillSpanAt(Surface& s, uint32_t address, uint8_t value, uint16_t count) {
    if (uint8_t* d = directAt(s, address, count)) return storeFill(d, value, count);
    uint16_t o;
    if (spanInMappedBank(s, address, count, o))
        windowFill(s, o, value, count);
    else
        fillSpan(s, address, value, count);
}
[[gnu::always_inline]] inline void copySpanAt(Surface& s, uint32_t address, FarPtr source, uint16_t count,
                                              const uint8_t* from = nullptr) {
    if (uint8_t* d = directAt(s, address, count))
        if (from || (from = readableBytes(source, count)) != nullptr) return storeCopy(d, from, count);
    uint16_t o;
    if (spanInMappedBank(s, address, count, o))
        windowCopy(s, o, source, count, from);
    else
        copySpan(s, address, source, count);
}
[[gnu::always_inline]] inline void fillPairBytesAt(Surface& s, uint32_t address, uint16_t pair, uint32_t bytes) {
    if (uint8_t* d = directAt(s, address, bytes)) return storePairs(d, pair, bytes);
    uint16_t o;
    if (!bytes || !spanInMappedBank(s, address, bytes, o))
        fillPairBytes(s, address, pair, bytes);
    else if (s.direct)
        storePairs(s.direct + o, pair, bytes);
    else if (!(bytes & 1))
        blockFillWord(makeFar(s.window.seg, o), pair, bytes / 2);
    else
        fillPairBytes(s, address, pair, bytes);
}
