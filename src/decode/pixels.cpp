#include "decode/pixels.h"

#include "anim/format.h"
#include "decode/deep_pixels.h"
#include "decode/palette.h"

namespace {

// An address past every card's memory; far enough below 2^32 that what a
// chunk's packets add to it cannot wrap it back into video memory.
constexpr uint32_t kNowhere = 0xF0000000u;

inline uint16_t smaller(uint32_t a, uint32_t b) { return uint16_t(a < b ? a : b); }

// The source of a copy: where it is, and its bytes as plain memory when the
// reader has them so (else null).
struct Taken {
    FarPtr far;
    const uint8_t* plain;
};
template <class In>
[[gnu::always_inline]] inline Taken takeBytes(In& in, uint16_t n) {
    const uint8_t* plain = in.plainAt();
    return Taken{in.take(n), plain};
}

// The 64 KB window: a line is the offset of its start, and every position
// wraps inside the window.
struct WindowWriter {
    Surface& s;

    uint32_t line(uint32_t y) const { return uint16_t(s.window.off + y * s.pitch); }
    [[gnu::always_inline]] void fill(uint32_t line, uint32_t x, uint8_t value, uint16_t n) const {
        windowFill(s, uint16_t(line + x), value, n);
    }
    [[gnu::always_inline]] void copy(uint32_t line, uint32_t x, Taken source, uint16_t n) const {
        windowCopy(s, uint16_t(line + x), source.far, n, source.plain);
    }

    // BLACK, and FLI_COPY of a payload that is not laid out in rows, act
    // on the first 64000 bytes of the window.
    void clear() const { blockFillWord(s.window, 0, 32000); }
    static constexpr bool kCopiesTheWindow = true;
#if defined(ZANTOR_DOS_TARGET)
    // The window offsets of a line's first n bytes, when they do not wrap
    // (and stay 512 bytes below the window's end).
    bool fastLine(uint32_t line, uint32_t n, uint16_t& base, uint16_t& end) const {
        if (line + n > 0xFE00u) return false;
        base = uint16_t(line);
        end = uint16_t(line + n);
        return true;
    }
#endif
};

// Linear video memory through the banks: a line is the linear address of
// its start; nothing right of the screen's width is drawn.
struct BankedWriter {
    Surface& s;

    uint32_t line(uint32_t y) const {
        if (y > 0xFFFF) return kNowhere;
        uint32_t a = y * s.pitch;  // below 2^32: both factors below 2^16
        return a < kNowhere ? a : kNowhere;
    }
    // The bytes of a span of n from x that lie left of the screen's edge.
    uint32_t visible(uint32_t x, uint32_t n) const {
        if (x >= s.screenWidth) return 0;
        uint32_t room = s.screenWidth - x;
        return n < room ? n : room;
    }
    [[gnu::always_inline]] void fill(uint32_t line, uint32_t x, uint8_t value, uint16_t n) const {
        fillSpanAt(s, line + x, value, uint16_t(visible(x, n)));
    }
    [[gnu::always_inline]] void copy(uint32_t line, uint32_t x, Taken source, uint16_t n) const {
        copySpanAt(s, line + x, source.far, uint16_t(visible(x, n)), source.plain);
    }
    [[gnu::always_inline]] void pairs(uint32_t line, uint32_t x, uint16_t pair, uint16_t count) const {
        fillPairBytesAt(s, line + x, pair, visible(x, uint32_t(count) * 2));
    }

    // BLACK and FLI_COPY cover the animation's width x height; a copy
    // payload that is not laid out in rows is read as rows of the width.
    void clear() const {
        for (uint32_t y = 0; y < s.height; ++y) fill(line(y), 0, 0, s.width);
    }
    static constexpr bool kCopiesTheWindow = false;
#if defined(ZANTOR_DOS_TARGET)
    // The window offsets of the visible part of a line's first n bytes, when
    // it lies in the bank mapped now (and 512 bytes below the window's end).
    bool fastLine(uint32_t line, uint32_t n, uint16_t& base, uint16_t& end) const {
        const uint32_t v = visible(0, n);
        if (!spanInMappedBank(s, line, v, base) || base + v > 0xFE00u) return false;
        end = uint16_t(base + v);
        return true;
    }
#endif
};

// FLI_COPY by its payload's size: width x height bytes (or one more, the
// pad of an odd size) are rows of the width; align4(width) x height bytes
// are rows padded to a multiple of 4 bytes; any other size is the writer's
// own copy: the window's first 64000 bytes (one line of 64000), or rows of
// the width.  Each line is the next stride bytes of the payload, of which
// the first width are drawn; as far as the payload reaches.
template <class W>
void copyChunk(Reader& from, const W& out) {
    const Surface& s = out.s;
    uint32_t width = s.width, stride = width, lines = s.height;
    const uint32_t plain = width * lines, padded = ((width + 3) & ~3u) * lines;
    const uint32_t size = from.left();
    if (plain && size == padded && size != plain) {
        stride = (width + 3) & ~3u;
    } else if (W::kCopiesTheWindow && !(plain && (size == plain || size == plain + (plain & 1)))) {
        stride = width = 64000;
        lines = 1;
    }
    LocalReader local(from);
    Reader& in = local.r;
    for (uint32_t y = 0; y < lines; ++y) {
        const uint32_t start = out.line(y);
        uint32_t x = 0;
        while (x < stride) {
            if (!in.has(1)) return;
            const uint16_t n = smaller(stride - x, in.avail);
            const FarPtr at = in.take(n);
            if (x < width) out.copy(start, x, Taken{at, nullptr}, smaller(n, width - x));
            x += n;
        }
    }
}

// One BYTE_RUN packet of the line at x (below width); false where the
// chunk ends before it.
template <class In, class W>
[[gnu::always_inline]] inline bool byteRunPacket(In& in, const W& out, uint32_t line, uint32_t& x,
                                                 uint32_t width) {
    if (!in.has(2)) return false;
    uint8_t count = in.byte();
    if (count < 0x80) {
        uint8_t value = in.byte();
        out.fill(line, x, value, smaller(count, width - x));
        x += count;
    } else {
        uint16_t n = uint16_t(256 - count);
        if (!in.has(n)) return false;
        out.copy(line, x, takeBytes(in, n), smaller(n, width - x));
        x += n;
    }
    return true;
}

template <class In, class W>
[[gnu::always_inline]] inline void byteRunOf(In& in, const W& out, Surface& s) {
    const uint32_t width = s.width;
    for (uint32_t y = 0; y < s.height; ++y) {
        if (!in.has(1)) return;
        in.byte();  // the line's packet count, which writers may leave 0
        const uint32_t line = out.line(y);
        uint32_t x = 0;
        while (x < width)
            if (!byteRunPacket(in, out, line, x, width)) return;
    }
}

#if !defined(ZANTOR_DOS_TARGET)
// The longest BYTE_RUN packet: the count byte and 128 pixels.
constexpr uint32_t kLongestRunPacket = 1 + 128;

// A BYTE_RUN run (up to 127 bytes, most of them long): 16-byte stores from
// the start, the last one ending at the run's end.
[[gnu::always_inline]] inline void runFill(uint8_t* d, uint8_t value, uint32_t n) {
    if (n < 16) return storeFill(d, value, n);
    const uint64_t v = uint64_t(value) * 0x0101010101010101u;
    if (n <= 128) {
        // 16-byte stores at 0, at 16, 32, ... 96 where they start before
        // n - 16 (at 0 again where not: the same bytes once more), and at
        // n - 16: no branch on the length, which varies from run to run.
        const uint32_t last = n - 16;
        const auto put16 = [&](uint8_t* at) __attribute__((always_inline)) {
            __builtin_memcpy(at, &v, 8);
            __builtin_memcpy(at + 8, &v, 8);
        };
        put16(d);
        for (uint32_t i = 16; i <= 96; i += 16) put16(d + (i & (0u - uint32_t(i < last))));
        put16(d + last);
        return;
    }
    for (uint32_t i = 0; i + 16 < n; i += 16) {
        __builtin_memcpy(d + i, &v, 8);
        __builtin_memcpy(d + i + 8, &v, 8);
    }
    __builtin_memcpy(d + n - 16, &v, 8);
    __builtin_memcpy(d + n - 8, &v, 8);
}

// The banked writer where a line lies in the plain window: its packets are
// stored at the line's bytes, with no bound check a packet while a whole
// packet is readable, and nothing from the screen's width on.
template <class In>
[[gnu::always_inline]] inline void byteRunOf(In& in, const BankedWriter& out, Surface& s) {
    const uint32_t width = s.width;
    const uint32_t screenWidth = s.screenWidth;  // read once: the stores could alias the surface
    for (uint32_t y = 0; y < s.height; ++y) {
        if (!in.has(1)) return;
        in.byte();  // the line's packet count, which writers may leave 0
        const uint32_t line = out.line(y);
        uint32_t x = 0;
        uint8_t* const row = in.plainAt() ? directLine(s, line) : nullptr;
        if (row && in.ready() > kLongestRunPacket) {
            const uint8_t* const from = in.plainAt();
            const uint8_t* const limit = from + in.ready() - kLongestRunPacket;
            const uint8_t* q = from;
            while (x < width && q < limit) {
                const uint8_t count = q[0];
                if (count < 0x80) {
                    const uint32_t n = smaller(count, width - x);
                    if (x < screenWidth) runFill(row + x, q[1], smaller(n, screenWidth - x));
                    q += 2;
                    x += count;
                } else {
                    const uint32_t n = 256u - count;
                    if (x < screenWidth)
                        storeCopy(row + x, q + 1, smaller(smaller(n, width - x), screenWidth - x));
                    q += 1 + n;
                    x += n;
                }
            }
            in.take(uint16_t(q - from));
        }
        while (x < width)
            if (!byteRunPacket(in, out, line, x, width)) return;
    }
}
#endif

// A decoder's reader with its offset and count in locals for a whole chunk
// (the bounded reader's own fields live in memory): they go back to it
// only around a refill (need) and when the decoder is done (sync).
struct LocalBytes {
    Reader& in;
    FarPtr at;
    uint16_t avail;

    explicit LocalBytes(Reader& r) : in(r), at(r.at), avail(r.avail) {}
    READER_INLINE void sync() {
        in.at = at;
        in.avail = avail;
    }
    // Makes n bytes readable from at, refilling the window when needed.
    READER_INLINE bool need(uint16_t n) {
        if (avail >= n) return true;
        sync();
        const bool ok = in.has(n);
        at = in.at;
        avail = in.avail;
        return ok;
    }
    // The next n bytes, made readable before.
    READER_INLINE void pass(uint16_t n) {
        at.off = uint16_t(at.off + n);
        avail = uint16_t(avail - n);
    }
    READER_INLINE uint8_t byte() {
        const uint8_t v = peekB(at);
        pass(1);
        return v;
    }
    READER_INLINE uint16_t word() {
        const uint16_t v = peekW(at);
        pass(2);
        return v;
    }
#if defined(ZANTOR_DOS_TARGET)
    // For the string loops below: true with the offset where the readable
    // bytes end when that is 512 bytes or more below the segment's end;
    // then where the loop left off.
    READER_INLINE bool forLoop(uint16_t& end) const {
        if (uint32_t(at.off) + avail > 0xFE00u) return false;
        end = uint16_t(at.off + avail);
        return true;
    }
    READER_INLINE void leftAt(uint16_t si) { pass(uint16_t(si - at.off)); }
    // The buffer (whose segment the reader keeps through its refills) and
    // the window at segment window 64 KB apart or more: a word move from
    // one to the other cannot overlap.
    READER_INLINE bool apartFrom(uint16_t window) const {
        return uint16_t(at.seg - window + 0x0FFF) >= 0x1FFF;
    }
#endif
};

#if defined(ZANTOR_DOS_TARGET)
// The packets of a BYTE_RUN line from the buffer at seg:si (what is
// readable of it ends at offset last) into the window at window:di, for as
// long as di is below end and the next packet lies in the buffer and lands
// at or below end: word stores and moves.  The packet that would not is
// left unread, si before it.  end + 256 and last must stay below 64 KB.
[[gnu::always_inline]] inline void runPackets(uint16_t seg, uint16_t& si, uint16_t last, uint16_t window,
                                              uint16_t& di, uint16_t end) {
    uint32_t a = window, c = seg | (uint32_t(end) << 16);
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushl %%ebp\n\t"
        "movw %%ax, %%es\n\t"
        "movw %%cx, %%ds\n\t"
        "shrl $16, %%ecx\n\t"
        "movw %%cx, %%bp\n"
        "1:\n\t"
        "cmpw %%bp, %%di\n\t"
        "jae 9f\n\t"
        "leaw 2(%%si), %%ax\n\t"
        "cmpw %w4, %%ax\n\t"
        "ja 9f\n\t"
        "lodsb\n\t"
        "movzbw %%al, %%cx\n\t"
        "testb %%al, %%al\n\t"
        "js 2f\n\t"
        "movw %%di, %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %%bp, %%ax\n\t"
        "ja 8f\n\t"
        "lodsb\n\t"
        "movb %%al, %%ah\n\t"
        "shrw $1, %%cx\n\t"
        "rep stosw\n\t"
        "jnc 1b\n\t"
        "stosb\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "negb %%cl\n\t"
        "movw %%di, %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %%bp, %%ax\n\t"
        "ja 8f\n\t"
        "movw %%si, %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %w4, %%ax\n\t"
        "ja 8f\n\t"
        "shrw $1, %%cx\n\t"
        "rep movsw\n\t"
        "jnc 1b\n\t"
        "movsb\n\t"
        "jmp 1b\n"
        "8:\n\t"
        "decw %%si\n"
        "9:\n\t"
        "popl %%ebp\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+a"(a), "+c"(c)
        : "d"(last)
        : "memory", "cc");
}

// BYTE_RUN on DOS: the reader's offset and count in locals for the whole
// chunk, and the packets of a line that the writer can take whole
// (fastLine) stored by the loop above; the rest of a line with the checks
// of each packet.
template <class W>
[[gnu::always_inline]] inline void byteRunOf(Reader& from, const W& out, Surface& s) {
    const uint32_t width = s.width;
    const uint16_t seg = s.window.seg;
    LocalBytes in(from);
    const bool apart = in.apartFrom(seg);
    for (uint32_t y = 0; y < s.height; ++y) {
        if (!in.need(1)) return;
        in.byte();  // the line's packet count, which writers may leave 0
        const uint32_t line = out.line(y);
        uint32_t x = 0;
        uint16_t base, end, last;
        if (apart && in.forLoop(last) && out.fastLine(line, width, base, end)) {
            uint16_t si = in.at.off, di = base;
            runPackets(in.at.seg, si, last, seg, di, end);
            in.leftAt(si);
            x = uint16_t(di - base);
        }
        while (x < width) {
            if (!in.need(2)) return;
            const uint8_t count = in.byte();
            if (count < 0x80) {
                const uint8_t value = in.byte();
                out.fill(line, x, value, smaller(count, width - x));
                x += count;
            } else {
                const uint16_t n = uint16_t(256 - count);
                if (!in.need(n)) return;
                out.copy(line, x, Taken{in.at, nullptr}, smaller(n, width - x));
                in.pass(n);
                x += n;
            }
        }
    }
    in.sync();
}
#endif

template <class In, class W>
[[gnu::always_inline]] inline void deltaFliOf(In& in, const W& out) {
    if (!in.has(4)) return;
    const uint32_t skipLines = in.word();
    const uint16_t lines = in.word();
    for (uint16_t i = 0; i < lines; ++i) {
        if (!in.has(1)) return;
        uint8_t packets = in.byte();
        const uint32_t line = out.line(skipLines + i);
        uint32_t x = 0;
        for (uint8_t p = 0; p < packets; ++p) {
            if (!in.has(2)) return;
            const uint16_t head = in.word();  // the skip, then the count
            x += lo(head);
            const uint8_t count = hi(head);
            if (count < 0x80) {
                if (!in.has(count)) return;
                out.copy(line, x, takeBytes(in, count), count);
                x += count;
            } else {
                uint16_t n = uint16_t(256 - count);
                if (!in.has(1)) return;
                out.fill(line, x, in.byte(), n);
                x += n;
            }
        }
    }
}

#if defined(ZANTOR_DOS_TARGET)
// The packets of a DELTA_FLI line from the buffer at seg:si (what is readable
// of it ends at offset last) into the window at window:di, for as long as
// packets are left and the next one lies in the buffer whole.  The packet that
// does not is left unread, si and di before it.  Byte string moves and stores:
// the window's offsets wrap at 64 KB, a copy reads each byte before it writes
// the next, as the block operations do.  last + 128 must stay below 64 KB.
[[gnu::always_inline]] inline void fliPackets(uint16_t seg, uint16_t& si, uint16_t last, uint16_t window,
                                              uint16_t& di, uint16_t& packets) {
    // The segments come in AX and CX, which the loop then uses.
    uint32_t a = window, c = seg;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %%ax, %%es\n\t"
        "movw %%cx, %%ds\n"
        "1:\n\t"
        "leaw 2(%%si), %%ax\n\t"
        "cmpw %w5, %%ax\n\t"
        "ja 9f\n\t"
        "lodsw\n\t"
        "movzbw %%al, %%cx\n\t"
        "addw %%cx, %%di\n\t"
        "movzbw %%ah, %%cx\n\t"
        "testb %%ah, %%ah\n\t"
        "js 2f\n\t"
        "movw %%si, %%ax\n\t"
        "addw %%cx, %%ax\n\t"
        "cmpw %w5, %%ax\n\t"
        "ja 8f\n\t"
        "rep movsb\n\t"
        "decw %w2\n\t"
        "jnz 1b\n\t"
        "jmp 9f\n"
        "2:\n\t"
        "cmpw %w5, %%si\n\t"
        "jae 8f\n\t"
        "negb %%cl\n\t"
        "lodsb\n\t"
        "rep stosb\n\t"
        "decw %w2\n\t"
        "jnz 1b\n\t"
        "jmp 9f\n"
        "8:\n\t"
        "subw $2, %%si\n\t"
        "movzbw (%%si), %%cx\n\t"
        "subw %%cx, %%di\n"
        "9:\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+b"(packets), "+a"(a), "+c"(c)
        : "d"(last)
        : "memory", "cc");
}

// The packets of a DELTA_FLC line from the buffer at seg:si (what is readable
// of it ends at offset last) into the window at window:di, for as long as
// packets are left and the next one lies in the buffer whole and lands at or
// below end (the screen's width): word moves and stores.  The packet that does
// not is left unread, si and di before it.  end + 511 and last + 256 must stay
// below 64 KB: di passes end by a skip and a packet at most before the packet
// is given up.
[[gnu::always_inline]] inline void flcPackets(uint16_t seg, uint16_t& si, uint16_t last, uint16_t window,
                                              uint16_t& di, uint16_t end, uint16_t& packets) {
    // The segments and end come in AX and ECX, which the loop then uses;
    // end goes to BP, saved around.
    uint32_t a = window, c = seg | (uint32_t(end) << 16);
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushl %%ebp\n\t"
        "movw %%ax, %%es\n\t"
        "movw %%cx, %%ds\n\t"
        "shrl $16, %%ecx\n\t"
        "movw %%cx, %%bp\n"
        "1:\n\t"
        "leaw 2(%%si), %%ax\n\t"
        "cmpw %w5, %%ax\n\t"
        "ja 9f\n\t"
        "lodsw\n\t"
        "movzbw %%al, %%cx\n\t"
        "addw %%cx, %%di\n\t"
        "movzbw %%ah, %%cx\n\t"
        "testb %%ah, %%ah\n\t"
        "js 2f\n\t"
        "movw %%cx, %%ax\n\t"
        "addw %%ax, %%ax\n\t"
        "addw %%di, %%ax\n\t"
        "cmpw %%bp, %%ax\n\t"
        "ja 8f\n\t"
        "subw %%di, %%ax\n\t"
        "addw %%si, %%ax\n\t"
        "cmpw %w5, %%ax\n\t"
        "ja 8f\n\t"
        "rep movsw\n\t"
        "decw %w2\n\t"
        "jnz 1b\n\t"
        "jmp 9f\n"
        "2:\n\t"
        "negb %%cl\n\t"
        "movw %%cx, %%ax\n\t"
        "addw %%ax, %%ax\n\t"
        "addw %%di, %%ax\n\t"
        "cmpw %%bp, %%ax\n\t"
        "ja 8f\n\t"
        "leaw 2(%%si), %%ax\n\t"
        "cmpw %w5, %%ax\n\t"
        "ja 8f\n\t"
        "lodsw\n\t"
        "rep stosw\n\t"
        "decw %w2\n\t"
        "jnz 1b\n\t"
        "jmp 9f\n"
        "8:\n\t"
        "subw $2, %%si\n\t"
        "movzbw (%%si), %%cx\n\t"
        "subw %%cx, %%di\n"
        "9:\n\t"
        "popl %%ebp\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+b"(packets), "+a"(a), "+c"(c)
        : "d"(last)
        : "memory", "cc");
}
#endif

// The bounded reader into the window where the window is not plain memory
// (the DOS program): the packets are read with the reader's offset and count
// in locals, and go to the block operations straight; the reader is written
// back only where it must refill and when the chunk ends.
[[gnu::always_inline]] inline void deltaFliOf(Reader& from, const WindowWriter& out) {
    Surface& s = out.s;
#if !defined(ZANTOR_DOS_TARGET)
    // The DOS program's window is never plain memory.
    if (s.direct) return deltaFliOf<Reader, WindowWriter>(from, out);
#endif
    if (!from.has(4)) return;
    const uint16_t seg = s.window.seg;
    uint16_t line = uint16_t(s.window.off + from.word() * s.pitch);
    const uint16_t lines = from.word();
    const uint16_t pitch = uint16_t(s.pitch);
    LocalBytes in(from);
    for (uint16_t i = 0; i < lines; ++i, line = uint16_t(line + pitch)) {
        if (!in.need(1)) return;
        uint8_t packets = in.byte();
        uint16_t x = line;
#if defined(ZANTOR_DOS_TARGET)
        // The packets that lie in the buffer whole, with no check of each
        // (byte moves, right wherever the buffer is); the rest of the line
        // below.
        uint16_t last;
        if (packets && in.forLoop(last)) {
            uint16_t si = in.at.off, left = packets;
            fliPackets(in.at.seg, si, last, seg, x, left);
            in.leftAt(si);
            packets = uint8_t(left);
        }
#endif
        for (; packets; --packets) {
            if (!in.need(2)) return;
            const uint16_t head = in.word();  // the skip, then the count
            x = uint16_t(x + lo(head));
            const uint8_t count = hi(head);
            if (count < 0x80) {
                if (!in.need(count)) return;
                blockCopy(makeFar(seg, x), in.at, count);
                in.pass(count);
                x = uint16_t(x + count);
            } else {
                const uint16_t n = uint16_t(256 - count);
                if (!in.need(1)) return;
                blockFill(makeFar(seg, x), in.byte(), n);
                x = uint16_t(x + n);
            }
        }
    }
    in.sync();
}


// A DELTA_FLC packet at its longest: the skip and count bytes and 127
// pixel pairs.
constexpr uint32_t kLongestFlcPacket = 2 + 254;

// Even spans of 2 to 32 bytes as at most two moves each, which may overlap;
// longer ones go to the library.
[[gnu::always_inline]] inline void copyEven(uint8_t* d, const uint8_t* from, uint32_t n) {
#if defined(ZANTOR_DOS_TARGET)
    storeCopy(d, from, n);
#else
    using spanstore::move;
    if (n <= 8) {
        if (n >= 4) {
            move<4>(d, from);
            move<4>(d + n - 4, from + n - 4);
        } else if (n) {
            move<2>(d, from);
        }
    } else if (n <= 16) {
        move<8>(d, from);
        move<8>(d + n - 8, from + n - 8);
    } else if (n <= 32) {
        move<16>(d, from);
        move<16>(d + n - 16, from + n - 16);
    } else {
        __builtin_memcpy(d, from, n);
    }
#endif
}
// n even: the pair n / 2 times; every store starts at an even byte.
[[gnu::always_inline]] inline void pairsEven(uint8_t* d, uint16_t pair, uint32_t n) {
#if defined(ZANTOR_DOS_TARGET)
    storePairs(d, pair, n);
#else
    using spanstore::put;
    const uint64_t v = uint64_t(pair) * 0x0001000100010001u;
    if (n <= 8) {
        if (n >= 4) {
            put<4>(d, v);
            put<4>(d + n - 4, v);
        } else if (n) {
            put<2>(d, v);
        }
    } else {
        uint32_t i = 0;
        for (; i + 8 < n; i += 8) put<8>(d + i, v);
        put<8>(d + n - 8, v);
    }
#endif
}

// The stores of a line's packets.  A literal of up to 8 bytes is four
// 2-byte moves at offsets 0, c, n - 2 - c and n - 2 (c the even half of
// n - 2, rounded down), which cover n bytes exactly for every even n from
// 2 to 8; one of no pixels moves them into sink.  A run of 4 to 16 bytes is
// four 4-byte stores at 0, 4 and 8 (each cut to n - 4) and n - 4.  No
// branch on the length, which follows no pattern a predictor could learn,
// for the lengths nearly every packet has.
[[gnu::always_inline]] inline void literalShort(uint8_t* d, const uint8_t* from, uint32_t n, uint8_t* sink) {
#if defined(ZANTOR_DOS_TARGET)
    (void)sink;
    copyEven(d, from, n);
#else
    using spanstore::move;
    if (n > 8) return copyEven(d, from, n);
    const uint32_t last = n ? n - 2 : 0;
    const uint32_t half = (last >> 1) & ~1u;
    uint8_t* const to = n ? d : sink;
    move<2>(to, from);
    move<2>(to + half, from + half);
    move<2>(to + (last - half), from + (last - half));
    move<2>(to + last, from + last);
#endif
}
[[gnu::always_inline]] inline void runShort(uint8_t* d, uint16_t pair, uint32_t n) {
#if defined(ZANTOR_DOS_TARGET)
    pairsEven(d, pair, n);
#else
    using spanstore::put;
    if (n < 4 || n > 16) return pairsEven(d, pair, n);
    const uint64_t v = uint64_t(pair) * 0x0001000100010001u;
    const uint32_t last = n - 4;
    put<4>(d, v);
    put<4>(d + (last < 4 ? last : 4), v);
    put<4>(d + (last < 8 ? last : 8), v);
    put<4>(d + last, v);
#endif
}

// The packets of a DELTA_FLC line into row, the line's plain bytes, from p
// on for as long as a packet starts before limit (from which on a whole
// packet is readable): p and x are left after the last one stored, and the
// count of them is returned.  Nothing is stored from the screen's width on.
// (Not used by the DOS program, which has no plain window.)
[[gnu::always_inline, maybe_unused]] inline uint16_t deltaFlcLine(uint8_t* row, const uint8_t*& p,
                                                                  const uint8_t* limit, uint16_t packets,
                                                                  uint32_t& x, uint32_t screenWidth) {
    uint8_t sink[2];
    const uint8_t* q = p;
    uint16_t done = 0;
    for (; done < packets && q < limit; ++done) {
        x += q[0];
        const uint8_t count = q[1];
        q += 2;
        if (count < 0x80) {
            const uint32_t n = uint32_t(count) * 2;
            if (x + n <= screenWidth)
                literalShort(row + x, q, n, sink);
            else if (x < screenWidth)
                storeCopy(row + x, q, screenWidth - x);
            q += n;
            x += n;
        } else {
            const uint16_t pair = uint16_t(q[0] | (q[1] << 8));
            q += 2;
            const uint32_t n = (256u - count) * 2;
            if (x + n <= screenWidth)
                runShort(row + x, pair, n);
            else if (x < screenWidth)
                storePairs(row + x, pair, screenWidth - x);
            x += n;
        }
    }
    p = q;
    return done;
}

#if !defined(ZANTOR_DOS_TARGET)
// The few bytes of most DELTA_FLI packets, stored with the fewest tests for
// the short ones; the longer go to the span stores.  A fill is 1 byte long
// at least.
[[gnu::always_inline]] inline void shortCopy(uint8_t* d, const uint8_t* from, uint32_t n) {
    if (n < 4) {
        if (!n) return;
        d[0] = from[0];
        d[n - 1] = from[n - 1];
        d[n / 2] = from[n / 2];
    } else if (n <= 8) {
        uint32_t a, b;
        __builtin_memcpy(&a, from, 4);
        __builtin_memcpy(&b, from + n - 4, 4);
        __builtin_memcpy(d, &a, 4);
        __builtin_memcpy(d + n - 4, &b, 4);
    } else {
        storeCopy(d, from, n);
    }
}
[[gnu::always_inline]] inline void shortFill(uint8_t* d, uint8_t value, uint32_t n) {
    if (n < 4) {
        d[0] = value;
        d[n - 1] = value;
        d[n / 2] = value;
    } else if (n <= 8) {
        const uint32_t v = value * 0x01010101u;
        __builtin_memcpy(d, &v, 4);
        __builtin_memcpy(d + n - 4, &v, 4);
    } else {
        storeFill(d, value, n);
    }
}

// Whether a DELTA_FLI line is known to stay in the window.
template <bool B>
struct Inside {
    static constexpr bool kInside = B;
};

// The frame's bytes read through a local pointer (the Linux build): a
// packet that starts before limit has its longest form, kLongest bytes,
// readable, so it costs one look at limit; need(n) makes n bytes readable
// from p, refilling the frame window when needed; done() hands the position
// back to the reader.
template <uint32_t kLongest>
struct PlainBytes {
    PlainReader& in;
    const uint8_t* p = in.p;
    const uint8_t* end = in.end;
    const uint8_t* limit = limitOf();

    [[gnu::always_inline]] const uint8_t* limitOf() const {
        return uint32_t(end - p) >= kLongest ? end - (kLongest - 1) : p;
    }
    [[gnu::always_inline]] bool need(uint32_t n) {
        if (uint32_t(end - p) >= n) return true;
        in.p = p;
        const bool ok = in.has(uint16_t(n));
        p = in.p;
        end = in.end;
        limit = limitOf();
        return ok;
    }
    [[gnu::always_inline]] void done() { in.p = p; }
};

// BYTE_RUN with the frame's bytes and the window both plain memory (the
// Linux build): as deltaFliOf below, a look at the reader's end a packet
// where the longest packet is readable, the spans stored at the window's
// bytes where they do not wrap in it.
[[gnu::always_inline]] inline void byteRunOf(PlainReader& in, const WindowWriter& out, Surface& s) {
    uint8_t* const window = s.direct;
    if (!window) return byteRunOf<PlainReader, WindowWriter>(in, out, s);
    const uint32_t width = s.width;
    const uint16_t height = s.height, pitch = s.pitch, seg = s.window.seg;
    uint16_t line = s.window.off;
    // The longest packet: a count and a literal of 128.
    PlainBytes<1 + 0x80> bytes{in};
    const uint8_t*& p = bytes.p;
    const uint8_t* const& limit = bytes.limit;
    const auto need = [&](uint32_t n) __attribute__((always_inline)) { return bytes.need(n); };
    for (uint16_t y = 0; y < height; ++y, line = uint16_t(line + pitch)) {
        if (!need(1)) break;
        ++p;  // the line's packet count, which writers may leave 0
        uint32_t x = 0;
        while (x < width) {
            if (p >= limit && (!need(2) || (p[0] >= 0x80 && !need(1u + (256u - p[0]))))) goto done;
            const uint8_t count = *p++;
            const uint32_t o = uint16_t(line + x);
            if (count < 0x80) {
                const uint32_t n = count < width - x ? count : width - x;
                if (o + n <= 0x10000u)
                    runFill(window + o, *p, n);
                else
                    blockFill(makeFar(seg, uint16_t(o)), *p, uint16_t(n));
                ++p;
                x += count;
            } else {
                const uint32_t length = 256u - count;
                const uint32_t n = length < width - x ? length : width - x;
                if (o + n <= 0x10000u)
                    storeCopy(window + o, p, n);
                else
                    blockCopy(makeFar(seg, uint16_t(o)), farAdd(in.r.at, uint16_t(p - in.p0)), uint16_t(n));
                p += length;
                x += length;
            }
        }
    }
done:
    bytes.done();
}

// The frame's bytes and the window both plain memory (the Linux build): the
// packets are read through a local pointer and stored at the window's
// bytes.  Where the longest packet is readable (nearly always), a packet
// costs one look at the reader's end, and one at the window's end in a line
// that could reach it; a packet that would wrap in the window goes to the
// block operation, which wraps it.
[[gnu::always_inline]] inline void deltaFliOf(PlainReader& in, const WindowWriter& out) {
    Surface& s = out.s;
    uint8_t* const window = s.direct;
    if (!window) return deltaFliOf<PlainReader, WindowWriter>(in, out);
    if (!in.has(4)) return;
    const uint16_t seg = s.window.seg;
    const uint16_t pitch = s.pitch;
    uint16_t line = uint16_t(s.window.off + in.word() * pitch);
    const uint16_t lines = in.word();
    // The longest packet: a skip, a count and a literal of 127.
    PlainBytes<2 + 0x7F> bytes{in};
    const uint8_t*& p = bytes.p;
    const uint8_t* const& limit = bytes.limit;
    const auto need = [&](uint32_t n) __attribute__((always_inline)) { return bytes.need(n); };
    // A packet moves the position on by 255 + 128 bytes at most: a line
    // whose packets cannot reach the window's end is stored with no look at
    // it (Inside).
    constexpr uint32_t kFarthest = 0xFF + 0x80;
    // The packets of a line from x on; false where the chunk ends first.
    const auto packetsOf = [&](auto inside, uint8_t packets, uint32_t x) __attribute__((always_inline)) {
        for (; packets; --packets) {
            if (p >= limit) {
                // Near the end of what is readable: each part of the packet
                // is asked for.
                if (!need(2) || !need(2u + (p[1] < 0x80 ? p[1] : 1u))) return false;
            }
            x += p[0];
            const uint8_t count = p[1];
            p += 2;
            if (count < 0x80) {
                if (decltype(inside)::kInside || x + count <= 0x10000u)
                    shortCopy(window + x, p, count);
                else
                    blockCopy(makeFar(seg, uint16_t(x)), farAdd(in.r.at, uint16_t(p - in.p0)), count);
                p += count;
                x += count;
            } else {
                const uint16_t n = uint16_t(256 - count);
                if (decltype(inside)::kInside || x + n <= 0x10000u)
                    shortFill(window + x, *p, n);
                else
                    blockFill(makeFar(seg, uint16_t(x)), *p, n);
                ++p;
                x += n;
            }
        }
        return true;
    };
    for (uint16_t i = 0; i < lines; ++i, line = uint16_t(line + pitch)) {
        if (p >= limit && !need(1)) break;
        const uint8_t packets = *p++;
        // The position may pass 0xFFFF: the spans from there wrap in the window.
        if (line + packets * kFarthest <= 0x10000u ? !packetsOf(Inside<true>{}, packets, line)
                                                   : !packetsOf(Inside<false>{}, packets, line))
            break;
    }
    bytes.done();
}
#endif

template <class In>
[[gnu::always_inline]] inline void deltaFlcOf(In& in, const BankedWriter& out, Surface& s) {
    if (!in.has(2)) return;
    uint16_t lines = in.word();
    if (lines & 0x8000) return;  // not a line count: the chunk is damaged
    // Read once: the stores into the window could alias the surface.
    const uint32_t screenWidth = s.screenWidth;
    const auto visible = [screenWidth](uint32_t x, uint32_t n) -> uint32_t {
        return x >= screenWidth ? 0 : (n < screenWidth - x ? n : screenWidth - x);
    };
    uint32_t skipped = 0;
    for (uint16_t i = 0; i < lines; ++i) {
        if (!in.has(2)) return;
        uint16_t w = in.word();
        if ((w & 0xC000) == 0xC000) {
            skipped += 0x10000u - w;
            if (!in.has(2)) return;
            w = in.word();
        }
        uint32_t line = out.line(skipped + i);
        if ((w & 0xC000) == 0x8000) {
            // The last pixel of an odd-width line, which the pairs cannot reach.
            if (s.width) out.fill(line, s.width - 1u, lo(w), 1);
            if (!in.has(2)) return;
            w = in.word();
        }
        if (w & 0x8000) return;  // a further opcode word where the packet count belongs
        // The whole line in the plain window: its packets are stored there.
        uint8_t* row = in.plainAt() ? directLine(s, line) : nullptr;
        uint32_t x = 0;
        uint16_t p = 0;
        if (row && in.ready() > kLongestFlcPacket) {
            // The packets readable without a refill, with no bound check;
            // the lines after it likewise while each is a plain packet
            // count and lies in the plain window.
            for (;;) {
                const uint8_t* const from = in.plainAt();
                const uint8_t* const limit = from + in.ready() - kLongestFlcPacket;
                const uint8_t* q = from;
                p = deltaFlcLine(row, q, limit, w, x, screenWidth);
                in.take(uint16_t(q - from));
                if (p < w || i + 1u >= lines || q + 2 >= limit) break;
                const uint16_t next = uint16_t(q[0] | (q[1] << 8));
                if (next & 0xC000) break;
                const uint32_t nextLine = out.line(skipped + i + 1u);
                uint8_t* const nextRow = directLine(s, nextLine);
                if (!nextRow) break;
                in.take(2);
                ++i;
                w = next;
                line = nextLine;
                row = nextRow;
                x = 0;
            }
        }
        for (; p < w; ++p) {
            if (!in.has(2)) return;
            x += in.byte();
            uint8_t count = in.byte();
            if (count < 0x80) {
                uint16_t n = uint16_t(count * 2);
                if (!in.has(n)) return;
                if (row) {
                    const uint8_t* from = in.plainAt();
                    in.take(n);
                    if (const uint32_t v = visible(x, n)) storeCopy(row + x, from, v);
                } else {
                    out.copy(line, x, takeBytes(in, n), n);
                }
                x += n;
            } else {
                uint16_t pairs = uint16_t(256 - count);
                if (!in.has(2)) return;
                const uint16_t pair = in.word();
                if (!row)
                    out.pairs(line, x, pair, pairs);
                else if (const uint32_t v = visible(x, uint32_t(pairs) * 2))
                    storePairs(row + x, pair, v);
                x += uint32_t(pairs) * 2;
            }
        }
    }
}

#if defined(ZANTOR_DOS_TARGET)
// DELTA_FLC on DOS: the reader's offset and count in locals for the whole
// chunk (as DELTA_FLI's above), and the packets of a line whose visible
// part lies wholly in the bank mapped now stored by flcPackets.  The rest
// (a line in another bank, a packet at the screen's edge or near the end
// of what the buffer holds) goes through the banked span writer, which
// maps its banks.
[[gnu::always_inline]] inline void deltaFlcOf(Reader& from, const BankedWriter& out, Surface& s) {
    if (!from.has(2)) return;
    const uint16_t lines = from.word();
    if (lines & 0x8000) return;  // not a line count: the chunk is damaged
    const uint16_t screenWidth = s.screenWidth;
    const uint16_t seg = s.window.seg;
    LocalBytes in(from);
    const bool apart = in.apartFrom(seg);
    uint32_t skipped = 0;
    for (uint16_t i = 0; i < lines; ++i) {
        if (!in.need(2)) return;
        uint16_t w = in.word();
        if ((w & 0xC000) == 0xC000) {
            skipped += 0x10000u - w;
            if (!in.need(2)) return;
            w = in.word();
        }
        const uint32_t line = out.line(skipped + i);
        if ((w & 0xC000) == 0x8000) {
            // The last pixel of an odd-width line, which the pairs cannot reach.
            if (s.width) out.fill(line, s.width - 1u, lo(w), 1);
            if (!in.need(2)) return;
            w = in.word();
        }
        if (w & 0x8000) return in.sync();  // a further opcode word where the packet count belongs
        uint32_t x = 0;
        uint16_t p = 0, base, last;
        // The packets that lie in the buffer whole and land left of the
        // screen's edge, with no check of each; the rest of the line below,
        // through the span writer.
        if (w && apart && spanInMappedBank(s, line, screenWidth, base) &&
            uint32_t(base) + screenWidth <= 0xFE00u && in.forLoop(last)) {
            uint16_t si = in.at.off, di = base, left = w;
            flcPackets(in.at.seg, si, last, seg, di, uint16_t(base + screenWidth), left);
            in.leftAt(si);
            x = uint16_t(di - base);
            p = uint16_t(w - left);
        }
        for (; p < w; ++p) {
            if (!in.need(2)) return;
            const uint16_t head = in.word();  // the skip, then the count
            x += lo(head);
            const uint8_t count = hi(head);
            if (count < 0x80) {
                const uint16_t n = uint16_t(count * 2);
                if (!in.need(n)) return;
                out.copy(line, x, Taken{in.at, nullptr}, n);
                in.pass(n);
                x += n;
            } else {
                const uint16_t pairs = uint16_t(256 - count);
                if (!in.need(2)) return;
                const uint16_t pair = in.word();
                out.pairs(line, x, pair, pairs);
                x += uint32_t(pairs) * 2;
            }
        }
    }
    in.sync();
}
#endif

template <class W>
void byteRun(Reader& from, const W& out, Surface& s) {
    withReader(from, [&](auto& in) { byteRunOf(in, out, s); });
}

template <class W>
void deltaFli(Reader& from, const W& out) {
    withReader(from, [&](auto& in) { deltaFliOf(in, out); });
}

void deltaFlc(Reader& from, const BankedWriter& out, Surface& s) {
    withReader(from, [&](auto& in) { deltaFlcOf(in, out, s); });
}

template <class W>
void draw(uint16_t type, Reader& in, Surface& s) {
    const W out{s};
    switch (type) {
        case DELTA_FLC:
            deltaFlc(in, BankedWriter{s}, s);
            break;
        case DELTA_FLI:
            deltaFli(in, out);
            break;
        case BLACK:
            out.clear();
            break;
        case BYTE_RUN:
            byteRun(in, out, s);
            break;
        case FLI_COPY:
        case FLH_COPY:
            copyChunk(in, out);
            break;
        default:
            break;  // FLH types and unknown types are passed over
    }
}

// A copy's writer that stores nothing, taking the payload as the window
// writer (Window) or the banked writer would.
template <bool Window>
struct NoWriter {
    const Surface& s;
    uint32_t line(uint32_t) const { return 0; }
    void copy(uint32_t, uint32_t, Taken, uint16_t) const {}
    static constexpr bool kCopiesTheWindow = Window;
};

// Reads the whole payload, as far as it can be had.
void readThrough(Reader& in) {
    while (in.has(1)) in.take(in.avail);
}

}  // namespace

void walkChunk(uint16_t type, Reader& payload, const Surface& s) {
    if (s.fileFormat != PF_INDEXED) {
        // The deep-colour decoders on a screen of no width: every packet is
        // read, nothing is stored.
        Surface none = s;
        none.screenWidth = 0;
        none.memoryEnd = 0;
        drawDeepChunk(type, payload, none);
        return;
    }
    switch (type) {
        case COLOR_256:
        case COLOR_64:
            walkPalette(payload);
            break;
        case DELTA_FLC:
        case DELTA_FLI:
        case BYTE_RUN: {
            // The banked writer over a screen of no width and no memory: every
            // packet is parsed as drawChunk parses it, and nothing is stored.
            Surface none = {};
            none.window = s.window;
            none.width = s.width;
            none.height = s.height;
            none.banked = true;
            drawChunk(type, payload, none);
            break;
        }
        case BLACK:
            break;
        case FLI_COPY:
        case FLH_COPY:
            if (s.banked)
                copyChunk(payload, NoWriter<false>{s});
            else
                copyChunk(payload, NoWriter<true>{s});
            break;
        default:
            // Passed over by the play; where its content ends is not known,
            // so all of its payload is taken for content.
            readThrough(payload);
            break;
    }
}

void drawChunk(uint16_t type, Reader& payload, Surface& s) {
    if (s.fileFormat != PF_INDEXED)
        drawDeepChunk(type, payload, s);
    else if (s.banked)
        draw<BankedWriter>(type, payload, s);
    else
        draw<WindowWriter>(type, payload, s);
}

void decodeByteRun(Reader& in, Surface& s) { byteRun(in, WindowWriter{s}, s); }
void decodeByteRunBanked(Reader& in, Surface& s) { byteRun(in, BankedWriter{s}, s); }
void decodeDeltaFli(Reader& in, Surface& s) { deltaFli(in, WindowWriter{s}); }
void decodeDeltaFliBanked(Reader& in, Surface& s) { deltaFli(in, BankedWriter{s}); }
void decodeDeltaFlc(Reader& in, Surface& s) { deltaFlc(in, BankedWriter{s}, s); }
void clearFrame(Surface& s) { WindowWriter{s}.clear(); }
void clearFrameBanked(Surface& s) { BankedWriter{s}.clear(); }
void copyFrame(Reader& in, Surface& s) { copyChunk(in, WindowWriter{s}); }
void copyFrameBanked(Reader& in, Surface& s) { copyChunk(in, BankedWriter{s}); }
