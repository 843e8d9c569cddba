// The DOS layer and the error texts on a machine whose INT 21h read is a
// small fake file, so that every DOS call the layer makes can be counted.
#include <gtest/gtest.h>

#include <vector>

#include "anim/dosmem.h"
#include "anim/source.h"
#include "emu/machine.h"
#include "emu/host_run.h"

namespace {

constexpr uint16_t kHandle = 7;

// A file of `left` bytes (byte i is i * 7 mod 251) served by function 3Fh.
struct FakeReads {
    emu::Machine m;
    uint32_t position = 0, size = 0;
    std::vector<Regs> calls;
    int failAtCall = -1;  // this call returns carry set

    explicit FakeReads(uint32_t fileSize) : size(fileSize) {
        // The hook captures this, so the object must stay at its address as long as its machine is
        // in use.
        m.hookInterrupt(0x21, [this](Regs& r) {
            ASSERT_EQ(hi(r.ax), 0x3F);
            ASSERT_EQ(r.bx, kHandle);
            // The registers are recorded before they are answered. CX in calls is therefore the
            // size asked for, not the size delivered, and a failing call is counted too.
            calls.push_back(r);
            if (int(calls.size()) - 1 == failAtCall) {
                // With carry set AX is an error code. A layer that ignored the flag would count 5
                // more bytes.
                r.ax = 5;
                r.flags |= FLAG_CARRY;
                return;
            }
            // Past the last byte n becomes 0 with carry clear, which is how DOS reports the end of
            // a file. The subtraction can't wrap, because position grows by no more than the rest.
            uint32_t n = std::min<uint32_t>(r.cx, size - position);
            uint32_t at = (uint32_t(r.ds) << 4) + r.dx;
            // The value depends on the position in the file. Since 49152 is no multiple of 251, a
            // piece delivered 48 KB too early or too late shows wrong bytes.
            for (uint32_t i = 0; i < n; ++i) m.write8(at + i, uint8_t((position + i) * 7 % 251));
            position += n;
            r.ax = uint16_t(n);
            r.flags &= uint16_t(~FLAG_CARRY);
        });
    }

    uint32_t read(FarPtr dst, uint32_t count) {
        uint32_t got = 0;
        hostrun::runGuarded(m, [&] { got = dosReadBlock(kHandle, dst, count, 0x3F); });
        return got;
    }
};

TEST(DosReadBlock, ReadsInPiecesOfAtMost48KB) {
    struct Case {
        uint32_t fileSize, count, expected;
        std::vector<uint16_t> pieces;
    };
    // 100000 splits into 49152 + 49152 + 1696. A count of 0 makes no call, and 49153 needs a
    // second call for its single last byte.
    for (const Case& c : {Case{200000, 100000, 100000, {49152, 49152, 1696}},
                          Case{50000, 60000, 50000, {49152, 10848}},  // the second call gives 848
                          Case{1000, 0, 0, {}},
                          Case{1000, 49152, 1000, {49152}},
                          Case{200000, 49152, 49152, {49152}},
                          Case{200000, 49153, 49153, {49152, 1}}}) {
        FakeReads f(c.fileSize);
        EXPECT_EQ(f.read(makeFar(0x2000, 0), c.count), c.expected) << c.count;
        std::vector<uint16_t> pieces;
        for (const Regs& r : f.calls) pieces.push_back(r.cx);
        EXPECT_EQ(pieces, c.pieces) << c.count;
    }
}

TEST(DosReadBlock, EveryPieceLandsRightAfterTheLastOne) {
    FakeReads f(200000);
    // An odd start offset: the layer normalises before the first piece too.
    FarPtr dst = makeFar(0x1FFF, 0x0013);
    // 1FFF:0013 is linear 20003h, so the three pieces must start at 20003h, 2C003h and 38003h.
    ASSERT_EQ(f.read(dst, 100000), 100000u);
    ASSERT_EQ(f.calls.size(), 3u);
    uint32_t start = farLinear(dst);
    uint32_t expectLinear = start;
    for (const Regs& r : f.calls) {
        // With an offset of at most 15, a piece of 49152 bytes ends before the 64 KB limit of its
        // segment.
        EXPECT_LT(r.dx, 16);
        EXPECT_EQ((uint32_t(r.ds) << 4) + r.dx, expectLinear);
        expectLinear += r.cx;
    }
    for (uint32_t i = 0; i < 100000; i += 997)
        ASSERT_EQ(f.m.read8(start + i), uint8_t(i * 7 % 251)) << i;
}

TEST(DosReadBlock, ACarryStopsWithTheBytesSoFar) {
    FakeReads f(200000);
    // The index counts from 0, so the second call fails. Only the 49152 bytes of the first are
    // reported, and the third piece is not asked for.
    f.failAtCall = 1;
    EXPECT_EQ(f.read(makeFar(0x2000, 0), 100000), 49152u);
    EXPECT_EQ(f.calls.size(), 2u);
}

TEST(DosLayer, NormalizePointerKeepsTheLinearAddress) {
    struct Case {
        uint16_t seg, off, nseg, noff;
    };
    // 1234:5678 is linear 179B8h, which gives 179B:0008. An offset already below 16 leaves the
    // pointer as it is.
    for (const Case& c : {Case{0x1234, 0x5678, 0x179B, 0x0008}, Case{0x2000, 0x000F, 0x2000, 0x000F},
                          Case{0x0000, 0xFFFF, 0x0FFF, 0x000F}, Case{0xA000, 0x0010, 0xA001, 0x0000}}) {
        FarPtr p = normalizePointer(makeFar(c.seg, c.off));
        EXPECT_EQ(p.seg, c.nseg);
        EXPECT_EQ(p.off, c.noff);
    }
}

TEST(DosLayer, RegistersOfOpenSeekCloseAndMemory) {
    emu::Machine m;
    std::vector<Regs> calls;
    bool carry = false;
    m.hookInterrupt(0x21, [&](Regs& r) {
        calls.push_back(r);
        // On failure the result registers are still filled in below, so the layer passes the
        // second half only if it looks at carry: a failed open has 9 in AX and must return 0.
        r.flags = carry ? FLAG_CARRY : 0;
        if (hi(r.ax) == 0x42) {
            r.dx = 0x0001;
            r.ax = 0x86A0;  // 100,000
        } else if (hi(r.ax) == 0x3D) {
            r.ax = 9;
        } else if (hi(r.ax) == 0x48) {
            r.ax = 0x3000;
        }
    });
    hostrun::runGuarded(m, [&] {
        EXPECT_EQ(dosOpen(makeFar(0x1111, 0x2222), 0), 9);
        EXPECT_EQ(dosSeek(9, 0x00012345, 2), 100000u);
        EXPECT_EQ(dosTell(9), 100000u);
        dosClose(9);
        FarPtr block = farAlloc(11264);
        EXPECT_EQ(block.seg, 0x3000);
        EXPECT_EQ(block.off, 0);
        EXPECT_FALSE(farIsNull(farAlloc(0)));  // at least one paragraph
        farAlloc(65535);
        farFree(block);
        carry = true;
        EXPECT_EQ(dosOpen(makeFar(0x1111, 0x2222), 0), 0);
        EXPECT_EQ(dosSeek(9, 5, 0), 0xFFFFFFFFu);
        EXPECT_TRUE(farIsNull(farAlloc(16)));
    });
    // The records are indexed in the order of the calls above: 0 to 7 succeed, 8 to 10 have carry
    // set. The assertion stops the test before an index could run past the end.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0].ax, 0x3D00);
    EXPECT_EQ(calls[0].ds, 0x1111);
    EXPECT_EQ(calls[0].dx, 0x2222);
    EXPECT_EQ(calls[1].ax, 0x4202);
    EXPECT_EQ(calls[1].bx, 9);
    // The 32-bit offset 00012345h travels as CX:DX, high word first, with the origin 2 in AL.
    EXPECT_EQ(calls[1].cx, 0x0001);
    EXPECT_EQ(calls[1].dx, 0x2345);
    // The position is asked for as a seek by 0 from the current place, origin 1.
    EXPECT_EQ(calls[2].ax, 0x4201);
    EXPECT_EQ(calls[2].cx, 0);
    EXPECT_EQ(calls[2].dx, 0);
    EXPECT_EQ(calls[3].ax, 0x3E00);
    EXPECT_EQ(calls[3].bx, 9);
    EXPECT_EQ(calls[4].ax, 0x4800);
    EXPECT_EQ(calls[4].bx, 704);  // 11,264 bytes in paragraphs
    EXPECT_EQ(calls[5].bx, 1);
    // (65535 + 15) / 16 is 4096, but the sum doesn't fit in 16 bits: there it would wrap to 14 and
    // ask for 0 paragraphs.
    EXPECT_EQ(calls[6].bx, 4096);  // 65,535 bytes rounded up
    EXPECT_EQ(calls[7].ax, 0x4900);
    EXPECT_EQ(calls[7].es, 0x3000);
    EXPECT_EQ(calls[10].bx, 1);
}

TEST(ErrorMessage, EveryCodeAndTheOutOfRangeOnes) {
    struct Case {
        int16_t code;
        const char* text;
    };
    // Codes from 0 up mean success. Both ends of the 16-bit range are tried, since -32768 has no
    // positive counterpart in 16 bits.
    for (const Case& c : {Case{0, "Everything seems ok"}, Case{7, "Everything seems ok"},
                          Case{32767, "Everything seems ok"}, Case{-1, "Unknown error"}, Case{-2, "Out of memory"},
                          Case{-3, "Can't find file"}, Case{-4, "Can't make file (disk write-protected?)"},
                          Case{-5, "Not correct type of file"}, Case{-6, "File internally damaged"},
                          Case{-7, "Wrong resolution, not 320x200"}, Case{-8, "File too short"},
                          Case{-9, "Unable to write all of file"}, Case{-10, "Error during seek"},
                          Case{-11, "Unknown error"}, Case{-32768, "Unknown error"}}) {
        EXPECT_STREQ(errorMessage(c.code), c.text) << c.code;
    }
}

TEST(AnimationMagic, OnlyTheThreeKinds) {
    for (uint16_t m : {0xAF11, 0xAF12, 0xAF44}) EXPECT_TRUE(isAnimationMagic(m)) << m;
    // 11AFh is AF11h with its bytes swapped, so a magic read in the wrong byte order is refused.
    for (uint16_t m : {0xAF13, 0x0000, 0xF1FA, 0x11AF}) EXPECT_FALSE(isAnimationMagic(m)) << m;
}

}  // namespace
