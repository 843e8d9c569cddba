// The emulated XMS driver: detection, every function and its status rules.
#include "emu/xms.h"

#include <algorithm>
#include <iterator>

#include "pc_fixture.h"
#include "support/test_pc.h"

using namespace pctest;

namespace {

// Calls the emulated XMS driver as a real-mode program would: int 2Fh function 4310h yields a far
// entry point, and the later function calls go there with their arguments in registers. SetUp
// builds a machine with 1024 KB before each test, and a test that calls build again gets a new
// machine and a new entry point, so handles from the earlier one mean nothing. The driver answers
// AX = 1 for success, or AX = 0 with a status in BL. After build(0) there is no driver, so entry
// must not be called.
class XmsTest : public ::testing::Test {
protected:
    void build(int kb, uint16_t version = 0x0300) {
        emu::PcOptions o;
        o.card = "vga";
        o.xmsKB = kb;
        o.xmsVersion = version;
        pc = ztest::startPc(o);
        ASSERT_TRUE(pc);
        Regs r = regs(0x4310);
        pc->interrupt(0x2F, r);
        entry = makeFar(r.es, r.bx);
    }
    void SetUp() override { build(1024); }

    Regs xms(uint8_t fn, uint16_t dx = 0) {
        Regs r = regs(makeWord(fn, 0), 0x5500, 0, dx);  // BH:BL junk the driver must not need
        pc->farCall(entry, r);
        return r;
    }
    // A failed allocation is recorded but does not stop the test, because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    uint16_t allocate(uint16_t kb) {
        Regs r = xms(0x09, kb);
        EXPECT_EQ(r.ax, 1) << kb;
        return r.dx;
    }
    // Writes a move record at 2000:0010 and calls function 0Bh.
    Regs move(uint32_t length, uint16_t srcH, uint32_t srcOff, uint16_t dstH, uint32_t dstOff) {
        // The linear address of 2000:0010 (0x2000 * 16 + 0x10); it must agree with the DS:SI set
        // below.
        uint32_t at = 0x20010;
        auto put32 = [&](uint32_t a, uint32_t v) {
            for (int i = 0; i < 4; ++i) pc->write8(a + i, uint8_t(v >> (8 * i)));
        };
        put32(at, length);
        // The record is packed into 16 bytes, so the 32-bit offsets sit at 6 and 12. With handle 0
        // the offset is a far pointer, segment in the high word: 0x30000000 is 3000:0000.
        pc->write16(at + 4, srcH);
        put32(at + 6, srcOff);
        pc->write16(at + 10, dstH);
        put32(at + 12, dstOff);
        // BH = 55h is a marker: MoveThereAndBack checks that a successful move leaves it alone.
        Regs r = regs(0x0B00, 0x5500);
        r.ds = 0x2000;
        r.si = 0x0010;
        pc->farCall(entry, r);
        return r;
    }

    std::unique_ptr<emu::Pc> pc;
    FarPtr entry{};
};

TEST_F(XmsTest, FoundThroughInt2F) {
    Regs r = regs(0x4300);
    pc->interrupt(0x2F, r);
    EXPECT_EQ(r.ax, 0x4380);
    EXPECT_FALSE(farIsNull(entry));
    Regs v = xms(0x00);
    EXPECT_EQ(v.ax, 0x0300);
    EXPECT_EQ(v.bx, 0x0301);
    EXPECT_EQ(v.dx, 0);

    build(0);  // no extended memory: no driver
    EXPECT_EQ(pc->xms, nullptr);
    r = regs(0x4300);
    pc->interrupt(0x2F, r);
    // Nothing sets AL to 80h here, so AX comes back as it was sent.
    EXPECT_EQ(r.ax, 0x4300);

    build(64, 0x0170);
    EXPECT_EQ(xms(0x00).ax, 0x0170);
}

TEST_F(XmsTest, QueryAllocateAndFree) {
    Regs q = xms(0x08);
    EXPECT_EQ(q.ax, 1024);
    EXPECT_EQ(q.dx, 1024);
    EXPECT_EQ(lo(q.bx), 0);

    uint16_t a = allocate(100), b = allocate(200), c = allocate(300);
    EXPECT_NE(a, 0);
    EXPECT_TRUE(a != b && b != c && a != c);
    // 1024 - (100 + 200 + 300) = 424, still in one piece.
    q = xms(0x08);
    EXPECT_EQ(q.ax, 424);
    EXPECT_EQ(q.dx, 424);

    // A hole between two blocks: the largest block is what is in one piece.
    EXPECT_EQ(xms(0x0A, b).ax, 1);
    q = xms(0x08);
    EXPECT_EQ(q.ax, 424);
    EXPECT_EQ(q.dx, 624);
    // One KB more than the largest piece fails, although 624 KB are free in total.
    Regs big = xms(0x09, 425);
    EXPECT_EQ(big.ax, 0);
    EXPECT_EQ(lo(big.bx), 0xA0);
    uint16_t d = allocate(150);  // first fit: into the hole
    q = xms(0x08);
    // The largest piece staying at 424 proves the hole was used: taken from the tail, 150 KB would
    // have left 274 there.
    EXPECT_EQ(q.ax, 424);
    EXPECT_EQ(q.dx, 474);

    uint16_t rest = allocate(424);
    q = xms(0x08);
    // What remains is the rest of the hole, 200 - 150.
    EXPECT_EQ(q.ax, 50);
    allocate(50);
    q = xms(0x08);
    EXPECT_EQ(q.ax, 0);
    EXPECT_EQ(q.dx, 0);
    EXPECT_EQ(lo(q.bx), 0xA0);  // all of it allocated

    // b is left out because it was freed above.
    for (uint16_t h : {a, c, d, rest}) EXPECT_EQ(xms(0x0A, h).ax, 1);
    Regs again = xms(0x0A, a);
    EXPECT_EQ(again.ax, 0);
    EXPECT_EQ(lo(again.bx), 0xA2);
    Regs never = xms(0x0A, 0x1234);
    EXPECT_EQ(lo(never.bx), 0xA2);

    Regs unknown = xms(0x0C, a);
    EXPECT_EQ(unknown.ax, 0);
    EXPECT_EQ(lo(unknown.bx), 0x80);
}

TEST_F(XmsTest, HandlesRunOut) {
    // These take only 32 of the 1024 KB, so the next failure can come only from the handles, not
    // from memory.
    for (int i = 0; i < 32; ++i) allocate(1);
    Regs r = xms(0x09, 1);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(lo(r.bx), 0xA1);
}

TEST_F(XmsTest, MoveThereAndBack) {
    uint16_t h = allocate(16);
    std::vector<uint8_t> data = pattern(6000);
    for (size_t i = 0; i < data.size(); ++i) pc->write8(0x30000 + uint32_t(i), data[i]);
    Regs r = move(6000, 0, 0x30000000, h, 1000);  // 3000:0000 -> block at 1000
    EXPECT_EQ(r.ax, 1);
    EXPECT_EQ(hi(r.bx), 0x55);
    r = move(6000, h, 1000, 0, 0x40000008);  // block -> 4000:0008
    EXPECT_EQ(r.ax, 1);
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(pc->read8(0x40008 + uint32_t(i)), data[i]) << i;
    // Within the block, overlapping: as if read first.
    r = move(4000, h, 1000, h, 1002);
    EXPECT_EQ(r.ax, 1);
    r = move(4, h, 1000, 0, 0x50000000);
    EXPECT_EQ(r.ax, 1);
    // The destination began at 1002, so bytes 1000 and 1001 kept data[0] and data[1], and the same
    // two values follow as the start of the copy.
    EXPECT_EQ(pc->read8(0x50002), data[0]);
    EXPECT_EQ(pc->read8(0x50003), data[1]);
    EXPECT_EQ(move(0, h, 16384, 0, 0).ax, 1);  // nothing to move, at the very end
}

TEST_F(XmsTest, MoveStatusRules) {
    uint16_t h = allocate(4);  // 4096 bytes
    uint16_t freed = allocate(1);
    // No allocation follows, so this number stays invalid for all the cases.
    xms(0x0A, freed);
    // An offset beyond the block has its own status for each side, while a valid start that runs
    // too far gives A7h: 4094 + 2 just fits in 4096, 4094 + 4 does not. For conventional memory
    // the limit is 1 MB: FFFF:0010 is linear 0x100000, already outside, and FFFF:0000 leaves room
    // for exactly 0x10 bytes.
    struct Case {
        const char* what;
        uint32_t length;
        uint16_t srcH;
        uint32_t srcOff;
        uint16_t dstH;
        uint32_t dstOff;
        uint8_t status;  // 0: moved
    } cases[] = {
        {"whole block", 4096, 0, 0x30000000, h, 0, 0},
        {"odd length", 5, 0, 0x30000000, h, 0, 0xA7},
        {"bad source handle", 2, 77, 0, h, 0, 0xA3},
        {"freed source handle", 2, freed, 0, h, 0, 0xA3},
        {"bad destination handle", 2, h, 0, freed, 0, 0xA5},
        {"source offset past the block", 2, h, 4098, 0, 0x30000000, 0xA4},
        {"destination offset past the block", 2, 0, 0x30000000, h, 5000, 0xA6},
        {"runs past the source block", 4, h, 4094, 0, 0x30000000, 0xA7},
        {"runs past the destination block", 4098, 0, 0x30000000, h, 0, 0xA7},
        {"ends on the block's end", 2, h, 4094, 0, 0x30000000, 0},
        {"conventional source beyond 1 MB", 2, 0, 0xFFFF0010, h, 0, 0xA4},
        {"conventional destination runs past 1 MB", 0x20, h, 0, 0, 0xFFFF0000, 0xA7},
        {"conventional destination up to 1 MB", 0x10, h, 0, 0, 0xFFFF0000, 0},
    };
    for (const Case& c : cases) {
        Regs r = move(c.length, c.srcH, c.srcOff, c.dstH, c.dstOff);
        if (c.status == 0) {
            EXPECT_EQ(r.ax, 1) << c.what;
        } else {
            EXPECT_EQ(r.ax, 0) << c.what;
            EXPECT_EQ(lo(r.bx), c.status) << c.what;
        }
    }
}

// The record and the bytes moved may lie wherever the memory map puts them:
// in a host object of the program, where only the object's own bytes are
// reached, and in ROM, which a move does not change.
TEST_F(XmsTest, MovesReachWhatTheMemoryMapReaches) {
    uint16_t h = allocate(4);
    std::vector<uint8_t> data = pattern(64);
    for (size_t i = 0; i < data.size(); ++i) pc->write8(0x30000 + uint32_t(i), data[i]);
    // These 64 bytes in the block are the source of every later move in this test.
    ASSERT_EQ(move(64, 0, 0x30000000, h, 0).ax, 1);

    uint8_t object[40];
    struct Case {
        const char* what;
        uint16_t objectLength;  // of the host object the move writes into
        uint32_t length;
        uint32_t objectBytes;  // of the object the move changes
    } cases[] = {
        {"past its end", 24, 32, 24},
        {"the whole object", 40, 40, 40},
        {"a part of it", 40, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The array is 40 bytes even when only 24 are mapped, so a write past the mapped length
        // would show as a changed EEh.
        std::fill(std::begin(object), std::end(object), 0xEE);
        const FarPtr to = pc->mapHostObject(object, c.objectLength);
        Regs r = move(c.length, h, 0, 0, (uint32_t(to.seg) << 16) | to.off);
        // A move cut off at the object's end still reports success: in the first case 32 bytes are
        // asked for and 24 arrive.
        EXPECT_EQ(r.ax, 1);
        for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(object[i], i < c.objectBytes ? data[i] : 0xEE) << i;
    }

    // The record in a host object, the bytes moved into ROM.
    uint8_t record[16] = {16, 0, 0, 0, uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0};
    // The record's last four bytes are the destination C000:0000, low byte first.
    const uint8_t rom = pc->read8(0xC0000);
    const FarPtr at = pc->mapHostObject(record, sizeof record);
    Regs r = regs(0x0B00, 0x5500);
    r.ds = at.seg;
    r.si = at.off;
    pc->farCall(entry, r);
    EXPECT_EQ(r.ax, 1);
    EXPECT_EQ(pc->read8(0xC0000), rom);
    // Byte 15 is the high byte of the destination segment. The array is changed without mapping it
    // again, so the driver must read its present contents.
    record[15] = 0x40;  // into 4000:0000
    r = regs(0x0B00, 0x5500);
    r.ds = at.seg;
    r.si = at.off;
    pc->farCall(entry, r);
    EXPECT_EQ(r.ax, 1);
    for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(pc->read8(0x40000 + i), data[i]) << i;
}

}  // namespace
