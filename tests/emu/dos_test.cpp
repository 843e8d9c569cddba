// The emulated DOS: file look-up and reading, seeking, handles, the
// console, the memory arena.
#include "emu/dos.h"

#include <cstring>

#include "pc_fixture.h"
#include "support/test_pc.h"

using namespace pctest;

namespace {

// The name and the buffer have a 64 KB segment each, so a read that wraps round in the buffer
// segment cannot overwrite the name.
constexpr uint16_t kNameSeg = 0x3000;
constexpr uint16_t kBufSeg = 0x4000;

class DosTest : public ::testing::Test {
protected:
    // Each test gets a fresh machine with C: and E: on scratch folders and Z: in memory. D: is
    // left out on purpose, for the test of a missing drive.
    void SetUp() override {
        // 70000 bytes are more than a 16-bit count or offset can express, so reads need several
        // calls and seeks need the high word.
        content = pattern(70000);
        writeFile(dir.path / "Anim.FLI", content);
        writeFile(dir.path / "Sub" / "Inner.dat", pattern(10, 3));
        fs::create_directories(dir.path / "folder");
        writeFile(other.path / "other.fli", pattern(5, 9));
        emu::PcOptions o;
        o.card = "vga";
        o.driveC = dir.path.string();
        o.drives['E'] = other.path.string();
        o.memoryFiles['Z'] = {"STDIN.FLC", std::make_shared<const std::vector<uint8_t>>(content)};
        pc = ztest::startPc(o);
        ASSERT_TRUE(pc);
    }

    // The registers are passed by value: the caller's set stays as it was and the answer, with the
    // carry flag, is in the returned copy.
    Regs call(Regs r) {
        pc->interrupt(0x21, r);
        return r;
    }
    // Open: the handle, or -(DOS error).
    int open(const std::string& name, uint8_t mode = 0) {
        // DOS takes the name at DS:DX, here 3000:0000. A failed call sets carry and leaves the
        // error code in AX, which is negated so that it cannot be mistaken for a handle.
        putText(*pc, kNameSeg, name);
        Regs r = regs(makeWord(0x3D, mode), 0, 0, 0);
        r.ds = kNameSeg;
        r = call(r);
        return carry(r) ? -int(r.ax) : int(r.ax);
    }
    Regs read(uint16_t h, uint16_t count, uint16_t seg = kBufSeg, uint16_t off = 0) {
        Regs r = regs(0x3F00, h, count, off);
        r.ds = seg;
        return call(r);
    }
    // Takes a linear address, not segment and offset: 4000:0000 is 0x40000.
    std::vector<uint8_t> memory(uint32_t linear, size_t n) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = pc->read8(uint32_t(linear + i));
        return v;
    }

    // Members are destroyed in reverse order, so the machine goes before the folders that its
    // drives point to.
    ScratchDir dir, other;
    std::vector<uint8_t> content;
    std::unique_ptr<emu::Pc> pc;
};

TEST_F(DosTest, OpenResolvesNamesWithoutRegardToCase) {
    struct Case {
        const char* name;
        int result;  // >0: opens; else -(DOS error)
    } cases[] = {
        {"ANIM.FLI", 1},
        {"anim.fli", 1},
        {"C:\\ANIM.FLI", 1},
        {"c:/Anim.Fli", 1},
        {"\\anim.fli", 1},
        {"SUB\\INNER.DAT", 1},
        {"sub/inner.dat", 1},
        {"SUB\\..\\ANIM.FLI", 1},
        {".\\SUB\\.\\INNER.DAT", 1},
        {"E:\\OTHER.FLI", 1},
        {"..\\ANIM.FLI", -3},            // never above the drive's folder
        {"SUB\\..\\..\\ANIM.FLI", -3},
        {"MISSING.FLI", -2},
        {"NODIR\\ANIM.FLI", -3},
        {"ANIM.FLI\\X", -3},             // a file is not a directory
        {"FOLDER", -5},                  // a directory is not a file
        {"C:\\", -5},
        {"", -2},
        {"D:\\ANIM.FLI", -3},            // no such drive
        {"ANIM.*", -2},
    };
    // Each handle is closed again at once; the closing count of 0 then also shows that the failed
    // opens left none behind.
    for (const Case& c : cases) {
        int h = open(c.name);
        if (c.result > 0) {
            EXPECT_GE(h, 5) << c.name;
            if (h > 0) call(regs(0x3E00, uint16_t(h)));
        } else {
            EXPECT_EQ(h, c.result) << c.name;
        }
    }
    EXPECT_EQ(pc->dos.openFiles(), 0);
}

TEST_F(DosTest, OpenIsReadOnly) {
    // Access modes 1 (write) and 2 (read and write) are refused with 5, access denied. 3 is no
    // access mode at all and gives 0Ch.
    EXPECT_EQ(open("ANIM.FLI", 1), -5);
    EXPECT_EQ(open("ANIM.FLI", 2), -5);
    EXPECT_EQ(open("ANIM.FLI", 3), -0x0C);
    EXPECT_GE(open("ANIM.FLI", 0x40), 5);  // sharing bits are fine
}

// Handles 0 to 4 are taken from the start, so a table of 20 leaves 5 to 19 for files, 15 in all.
// The next open fails with error 4, too many open files.
TEST_F(DosTest, HandlesStartAtFiveAndRunOut) {
    std::vector<int> got;
    for (int i = 0; i < 15; ++i) got.push_back(open("ANIM.FLI"));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(got[i], 5 + i);
    EXPECT_EQ(open("ANIM.FLI"), -4);
    call(regs(0x3E00, 7));
    EXPECT_EQ(open("ANIM.FLI"), 7);  // the lowest free handle again
}

TEST_F(DosTest, ReadComesInPiecesUpToTheEnd) {
    int h = open("ANIM.FLI");
    ASSERT_GE(h, 5);
    std::vector<uint8_t> got;
    // Each piece is C000h = 49152 bytes and ends at 2BFFFh, below the name segment. The second
    // asks for more than is left and gets a short count.
    for (uint16_t piece : {uint16_t(0xC000), uint16_t(0xC000)}) {
        Regs r = read(uint16_t(h), piece, 0x2000, 0);
        ASSERT_FALSE(carry(r));
        auto bytes = memory(0x20000, r.ax);
        got.insert(got.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(got, content);  // 49152 then the 20848 left
    Regs end = read(uint16_t(h), 100);
    // The end of the file is no error: carry is clear and the count is 0.
    EXPECT_FALSE(carry(end));
    EXPECT_EQ(end.ax, 0);
}

// The one file of a drive held in memory (what a pipe gave) is opened,
// read and sought as a file on disk.
TEST_F(DosTest, AMemoryFileIsReadAndSoughtAsAFile) {
    // These three handles stay open, so the later open in this test gets a higher one.
    for (const char* name : {"Z:\\STDIN.FLC", "z:stdin.flc", "Z:/Stdin.Flc"}) EXPECT_GE(open(name), 5) << name;
    EXPECT_EQ(open("Z:\\OTHER.FLC"), -2);
    EXPECT_EQ(open("Z:\\STDIN.FLC", 1), -5);  // read-only as the other drives
    std::string host;
    EXPECT_EQ(pc->dos.resolve("Z:\\STDIN.FLC", host), 0);
    // Only a name on the memory drive yields contents here, again in either case; a disk file
    // gives null.
    ASSERT_NE(pc->dos.memoryFile("z:\\stdin.flc"), nullptr);
    EXPECT_EQ(pc->dos.memoryFile("C:\\ANIM.FLI"), nullptr);

    int h = open("Z:\\STDIN.FLC");
    ASSERT_GE(h, 5);
    std::vector<uint8_t> got;
    for (uint16_t piece : {uint16_t(0xC000), uint16_t(0xC000)}) {
        Regs r = read(uint16_t(h), piece, 0x2000, 0);
        ASSERT_FALSE(carry(r));
        auto bytes = memory(0x20000, r.ax);
        got.insert(got.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(got, content);
    EXPECT_EQ(read(uint16_t(h), 100).ax, 0);
    // CX:DX = FFFF:FFF6 is -10 as a 32-bit offset, counted from the end: 70000 - 10 = 69990.
    Regs end = call(regs(0x4202, uint16_t(h), 0xFFFF, uint16_t(-10)));
    ASSERT_FALSE(carry(end));
    EXPECT_EQ((uint32_t(end.dx) << 16) | end.ax, 69990u);
    Regs r = read(uint16_t(h), 100);
    EXPECT_EQ(r.ax, 10);
    EXPECT_EQ(memory(0x40000, 10), std::vector<uint8_t>(content.end() - 10, content.end()));
    EXPECT_FALSE(carry(call(regs(0x3E00, uint16_t(h), 0, 0))));
}

TEST_F(DosTest, ReadWrapsWithinTheSegmentAndAtOneMegabyte) {
    int h = open("ANIM.FLI");
    ASSERT_GE(h, 5);
    // Sixteen bytes fill offsets FFF0h to FFFFh; then the offset wraps to 0, so the rest goes to
    // the start of the same segment.
    Regs r = read(uint16_t(h), 32, kBufSeg, 0xFFF0);
    ASSERT_FALSE(carry(r));
    EXPECT_EQ(memory(0x4FFF0, 16), std::vector<uint8_t>(content.begin(), content.begin() + 16));
    EXPECT_EQ(memory(0x40000, 16), std::vector<uint8_t>(content.begin() + 16, content.begin() + 32));
    EXPECT_EQ(pc->read8(0x50000), 0);  // nothing past the segment

    // FFFF:0010 is linear 100000h: with A20 off that is address 0.
    r = read(uint16_t(h), 8, 0xFFFF, 0x0010);
    ASSERT_FALSE(carry(r));
    // The file position is at 32 after the first read, so these are the next eight bytes.
    EXPECT_EQ(memory(0, 8), std::vector<uint8_t>(content.begin() + 32, content.begin() + 40));
}

TEST_F(DosTest, SeekFromEachOrigin) {
    int h = open("ANIM.FLI");
    ASSERT_GE(h, 5);
    // The rows run in order on one handle, each starting where the last one left the position:
    // 1000, then 24 more is 1024, then 1024 back is 0.
    struct Case {
        uint8_t origin;
        int32_t offset;
        bool ok;
        uint32_t position;  // after the call (unchanged on failure)
    } cases[] = {
        {0, 1000, true, 1000},
        {1, 24, true, 1024},
        {1, -1024, true, 0},
        {1, -1, false, 0},                // before the start
        {2, 0, true, 70000},
        {2, -100, true, 69900},
        {2, 100, true, 70100},            // beyond the end is allowed
        {0, 0x10000, true, 0x10000},      // CX carries the high word
        {0, -5, false, 0x10000},
        {3, 0, false, 0x10000},           // no such origin
    };
    for (const Case& c : cases) {
        // The signed offset is split over CX (high) and DX (low): -1024 goes in as FFFFh and
        // FC00h.
        Regs r = call(regs(makeWord(0x42, c.origin), uint16_t(h), uint16_t(uint32_t(c.offset) >> 16),
                           uint16_t(c.offset)));
        EXPECT_EQ(!carry(r), c.ok) << int(c.origin) << " " << c.offset;
        if (c.ok) {
            EXPECT_EQ((uint32_t(r.dx) << 16) | r.ax, c.position);
        } else {
            // An unknown origin is error 1, invalid function; a target before the start is 19h, a
            // seek error.
            EXPECT_EQ(r.ax, c.origin > 2 ? 1 : 0x19);
        }
        // Moving by 0 from the current position reads it without changing it, which shows that a
        // failed seek left it alone.
        Regs tell = call(regs(0x4201, uint16_t(h), 0, 0));
        EXPECT_EQ((uint32_t(tell.dx) << 16) | tell.ax, c.position);
    }
    // 69998 = 1 * 65536 + 4462, so CX is 1 and DX is 4462. Two bytes are left of the ten asked
    // for.
    call(regs(0x4200, uint16_t(h), 1, uint16_t(69998 - 65536)));
    Regs r = read(uint16_t(h), 10);
    EXPECT_EQ(r.ax, 2);
    EXPECT_EQ(memory(0x40000, 2), std::vector<uint8_t>(content.end() - 2, content.end()));
}

TEST_F(DosTest, BadHandlesFailWithError6) {
    int h = open("ANIM.FLI");
    ASSERT_GE(h, 5);
    Regs ok = call(regs(0x3E00, uint16_t(h)));
    EXPECT_FALSE(carry(ok));
    // The bad handles are one just closed, the last of the table, which was never opened, the
    // first number past the table, and the largest possible.
    for (uint16_t bad : {uint16_t(h), uint16_t(19), uint16_t(20), uint16_t(0xFFFF)}) {
        for (uint16_t fn : {uint16_t(0x3E00), uint16_t(0x3F00), uint16_t(0x4200)}) {
            Regs r = call(regs(fn, bad, 1, 0));
            EXPECT_TRUE(carry(r)) << std::hex << fn << " " << bad;
            EXPECT_EQ(r.ax, 6);
        }
    }
}

TEST_F(DosTest, WriteGoesToTheConsoleOnly) {
    std::string out;
    pc->consoleOut = [&](const char* s, size_t n) { out.append(s, n); };
    putText(*pc, kBufSeg, "hello");
    Regs r = regs(0x4000, 1, 5, 0);
    r.ds = kBufSeg;
    r = call(r);
    EXPECT_FALSE(carry(r));
    EXPECT_EQ(r.ax, 5);
    // Handle 2, standard error, goes to the same output as handle 1; the count of 3 sends only
    // "hel".
    r = regs(0x4000, 2, 3, 0);
    r.ds = kBufSeg;
    call(r);
    EXPECT_EQ(out, "hellohel");

    // A file handle is there for reading only, so writing to it is refused with 5, access denied.
    int h = open("ANIM.FLI");
    r = call(regs(0x4000, uint16_t(h), 1, 0));
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 5);
}

TEST_F(DosTest, ConsoleInputComesFromTheKeyboard) {
    // A key is one word, with the scan code in the high byte and the character in the low byte.
    pc->keyboard.push(0x1E61);  // 'a'
    pc->keyboard.push(0x4B00);  // left arrow: no character
    // Function 0Bh only looks: it answers FFh when input is waiting and takes nothing out.
    EXPECT_EQ(lo(call(regs(0x0B00)).ax), 0xFF);
    EXPECT_EQ(lo(call(regs(0x0800)).ax), 'a');
    // A key without a character takes two calls: first 0, then the scan code 4Bh. Only then does
    // 0Bh report nothing waiting.
    EXPECT_EQ(lo(call(regs(0x0700)).ax), 0x00);
    EXPECT_EQ(lo(call(regs(0x0700)).ax), 0x4B);
    EXPECT_EQ(lo(call(regs(0x0B00)).ax), 0x00);

    // Nothing queued and nothing that could bring a key: Enter.
    EXPECT_EQ(lo(call(regs(0x0800)).ax), 0x0D);
    int asked = 0;
    pc->keyboard.waitForKey = [&] {
        ++asked;
        return false;
    };
    // The hook returns false, meaning that no key will come. It is asked once, and the call
    // answers Enter instead of waiting forever.
    EXPECT_EQ(lo(call(regs(0x0700)).ax), 0x0D);
    EXPECT_EQ(asked, 1);
    // A hook that blocks until a key arrives.
    pc->keyboard.waitForKey = [&] { return pc->keyboard.push(0x011B); };
    // Here the hook queues Esc and hands on the result of the push, so the call goes on to read
    // that key.
    EXPECT_EQ(lo(call(regs(0x0800)).ax), 0x1B);
}

TEST_F(DosTest, UnknownFunctionFails) {
    Regs r = call(regs(0x6C00));
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 1);
}

class DosMemoryTest : public DosTest {
protected:
    // AX (the segment) or -(error), and BX.
    std::pair<int, uint16_t> alloc(uint16_t paragraphs) {
        // Sizes are in paragraphs of 16 bytes. When the call fails, BX holds the largest free
        // block, so it is returned along with AX.
        Regs r = call(regs(0x4800, paragraphs));
        return {carry(r) ? -int(r.ax) : int(r.ax), r.bx};
    }
    int release(uint16_t seg) {
        Regs r = regs(0x4900);
        // Freeing and resizing name the block by its segment in ES, the value that alloc returned.
        r.es = seg;
        r = call(r);
        return carry(r) ? -int(r.ax) : 0;
    }
    std::pair<int, uint16_t> resize(uint16_t seg, uint16_t paragraphs) {
        Regs r = regs(0x4A00, paragraphs);
        r.es = seg;
        r = call(r);
        return {carry(r) ? -int(r.ax) : 0, r.bx};
    }
    // FFFFh paragraphs are more than the whole memory below A000h, so this request must fail; it
    // reports the largest block and allocates nothing.
    uint16_t largest() { return alloc(0xFFFF).second; }
};

TEST_F(DosMemoryTest, TheArenaIsARealChainUpTo9FFF) {
    // Each block has a record in the paragraph just before it: a letter ('M' when more follow, 'Z'
    // for the last), the owner at offset 1 and the size in paragraphs at offset 3.
    uint16_t first = pc->dos.psp() - 1;
    EXPECT_EQ(pc->read8(uint32_t(first) << 4), 'M');
    EXPECT_EQ(pc->read16((uint32_t(first) << 4) + 1), pc->dos.psp());
    // The next record is one paragraph for this record plus the block's size further on.
    uint16_t freeSeg = uint16_t(first + 1 + pc->read16((uint32_t(first) << 4) + 3));
    EXPECT_EQ(pc->read8(uint32_t(freeSeg) << 4), 'Z');
    EXPECT_EQ(freeSeg + 1 + pc->read16((uint32_t(freeSeg) << 4) + 3), 0xA000);

    auto all = alloc(0xFFFF);
    EXPECT_EQ(all.first, -8);
    // One paragraph goes to the free block's own record.
    EXPECT_EQ(all.second, 0xA000 - freeSeg - 1);
    auto a = alloc(all.second);  // exactly the largest block
    ASSERT_GT(a.first, 0);
    EXPECT_EQ(a.first, freeSeg + 1);
    // Even a single paragraph fails now, as no free block is left.
    EXPECT_EQ(alloc(1).first, -8);
    EXPECT_EQ(largest(), 0);
    EXPECT_EQ(release(uint16_t(a.first)), 0);
    EXPECT_EQ(largest(), all.second);
}

TEST_F(DosMemoryTest, FreedBlocksJoinAndAreReusedFirstFit) {
    uint16_t total = largest();
    int a = alloc(0x100).first, b = alloc(0x200).first, c = alloc(0x100).first;
    ASSERT_GT(a, 0);
    // b starts after a's 100h paragraphs and its own record, hence 101h.
    EXPECT_EQ(b, a + 0x101);
    EXPECT_EQ(c, b + 0x201);
    // 100h + 200h + 100h is 400h, plus one paragraph for each record.
    EXPECT_EQ(largest(), total - 0x403);  // three blocks, three records
    EXPECT_EQ(release(uint16_t(b)), 0);
    EXPECT_EQ(alloc(0x80).first, b);                 // first fit: the hole
    EXPECT_EQ(release(uint16_t(b)), 0);
    EXPECT_EQ(release(uint16_t(a)), 0);
    // The joined space is 100h + 200h plus the record between them that is no longer needed: 301h.
    // It fits only if freeing a merged it with the hole behind it.
    EXPECT_EQ(alloc(0x301).first, a);                // a and b's space joined
    EXPECT_EQ(release(uint16_t(a)), 0);
    EXPECT_EQ(release(uint16_t(c)), 0);
    EXPECT_EQ(largest(), total);
}

TEST_F(DosMemoryTest, ResizeInPlace) {
    int a = alloc(0x100).first, b = alloc(0x100).first;
    ASSERT_GT(b, 0);
    EXPECT_EQ(resize(uint16_t(a), 0x100).first, 0);
    auto grow = resize(uint16_t(a), 0x101);
    EXPECT_EQ(grow.first, -8);
    // The refused call says how far the block could grow, which is its present size.
    EXPECT_EQ(grow.second, 0x100);  // b is right behind it
    EXPECT_EQ(resize(uint16_t(a), 0x40).first, 0);
    // Shrinking from 100h to 40h frees C0h paragraphs, of which one becomes a record: BFh are
    // usable, starting at a + 41h.
    EXPECT_EQ(alloc(0xBF).first, a + 0x41);  // the cut-off end is free again
    EXPECT_EQ(release(uint16_t(a + 0x41)), 0);
    EXPECT_EQ(resize(uint16_t(a), 0x100).first, 0);  // and can be grown back into

    uint16_t top = largest();
    // b takes its own 100h, all of the free block behind it and that block's record, which is the
    // extra 1.
    EXPECT_EQ(resize(uint16_t(b), uint16_t(0x100 + top + 1)).first, 0);  // all the rest
    EXPECT_EQ(largest(), 0);
    auto tooMuch = resize(uint16_t(b), 0xFFFF);
    EXPECT_EQ(tooMuch.first, -8);
    EXPECT_EQ(tooMuch.second, 0x100 + top + 1);
}

TEST_F(DosMemoryTest, BadBlocksAndADamagedChainAreErrors) {
    int a = alloc(0x10).first;
    ASSERT_GT(a, 0);
    // No block starts at these segments, so each call gives error 9, invalid block; a + 1 shows
    // that a segment inside a block will not do.
    EXPECT_EQ(release(uint16_t(a + 1)), -9);
    EXPECT_EQ(release(0), -9);
    EXPECT_EQ(resize(0x9000, 1).first, -9);
    // The program overwrites the record of its block.
    pc->write8(uint32_t(a - 1) << 4, 0x00);
    EXPECT_EQ(alloc(0x10).first, -7);
    EXPECT_EQ(release(uint16_t(a)), -7);
    // A size that runs past the top of memory.
    pc->write8(uint32_t(a - 1) << 4, 'M');
    pc->write16((uint32_t(a - 1) << 4) + 3, 0xFFF0);
    EXPECT_EQ(alloc(0x10).first, -7);
}

}  // namespace
