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
    // The bank the span writers last selected, while bankKnown: a span in
    // the same bank is written without selecting it again.  A surface is
    // made anew for every frame, so the memory never outlives the frame
    // (mode sets and everything else that moves the window happen between
    // frames); forgetBank() clears it.
    bool bankKnown;
    uint16_t bank;
};

inline void forgetBank(Surface& s) { s.bankKnown = false; }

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

// The window address of a span of length bytes at address when it needs no
// bank selection and no split; false otherwise.
[[gnu::always_inline]] inline bool spanInMappedBank(const Surface& s, uint32_t address, uint32_t length, FarPtr& at) {
    if (!s.bankKnown || !s.bankShift || address >= s.memoryEnd || length > s.memoryEnd - address) return false;
    if ((address >> s.bankShift) != s.bank) return false;
    const uint32_t offset = address & (s.bankBytes - 1);
    if (offset + length > 0x10000u) return false;
    at = makeFar(s.window.seg, uint16_t(offset));
    return true;
}

[[gnu::always_inline]] inline void fillSpanAt(Surface& s, uint32_t address, uint8_t value, uint16_t count) {
    FarPtr at;
    if (spanInMappedBank(s, address, count, at))
        blockFill(at, value, count);
    else
        fillSpan(s, address, value, count);
}
[[gnu::always_inline]] inline void copySpanAt(Surface& s, uint32_t address, FarPtr source, uint16_t count) {
    FarPtr at;
    if (spanInMappedBank(s, address, count, at))
        blockCopy(at, source, count);
    else
        copySpan(s, address, source, count);
}
[[gnu::always_inline]] inline void fillPairBytesAt(Surface& s, uint32_t address, uint16_t pair, uint32_t bytes) {
    FarPtr at;
    if (bytes && !(bytes & 1) && spanInMappedBank(s, address, bytes, at))
        blockFillWord(at, pair, bytes / 2);
    else
        fillPairBytes(s, address, pair, bytes);
}
