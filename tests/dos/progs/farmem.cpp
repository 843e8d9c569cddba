// FARMEM: the far-memory primitives on a real CPU, each case checked byte
// for byte over a whole 64 KB segment against a plain byte loop that
// wraps its offsets the same way.  Prints one line per failing case and
// then "farmem ok <n>" or "farmem failed <n>"; exit code 0 or 1.
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {

enum Op : uint8_t { FILL, FILL_WORD, COPY, COPY_SAME, POKE_WORD };

struct Case {
    Op op;
    uint16_t dst;
    uint16_t src;
    uint32_t count;  // bytes, words for FILL_WORD
    uint16_t value;
};

const Case cases[] = {
    {FILL, 0x0000, 0, 1, 0xA5},
    {FILL, 0xFFFF, 0, 2, 0x5A},
    {FILL, 0xFFF0, 0, 0x20, 0x11},
    {FILL, 0x1234, 0, 65536, 0x22},
    {FILL, 0x0001, 0, 65535, 0x33},
    {FILL, 0x8000, 0, 0, 0x44},
    {FILL_WORD, 0xFFFF, 0, 1, 0x1234},
    {FILL_WORD, 0xFFF1, 0, 8, 0xABCD},
    {FILL_WORD, 0xFFFE, 0, 1, 0x5678},
    {FILL_WORD, 0x0000, 0, 32768, 0x0102},
    {FILL_WORD, 0x0001, 0, 32768, 0x0304},
    {FILL_WORD, 0x0003, 0, 65536, 0x0506},
    {COPY, 0x0000, 0x0000, 65536, 0},
    {COPY, 0xFFF0, 0x0010, 0x40, 0},
    {COPY, 0x0010, 0xFFF0, 0x40, 0},
    {COPY, 0x0001, 0xFFFF, 65536, 0},
    {COPY, 0x8000, 0x7FFF, 0x9000, 0},
    {COPY_SAME, 0x0101, 0x0100, 0x300, 0},
    {COPY_SAME, 0x0100, 0x0101, 0x300, 0},
    {COPY_SAME, 0x0102, 0x0100, 0x301, 0},
    // Doubleword moves repeat a source one to three bytes below the
    // destination wrongly; four bytes below, rightly.
    {COPY_SAME, 0x0103, 0x0100, 0x302, 0},
    {COPY_SAME, 0x0104, 0x0100, 0x303, 0},
    {COPY_SAME, 0x0105, 0x0102, 0x2FF, 0},
    {COPY_SAME, 0xFFFF, 0xFFFE, 4, 0},
    {POKE_WORD, 0xFFFF, 0, 0, 0xBEEF},
    {POKE_WORD, 0x4321, 0, 0, 0xCAFE},
};

// A whole segment from DOS, or 0.
uint16_t allocSegment() {
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0x1000;
    softInt(0x21, r);
    return (r.flags & FLAG_CARRY) ? 0 : r.ax;
}

void fillPattern(uint16_t seg, uint32_t seed) {
    for (uint32_t i = 0; i < 0x10000u; ++i) {
        seed = seed * 1103515245u + 12345u;
        pokeB(makeFar(seg, uint16_t(i)), uint8_t(seed >> 16));
    }
}

void copySegment(uint16_t to, uint16_t from) {
    for (uint32_t i = 0; i < 0x10000u; ++i)
        pokeB(makeFar(to, uint16_t(i)), peekB(makeFar(from, uint16_t(i))));
}

// The same operation, one byte at a time, on the expected segment.
void reference(const Case& c, uint16_t expected, uint16_t source) {
    uint16_t d = c.dst, s = c.src;
    switch (c.op) {
    case FILL:
        for (uint32_t i = 0; i < c.count; ++i) pokeB(makeFar(expected, d++), uint8_t(c.value));
        break;
    case FILL_WORD:
        for (uint32_t i = 0; i < c.count; ++i) {
            pokeB(makeFar(expected, d++), lo(c.value));
            pokeB(makeFar(expected, d++), hi(c.value));
        }
        break;
    case COPY:
    case COPY_SAME: {
        uint16_t from = c.op == COPY ? source : expected;
        for (uint32_t i = 0; i < c.count; ++i) pokeB(makeFar(expected, d++), peekB(makeFar(from, s++)));
        break;
    }
    case POKE_WORD:
        pokeB(makeFar(expected, d), lo(c.value));
        pokeB(makeFar(expected, uint16_t(d + 1)), hi(c.value));
        break;
    }
}

// Returns false when a read-back differs from what was written.
bool run(const Case& c, uint16_t actual, uint16_t source) {
    switch (c.op) {
    case FILL: blockFill(makeFar(actual, c.dst), uint8_t(c.value), c.count); break;
    case FILL_WORD: blockFillWord(makeFar(actual, c.dst), c.value, c.count); break;
    case COPY: blockCopy(makeFar(actual, c.dst), makeFar(source, c.src), c.count); break;
    case COPY_SAME: blockCopy(makeFar(actual, c.dst), makeFar(actual, c.src), c.count); break;
    case POKE_WORD:
        pokeW(makeFar(actual, c.dst), c.value);
        return peekW(makeFar(actual, c.dst)) == c.value;
    }
    return true;
}

}  // namespace

extern "C" int __dos_main() {
    uint16_t actual = allocSegment(), expected = allocSegment(), source = allocSegment();
    if (!actual || !expected || !source) {
        printText("farmem: no memory\n");
        return 1;
    }
    fillPattern(source, 7);
    int failed = 0;
    int n = int(sizeof cases / sizeof cases[0]);
    for (int k = 0; k < n; ++k) {
        const Case& c = cases[k];
        fillPattern(actual, uint32_t(k) + 100);
        copySegment(expected, actual);
        reference(c, expected, source);
        bool ok = run(c, actual, source);
        uint32_t i = 0;
        while (i < 0x10000u && peekB(makeFar(actual, uint16_t(i))) == peekB(makeFar(expected, uint16_t(i)))) ++i;
        if (!ok || i < 0x10000u) {
            printText("case %d: wrong at %lx\n", k, (unsigned long)i);
            ++failed;
        }
    }
    if (failed) {
        printText("farmem failed %d\n", failed);
        return 1;
    }
    printText("farmem ok %d\n", n);
    return 0;
}
