// The platform interface on a real PC in real mode.
//
// The compiler assumes DS = ES = SS and a clear direction flag; FS and GS
// are free, and clang reaches them as address spaces 257 and 256.  Inline
// asm is assembled as 16-bit code: string instructions count in CX and
// address through SI/DI, which wrap at 64 KB as the processor's do.  A
// word access at offset FFFFh faults on a real CPU, so the block
// operations split their work at segment ends.
#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

namespace {

using dosfar::FsByte;
using dosfar::setFS;

inline uint16_t dataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// Entering a call with the register block's address in ESI: EBP, DS, ES and
// that address are saved, then every register is loaded from the block.
#define REGS_LOAD \
    "pushl %%ebp\n\t" \
    "pushw %%ds\n\t" \
    "pushw %%es\n\t" \
    "pushl %%esi\n\t" \
    "pushw 14(%%esi)\n\t" \
    "pushw 8(%%esi)\n\t" \
    "movw 16(%%esi), %%es\n\t" \
    "movw 0(%%esi), %%ax\n\t" \
    "movw 2(%%esi), %%bx\n\t" \
    "movw 4(%%esi), %%cx\n\t" \
    "movw 6(%%esi), %%dx\n\t" \
    "movw 10(%%esi), %%di\n\t" \
    "movw 12(%%esi), %%bp\n\t" \
    "popw %%si\n\t" \
    "popw %%ds\n\t"

// Back from it: the flags and every register go into the block (its
// address from the stack) and the saved registers come back.
#define REGS_STORE \
    "cld\n\t" \
    "pushfw\n\t" \
    "pushw %%si\n\t" \
    "pushw %%ds\n\t" \
    "pushw %%ss\n\t" \
    "popw %%ds\n\t" \
    "movl 6(%%esp), %%esi\n\t" \
    "movw %%ax, 0(%%esi)\n\t" \
    "movw %%bx, 2(%%esi)\n\t" \
    "movw %%cx, 4(%%esi)\n\t" \
    "movw %%dx, 6(%%esi)\n\t" \
    "movw %%di, 10(%%esi)\n\t" \
    "movw %%bp, 12(%%esi)\n\t" \
    "movw %%es, 16(%%esi)\n\t" \
    "popw 14(%%esi)\n\t" \
    "popw 8(%%esi)\n\t" \
    "popw 18(%%esi)\n\t" \
    "popl %%esi\n\t" \
    "popw %%es\n\t" \
    "popw %%ds\n\t" \
    "popl %%ebp"

// Software interrupt N with the whole register block.  EBP, DS and ES are
// saved around the call (not every BIOS keeps BP); the block's DS and SI
// are loaded last, from the stack, since SI holds the block's address.
// Kept out of line: expanded at every call site it costs far more code.
template <uint8_t N>
__attribute__((noinline)) void intr(Regs& r) {
    asm volatile(
        REGS_LOAD
        "int $%c1\n\t"
        REGS_STORE
        :
        : "S"(&r), "i"(N)
        : "eax", "ebx", "ecx", "edx", "edi", "memory", "cc");
}

static_assert(sizeof(Regs) == 20, "the asm above knows the block's layout");

// One piece of a block operation never crosses the end of a segment and
// is at most FFFFh bytes long (CX = 0 would move nothing).
inline uint16_t pieceLength(uint32_t count, uint16_t off) {
    uint32_t room = 0x10000u - off;
    uint32_t n = count < room ? count : room;
    return n > 0xFFFFu ? uint16_t(0xFFFF) : uint16_t(n);
}

// Fills n bytes at seg:off with the word pattern v (low byte first).
inline void fillPiece(uint16_t seg, uint16_t off, uint16_t v, uint16_t n) {
    dosblock::store(seg, off, v | (uint32_t(v) << 16), n);
}

// Copies n bytes as a byte move would: by doublewords unless the
// destination lies one to three bytes above the source.
void copyPiece(FarPtr dst, FarPtr src, uint16_t n) {
    if (farLinear(dst) - farLinear(src) - 1u >= 3u) return dosblock::move(dst, src, n);
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "movw %w4, %%ds\n\t"
        "rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+D"(dst.off), "+S"(src.off), "+c"(n)
        : "a"(dst.seg), "d"(src.seg)
        : "memory");
}

}  // namespace

// --- ports and interrupts -------------------------------------------------

uint8_t portIn(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void portOut(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" ::"a"(value), "Nd"(port)); }

void portOutW(uint16_t port, uint16_t value) { asm volatile("outw %0, %1" ::"a"(value), "Nd"(port)); }

// The index once, then every component in one string output: the DAC
// steps to the next entry by itself after each third component.
void dacWriteRun(uint8_t first, const uint8_t* rgb, uint16_t count) {
    portOut(0x3C8, first);
    uint16_t n = uint16_t(count * 3);
    asm volatile("rep outsb" : "+S"(rgb), "+c"(n) : "d"(uint16_t(0x3C9)), "m"(*(const uint8_t(*)[768])rgb) : "memory");
}

// Eight-bit components (shift 2) are shifted four at a time into a run
// here and go out in one string output too: each single port output holds
// the bus for a fixed time, where a string output's follow one another.
void dacWriteRunFar(uint8_t first, FarPtr rgb, uint16_t count, uint8_t shift) {
    static uint8_t shifted[768];
    portOut(0x3C8, first);
    uint16_t n = uint16_t(count * 3);
    uint32_t si = rgb.off;
    dosfar::setFS(rgb.seg);
    if (!shift) {
        asm volatile("rep outsb %%fs:(%%esi), %%dx" : "+S"(si), "+c"(n) : "d"(uint16_t(0x3C9)) : "memory");
        return;
    }
    uint16_t quads = uint16_t(n >> 2);
    uint32_t di = uint32_t(uintptr_t(shifted));
    uint32_t v;
    if (quads)
        asm volatile(
            "1:\n\t"
            "lodsl %%fs:(%%esi), %%eax\n\t"
            "shrl $2, %%eax\n\t"
            "andl $0x3F3F3F3F, %%eax\n\t"
            "stosl %%eax, %%es:(%%edi)\n\t"
            "loop 1b"
            : "+S"(si), "+D"(di), "+c"(quads), "=&a"(v)
            :
            : "memory");
    // The last one to three singly: a doubleword read there could run past
    // the end of the segment.
    for (uint16_t i = 0; i < (n & 3); ++i) shifted[(n & ~3u) + i] = uint8_t(*(FsByte*)(si + i) >> 2);
    const uint8_t* run = shifted;
    asm volatile("rep outsb" : "+S"(run), "+c"(n) : "d"(uint16_t(0x3C9)), "m"(shifted) : "memory");
}

void interruptsOff() { asm volatile("cli" ::: "memory"); }

void interruptsOn() { asm volatile("sti" ::: "memory"); }

void softInt(uint8_t n, Regs& r) {
    switch (n) {
    case 0x10: intr<0x10>(r); break;
    case 0x16: intr<0x16>(r); break;
    case 0x1A: intr<0x1A>(r); break;
    case 0x21: intr<0x21>(r); break;
    case 0x2F: intr<0x2F>(r); break;
    default: break;  // no other interrupt is issued by the player
    }
}

void farCall(FarPtr entry, Regs& r) {
    uint32_t target = (uint32_t(entry.seg) << 16) | entry.off;
    // The same block as intr, with the 32-bit seg:off pushed first; after
    // the six saves it sits 12 bytes up the stack.
    asm volatile(
        "pushl %1\n\t"
        REGS_LOAD
        "lcallw *%%ss:12(%%esp)\n\t"
        REGS_STORE "\n\t"
        "addl $4, %%esp"
        :
        : "S"(&r), "m"(target)
        : "eax", "ebx", "ecx", "edx", "edi", "memory", "cc");
}

// --- far memory ------------------------------------------------------------

// peekB and peekW are inline (platform/dos/far_read.h), and so is the usual
// span of the block operations (platform/dos/block_ops.h); the pieces below
// take the rest.

void pokeB(FarPtr p, uint8_t v) {
    setFS(p.seg);
    *(FsByte*)uint32_t(p.off) = v;
}

void pokeW(FarPtr p, uint16_t v) {
    setFS(p.seg);
    *(FsByte*)uint32_t(p.off) = lo(v);
    *(FsByte*)uint32_t(uint16_t(p.off + 1)) = hi(v);
}

void blockFillPieces(FarPtr dst, uint8_t value, uint32_t count) {
    uint16_t pattern = makeWord(value, value);
    while (count) {
        uint16_t n = pieceLength(count, dst.off);
        fillPiece(dst.seg, dst.off, pattern, n);
        dst.off = uint16_t(dst.off + n);
        count -= n;
    }
}

void blockFillWordPieces(FarPtr dst, uint16_t value, uint32_t words) {
    uint32_t count = words * 2;
    while (count) {
        uint32_t room = 0x10000u - dst.off;
        if (count >= room && (room & 1)) {
            // A word straddles the end of the segment: its low byte goes to
            // the last offset, its high byte to offset 0.
            fillPiece(dst.seg, dst.off, value, uint16_t(room - 1));
            pokeB(makeFar(dst.seg, 0xFFFF), lo(value));
            pokeB(makeFar(dst.seg, 0), hi(value));
            dst.off = 1;
            count -= room + 1;
            continue;
        }
        // Even pieces keep the pattern in step with the words.
        uint16_t n = uint16_t(count < room ? count : (room > 0xFFFEu ? 0xFFFEu : room));
        fillPiece(dst.seg, dst.off, value, n);
        dst.off = uint16_t(dst.off + n);
        count -= n;
    }
}

void blockCopyPieces(FarPtr dst, FarPtr src, uint32_t count) {
    while (count) {
        uint16_t n = pieceLength(count, dst.off);
        uint16_t m = pieceLength(count, src.off);
        if (m < n) n = m;
        copyPiece(dst, src, n);
        dst.off = uint16_t(dst.off + n);
        src.off = uint16_t(src.off + n);
        count -= n;
    }
}

uint8_t* directBytes(FarPtr, uint32_t) { return nullptr; }

FarPtr nearToFar(const void* p, uint16_t) { return makeFar(dataSegment(), uint16_t(uintptr_t(p))); }

// --- console and program end -------------------------------------------------

namespace {

void writeStdout(const char* text, uint16_t len) {
    if (!len) return;
    Regs r{};
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = len;
    r.dx = uint16_t(uintptr_t(text));
    r.ds = dataSegment();
    intr<0x21>(r);
}

}  // namespace

void consoleWrite(const char* text, uint16_t len) {
    static const char lineEnd[2] = {'\r', '\n'};
    uint16_t start = 0;
    for (uint16_t i = 0; i < len; ++i) {
        if (text[i] != '\n') continue;
        writeStdout(text + start, uint16_t(i - start));
        writeStdout(lineEnd, 2);
        start = uint16_t(i + 1);
    }
    writeStdout(text + start, uint16_t(len - start));
}

void consoleClear() {
    // Scroll the whole screen of the active page up (a blank window), as
    // many rows and columns as the BIOS says it has, then home the cursor.
    uint8_t page = peekB(makeFar(0x40, 0x62));
    uint8_t lastColumn = uint8_t(peekB(makeFar(0x40, 0x4A)) - 1);
    uint8_t lastRow = peekB(makeFar(0x40, 0x84));
    if (lastRow == 0) lastRow = 24;
    Regs r{};
    r.ax = 0x0600;
    r.bx = 0x0700;
    r.dx = makeWord(lastRow, lastColumn);
    intr<0x10>(r);
    Regs c{};
    c.ax = 0x0200;
    c.bx = makeWord(page, 0);
    intr<0x10>(c);
}

void closeAllFiles() {
    // Handles 0 to 4 are the standard devices; the rest of a default
    // process table may hold files the program opened.
    for (uint16_t h = 5; h < 20; ++h) {
        Regs r{};
        r.ax = 0x3E00;
        r.bx = h;
        intr<0x21>(r);
    }
}

void exitProgram(uint8_t code) {
    Regs r{};
    r.ax = makeWord(0x4C, code);
    intr<0x21>(r);
    for (;;) {
    }
}

void frameShown() {}

// --- what the compiler calls for copies, zeroing and comparisons ------------

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb (%%esi), %%es:(%%edi)" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int v, size_t n) {
    void* d = dst;
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(d), "+c"(n) : "a"(v) : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    uint8_t* d = (uint8_t*)dst;
    const uint8_t* s = (const uint8_t*)src;
    if (d <= s || d >= s + n) return memcpy(dst, src, n);
    while (n) {
        --n;
        d[n] = s[n];
    }
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const uint8_t* x = (const uint8_t*)a;
    const uint8_t* y = (const uint8_t*)b;
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}
}
