// The animation source on the emulated PC: opening from the disk and from
// the copy in extended memory, the sizes of that copy, reads and seeks on
// it, and every way the copy can fail and leave the disk to serve the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "anim/dosmem.h"
#include "anim/family.h"
#include "anim/source.h"
#include "anim/xms.h"
#include "emu/machine.h"
#include "emu/pc.h"
#include "emu/host_run.h"
#include "play/frame_target.h"
#include "support/process.h"
#include "support/test_pc.h"

namespace {

// One XMS call as the driver saw it.
struct XmsCallSeen {
    // Taken from AH of the call, as the driver's entry point receives it.
    uint8_t function;
    // DX on entry: the size in KB for function 09h, the handle for 0Ah.
    uint16_t dx;
    XmsMoveRecord move;  // for 0Bh
};

// A PC with files in its drive C:, an XMS driver of xmsKB (0: none) seen
// through a spy that can answer some calls itself.
class Pc {
public:
    // Declared before m, so the directory outlives the machine whose drive C: it is.
    ztest::ScratchDir dir{"zantor-anim"};
    std::unique_ptr<emu::Machine> m;
    std::vector<XmsCallSeen> xmsCalls;
    std::vector<uint16_t> dosReads;  // CX of every INT 21h read
    std::string out;
    // Counted from 0 among the moves now in xmsCalls, so clearing that list restarts the
    // numbering; -1 matches no call. dosReadGivesZero counts in dosReads the same way.
    int failMove = -1;            // this 0Bh call fails with status A7h
    uint16_t forcedHandle = 0;    // nonzero: function 09h gives this handle
    int dosReadGivesZero = -1;    // this read returns nothing
    // Frees of forcedHandle, which are answered by the spy and never reach the driver.
    std::vector<uint16_t> freedForced;

    explicit Pc(uint16_t xmsKB, uint16_t xmsVersion = 0x0300) {
        emu::PcOptions o;
        o.xmsKB = xmsKB;
        o.xmsVersion = xmsVersion;
        o.driveC = dir.path.string();
        o.card = "vga";
        m = ztest::startPc(o);
        EXPECT_NE(m, nullptr);
        // Collects what the program prints, so that a test can demand an exact message or silence.
        m->consoleOut = [this](const char* s, size_t n) { out.append(s, n); };
        // Hooking with nullptr first hands back the handler in place, which the second hook then
        // calls for whatever it does not answer itself.
        emu::Machine::Service dos = m->hookInterrupt(0x21, nullptr);
        m->hookInterrupt(0x21, [this, dos](Regs& r) {
            if (hi(r.ax) == 0x3F) {
                // Recorded before the comparison below, so the size less one is the index of this
                // very read, and a read answered with nothing is counted too.
                dosReads.push_back(r.cx);
                if (int(dosReads.size()) - 1 == dosReadGivesZero) {
                    r.ax = 0;
                    // AX = 0 with carry clear is how DOS reports the end of a file, not an error.
                    // The real handler is skipped, so the file position does not move.
                    r.flags &= uint16_t(~FLAG_CARRY);
                    return;
                }
            }
            dos(r);
        });
        emu::Machine::Service mux = m->hookInterrupt(0x2F, nullptr);
        m->hookInterrupt(0x2F, [this, mux](Regs& r) {
            // Noted before chaining, because the handler called next may change AX.
            bool entryAsked = r.ax == 0x4310;
            if (mux) mux(r);
            if (!entryAsked) return;
            // The chained handler has left the driver's entry point in ES:BX. It is kept by value
            // for forwarding, and the caller gets the spy's address instead, so its XMS calls pass
            // through spyCall.
            FarPtr driver = makeFar(r.es, r.bx);
            FarPtr spy = makeFar(0xF000, 0xFF00);
            r.es = spy.seg;
            r.bx = spy.off;
            m->mapFarEntry(spy, [this, driver](Regs& c) { spyCall(driver, c); });
        });
    }

    // Logs a call, then either answers it in the driver's manner (AX = 1 for success, AX = 0 with
    // a status in BL for failure) or forwards it with the registers as they came.
    void spyCall(FarPtr driver, Regs& r) {
        XmsCallSeen seen{hi(r.ax), r.dx, {}};
        if (seen.function == 0x0B) {
            uint8_t* p = reinterpret_cast<uint8_t*>(&seen.move);
            // The move record lies at DS:SI in emulated memory, linear address DS * 16 + SI. It is
            // copied byte for byte, so XmsMoveRecord must have exactly the layout the driver
            // reads.
            uint32_t at = (uint32_t(r.ds) << 4) + r.si;
            for (unsigned i = 0; i < sizeof seen.move; ++i) p[i] = m->read8(at + i);
        }
        xmsCalls.push_back(seen);
        // The call is already in the list, so count - 1 is its index from 0: with failMove = 1 the
        // second move fails. Nothing is copied, as the driver is not reached.
        if (seen.function == 0x0B && count(0x0B) - 1 == failMove) {
            r.ax = 0;
            r.bx = 0x00A7;
            return;
        }
        // No block is allocated in the driver for the forced handle, which is why the matching
        // free has to be answered here as well.
        if (forcedHandle && seen.function == 0x09) {
            r.ax = 1;
            r.bx = 0;
            r.dx = forcedHandle;
            return;
        }
        if (forcedHandle && seen.function == 0x0A && r.dx == forcedHandle) {
            freedForced.push_back(r.dx);
            r.ax = 1;
            r.bx = 0;
            return;
        }
        m->farCall(driver, r);
    }

    int count(uint8_t function) const {
        // Failed and spy-answered calls count too, since spyCall logs a call before deciding on
        // it.
        int n = 0;
        for (const XmsCallSeen& c : xmsCalls) n += c.function == function;
        return n;
    }
    std::vector<uint32_t> moveLengths() const {
        std::vector<uint32_t> v;
        for (const XmsCallSeen& c : xmsCalls)
            if (c.function == 0x0B) v.push_back(c.move.length);
        return v;
    }

    // A file whose byte i is pattern(i), with magic at offset 4.
    static uint8_t pattern(uint32_t i) { return uint8_t((i * 131 + (i >> 9)) ^ 0x5A); }
    // Returns the contents as written, magic included, for comparison with what is read back. A
    // file under 6 bytes has no room for the magic and gets none.
    std::vector<uint8_t> write(const std::string& name, uint32_t size, uint16_t magic = MAGIC_FLC) {
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i) bytes[i] = pattern(i);
        if (size >= 6) {
            bytes[4] = uint8_t(magic);
            bytes[5] = uint8_t(magic >> 8);
        }
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }

    template <class F>
    void run(F fn) {
        // A gtest ASSERT leaves just the function it stands in, so after a failure here the caller
        // goes on. That is why results set inside fn are given a value beforehand.
        ASSERT_EQ(hostrun::runGuarded(*m, fn), -1);
    }

    // xmsLoadFile(name, "rb") for a file of drive C:.
    int16_t load(const std::string& file) {
        int16_t h = 0;
        run([&] { h = xmsLoadFile(nearToFar(file.c_str(), uint16_t(file.size() + 1)), "rb"); });
        return h;
    }

    // DOS state that tells whether anything was left behind: the handle
    // the next open gets, the largest free conventional block, free XMS.
    struct Leftovers {
        uint16_t nextHandle, largestParagraphs, xmsLargest, xmsTotal;
        // Compared as a whole: a file left open changes nextHandle, an unfreed DOS block can lower
        // largestParagraphs, and a kept XMS block lowers the free figures.
        bool operator==(const Leftovers& o) const {
            return nextHandle == o.nextHandle && largestParagraphs == o.largestParagraphs &&
                   xmsLargest == o.xmsLargest && xmsTotal == o.xmsTotal;
        }
    };
    // Takes the snapshot by really opening and closing anyFile, so that file must exist. Buffers a
    // test keeps must be allocated before the first snapshot, or the second one will differ.
    Leftovers leftovers(const char* anyFile) {
        Leftovers l{};
        run([&] {
            char name[64];
            snprintf(name, sizeof name, "%s", anyFile);
            l.nextHandle = dosOpen(nearToFar(name, sizeof name), 0);
            dosClose(l.nextHandle);
            Regs r{};
            r.ax = 0x4800;
            // FFFFh paragraphs is more than DOS can give. The call is meant to fail, and it then
            // returns the largest free block in BX.
            r.bx = 0xFFFF;
            softInt(0x21, r);
            l.largestParagraphs = r.bx;
            // Without a driver both XMS figures stay 0 and still compare equal.
            if (xmsDetect()) xmsQueryFree(l.xmsLargest, l.xmsTotal);
        });
        // The snapshot makes XMS calls of its own. Emptying both lists keeps them out of the
        // test's counts and restarts the numbering for failMove and dosReadGivesZero.
        xmsCalls.clear();
        dosReads.clear();
        return l;
    }

    int16_t open(const char* file, FarPtr header) {
        int16_t h = 0;
        run([&] {
            char name[64];
            snprintf(name, sizeof name, "%s", file);
            h = openAnimation(nearToFar(name, sizeof name), header);
        });
        return h;
    }

    // Conventional memory from the emulated DOS. Unless the test frees it, it stays allocated and
    // shows in a later snapshot.
    FarPtr buffer(uint16_t size) {
        FarPtr p{};
        run([&] { p = farAlloc(size); });
        EXPECT_FALSE(farIsNull(p));
        return p;
    }
    std::vector<uint8_t> bytesAt(FarPtr p, uint32_t n) {
        std::vector<uint8_t> v(n);
        // Reads emulated memory directly by linear address, so it needs no run and no segment
        // arithmetic.
        for (uint32_t i = 0; i < n; ++i) v[i] = m->read8(farLinear(p) + i);
        return v;
    }
};

TEST(OpenAnimation, FromDiskAndFromTheCopy) {
    // Without XMS the file is served from the disk, with 4096 KB from the copy; both must look the
    // same to the caller.
    for (uint16_t xmsKB : {0, 4096}) {
        SCOPED_TRACE(xmsKB);
        Pc pc(xmsKB);
        std::vector<uint8_t> file = pc.write("A.FLC", 3000, MAGIC_FLC);
        std::vector<uint8_t> zeros(128, 0);
        zeros[4] = 0x12;
        zeros[5] = 0xAF;
        std::ofstream(pc.dir / "ZERO.FLC", std::ios::binary).write(reinterpret_cast<char*>(zeros.data()), 128);
        FarPtr header = pc.buffer(130);
        // Taken after the header buffer is allocated, because that buffer stays for the rest of
        // the pass.
        Pc::Leftovers before = pc.leftovers("A.FLC");

        // The lower-case name must find A.FLC, as DOS file names ignore case.
        int16_t h = pc.open("a.flc", header);
        ASSERT_GT(h, 0);
        EXPECT_EQ(inExtendedMemory, xmsKB != 0);
        EXPECT_EQ(pc.bytesAt(header, 128), std::vector<uint8_t>(file.begin(), file.begin() + 128));
        // The sizes come from the fill pattern, not from a plausible header: bytes 8 and 9 are 42h
        // and C1h, so the width expected is C142h, little-endian.
        EXPECT_EQ(frameTarget.width, file[8] | (file[9] << 8));
        EXPECT_EQ(frameTarget.height, file[10] | (file[11] << 8));
        uint32_t position = 0;
        pc.run([&] {
            position = tellAnimation(uint16_t(h));
            closeAnimation(uint16_t(h));
        });
        EXPECT_EQ(position, 128u);
        EXPECT_TRUE(pc.leftovers("A.FLC") == before) << "closed and released";

        // Only the magic is tested; a size of 0 is read as an FLC's 640x480.
        h = pc.open("ZERO.FLC", header);
        EXPECT_GT(h, 0);
        EXPECT_EQ(frameTarget.width, 640);
        EXPECT_EQ(frameTarget.height, 480);
        EXPECT_EQ(animFamily, AF_ZERO_SIZE);
        pc.run([&] { closeAnimation(uint16_t(h)); });

        // The 12-byte header: frame 1's record at offset 12 (its magic at
        // 16); read as an FLC of depth 8 at 5 steps a frame, from offset 12.
        std::vector<uint8_t> carpet = file;
        // F1FAh, little-endian, at offset 16. The FLC magic at offset 4 is still there, so this
        // word is what sets the file apart from A.FLC.
        carpet[16] = 0xFA, carpet[17] = 0xF1;
        std::ofstream(pc.dir / "CARPET.FLC", std::ios::binary)
            .write(reinterpret_cast<char*>(carpet.data()), std::streamsize(carpet.size()));
        h = pc.open("CARPET.FLC", header);
        ASSERT_GT(h, 0);
        EXPECT_EQ(animFamily, AF_SHORT_HEADER);
        std::vector<uint8_t> settled = pc.bytesAt(header, 20);
        EXPECT_EQ(std::vector<uint8_t>(settled.begin(), settled.begin() + 12),
                  std::vector<uint8_t>(carpet.begin(), carpet.begin() + 12));
        EXPECT_EQ(std::vector<uint8_t>(settled.begin() + 12, settled.end()),
                  (std::vector<uint8_t>{8, 0, 0, 0, 55, 0, carpet[18], carpet[19]}));
        pc.run([&] {
            position = tellAnimation(uint16_t(h));
            closeAnimation(uint16_t(h));
        });
        // Left at the first frame's record, not at 128 as after a full header.
        EXPECT_EQ(position, 12u);
        EXPECT_EQ(pc.out, "");
    }
}

TEST(OpenAnimation, FailuresLeaveNothingOpen) {
    struct Case {
        const char* what;
        uint32_t size;
        uint16_t magic;
        const char* name;
        int16_t result;
    };
    for (uint16_t xmsKB : {0, 4096}) {
        // The sizes 100 and 127 carry a valid magic but fall short of the 128-byte header, 127 by
        // a single byte. The AF13 and 0000 files are long enough and fail on the magic alone.
        for (const Case& c : {Case{"missing", 0, 0, "NOFILE.FLI", AE_NOT_FOUND},
                              Case{"100 bytes", 100, MAGIC_FLI, "F.FLI", AE_BAD_TYPE},
                              Case{"127 bytes", 127, MAGIC_FLI, "F.FLI", AE_BAD_TYPE},
                              Case{"magic AF13", 500, 0xAF13, "F.FLI", AE_BAD_TYPE},
                              Case{"magic 0000", 500, 0x0000, "F.FLI", AE_BAD_TYPE},
                              Case{"empty file", 0, 0, "F.FLI", AE_BAD_TYPE}}) {
            SCOPED_TRACE(std::string(c.what) + " xms " + std::to_string(xmsKB));
            Pc pc(xmsKB);
            // Written for the missing-file case too, as an empty file, because the snapshots need
            // a file they can open.
            pc.write("F.FLI", c.size, c.magic);
            FarPtr header = pc.buffer(130);
            Pc::Leftovers before = pc.leftovers("F.FLI");
            EXPECT_EQ(pc.open(c.name, header), c.result);
            EXPECT_TRUE(pc.leftovers("F.FLI") == before);
            EXPECT_EQ(pc.out, "") << "nothing is reported";
        }
    }
}

TEST(XmsCopy, PieceAndBlockSizes) {
    struct Case {
        uint32_t size;
        uint16_t xmsKB;
        int16_t result;  // of xmsLoadFile: a handle (> 0) or the reason
        uint16_t piece, blockKB;
        int reads, moves;
    };
    // The rows fit this arithmetic: a piece is size / 1024 + 1 KB, at most 11 KB, and the block
    // holds size / piece + 1 pieces. For 30001 bytes that is 30 KB cut to 11, then 2 + 1 pieces,
    // 33 KB. A file of exactly 11264 bytes gets a block of two pieces, 22 KB, though one read
    // fills it. With 977 KB free the 1000000-byte file passes the first size check but its 979 KB
    // block is refused; with 976 KB it is turned away before any request.
    for (const Case& c : {Case{5000, 5, 1, 5120, 5, 1, 1}, Case{5000, 4, XL_TOO_LARGE, 0, 0, 0, 0},
                          Case{2048, 64, 1, 3072, 3, 1, 1}, Case{11264, 64, 1, 11264, 22, 1, 1},
                          Case{10240, 64, 1, 11264, 11, 1, 1}, Case{30001, 64, 1, 11264, 33, 3, 3},
                          Case{1000000, 979, 1, 11264, 979, 89, 89},
                          Case{1000000, 977, XL_NO_BLOCK, 11264, 979, 0, 0},
                          Case{1000000, 976, XL_TOO_LARGE, 0, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.xmsKB) + " KB");
        Pc pc(c.xmsKB);
        std::vector<uint8_t> file = pc.write("F.FLC", c.size);
        Pc::Leftovers before = pc.leftovers("F.FLC");
        int16_t h = pc.load("F.FLC");
        // A positive result in the table stands for any handle; reasons must match exactly.
        if (c.result > 0) {
            ASSERT_GT(h, 0);
        } else {
            EXPECT_EQ(h, c.result);
        }
        // Also set for the refused 979 KB request: the call must have been made, with that size,
        // even though no block came of it.
        if (c.blockKB) {
            ASSERT_EQ(pc.count(0x09), 1);
            for (const XmsCallSeen& s : pc.xmsCalls)
                if (s.function == 0x09) EXPECT_EQ(s.dx, c.blockKB);
        } else {
            EXPECT_EQ(pc.count(0x09), 0);
        }
        EXPECT_EQ(int(pc.dosReads.size()), c.reads);
        // The last read asks for a full piece as well, although less of the file is left.
        for (uint16_t cx : pc.dosReads) EXPECT_EQ(cx, c.piece);
        // Whole pieces are moved, so for 5000 bytes 5120 go into the block and the tail past the
        // file's end is not file data. Reads must therefore stop at the file's size, not the
        // block's.
        EXPECT_EQ(pc.moveLengths(), std::vector<uint32_t>(size_t(c.moves), c.piece));
        if (h > 0) {
            // The block holds the file: read it back in one move per piece.
            FarPtr b = pc.buffer(11264);
            for (uint32_t at = 0; at < c.size; at += 11264) {
                uint32_t n = 0;
                pc.run([&] { n = xmsRead(uint16_t(h), b, 11264); });
                // The last read is cut to the rest of the file: for 1000000 bytes, 88 full reads
                // reach 991232 and the 89th returns 8768.
                ASSERT_EQ(n, std::min<uint32_t>(11264, c.size - at));
                ASSERT_EQ(pc.bytesAt(b, n), std::vector<uint8_t>(file.begin() + at, file.begin() + at + n));
            }
            pc.run([&] { xmsRelease(uint16_t(h)); });
            // Allocated after the first snapshot, so it has to go before the second.
            pc.run([&] { farFree(b); });
        }
        EXPECT_TRUE(pc.leftovers("F.FLC") == before);
        EXPECT_EQ(pc.out, "");
    }
}

TEST(XmsCopy, TheSameBytesAsFromTheDisk) {
    std::vector<std::vector<uint32_t>> results;
    for (uint16_t xmsKB : {0, 4096}) {
        Pc pc(xmsKB);
        std::vector<uint8_t> file = pc.write("F.FLH", 30001, MAGIC_FLH);
        FarPtr header = pc.buffer(130);
        FarPtr b = pc.buffer(16002);
        int16_t h = pc.open("F.FLH", header);
        ASSERT_GT(h, 0);
        ASSERT_EQ(inExtendedMemory, xmsKB != 0);
        std::vector<uint32_t> seen;
        // Opening has consumed the header, so reading goes on from offset 128.
        uint32_t at = 128;
        // Odd and even counts are mixed so that later reads start at odd offsets too. The last
        // count is more than the file has left.
        for (uint32_t count : {1u, 2u, 3u, 5u, 999u, 10000u, 4096u, 16000u}) {
            uint32_t n = 0, told = 0;
            pc.run([&] {
                n = readAnimation(uint16_t(h), b, count);
                told = tellAnimation(uint16_t(h));
            });
            seen.push_back(n);
            seen.push_back(told);
            ASSERT_LE(n, count);
            ASSERT_EQ(pc.bytesAt(b, n), std::vector<uint8_t>(file.begin() + at, file.begin() + at + n)) << count;
            at += n;
        }
        uint32_t p = 0, n = 0;
        pc.run([&] {
            p = seekAnimation(uint16_t(h), 1000);
            n = readAnimation(uint16_t(h), b, 777);
        });
        seen.push_back(p);
        seen.push_back(n);
        EXPECT_EQ(pc.bytesAt(b, 777), std::vector<uint8_t>(file.begin() + 1000, file.begin() + 1777));
        pc.run([&] { closeAnimation(uint16_t(h)); });
        // An XMS move must have an even length, so an odd count is rounded up: reading 1 byte
        // moves 2. On the disk pass the list is empty and nothing is checked.
        for (uint32_t len : pc.moveLengths()) EXPECT_EQ(len % 2, 0u) << "even moves only";
        results.push_back(seen);
        EXPECT_EQ(pc.out, "");
    }
    EXPECT_EQ(results[0], results[1]);
    // Each count adds two entries, so index 14 is the byte count of the eighth read: 30001 - 128 -
    // 15106 = 14767 of the 16000 asked for.
    EXPECT_EQ(results[0][14], 30001u - 128 - 1 - 2 - 3 - 5 - 999 - 10000 - 4096) << "cut to what is left";
}

TEST(XmsCopy, ReadsAndSeeksOnTheCopy) {
    Pc pc(4096);
    std::vector<uint8_t> file = pc.write("F.FLC", 1000);
    FarPtr b = pc.buffer(64);
    int16_t h = pc.load("F.FLC");
    ASSERT_GT(h, 0);
    // Each read starts with an empty call list and a buffer full of EEh, so moveLengths shows that
    // read alone and bytes it did not touch can be recognised.
    auto read = [&](uint32_t count) {
        uint32_t n = 0;
        pc.xmsCalls.clear();
        for (int i = 0; i < 64; ++i) pc.m->write8(farLinear(b) + i, 0xEE);
        pc.run([&] { n = xmsRead(uint16_t(h), b, count); });
        return n;
    };
    auto seek = [&](uint32_t offset, uint8_t origin) {
        uint32_t r = 0;
        pc.run([&] { r = xmsSeek(uint16_t(h), offset, origin); });
        return r;
    };
    // An odd count moves one byte more than it reports.
    EXPECT_EQ(seek(100, 0), 100u);
    EXPECT_EQ(read(5), 5u);
    EXPECT_EQ(pc.moveLengths(), std::vector<uint32_t>{6});
    // The sixth byte is the file's next one, put there by the rounded move. The caller's buffer
    // must have room for it although the result says 5.
    EXPECT_EQ(pc.bytesAt(b, 6), std::vector<uint8_t>(file.begin() + 100, file.begin() + 106));
    // The position advances by the 5 bytes reported, not by the 6 moved.
    EXPECT_EQ(seek(0, 1), 105u);
    // Near the end the count is cut to what is left, then -1.
    EXPECT_EQ(seek(990, 0), 990u);
    EXPECT_EQ(read(16), 10u);
    EXPECT_EQ(pc.moveLengths(), std::vector<uint32_t>{10});
    // Ten bytes were left and ten is even, so the byte after them is untouched.
    EXPECT_EQ(pc.m->read8(farLinear(b) + 10), 0xEE);
    EXPECT_EQ(seek(0, 1), 1000u);
    EXPECT_EQ(read(16), 0xFFFFFFFFu);
    EXPECT_TRUE(pc.xmsCalls.empty()) << "nothing moved at the end";
    EXPECT_EQ(seek(991, 0), 991u);
    EXPECT_EQ(read(16), 9u);
    // Nine bytes are left but ten are moved, one from past the file's end; the 1 KB block has room
    // for it.
    EXPECT_EQ(pc.moveLengths(), std::vector<uint32_t>{10});
    // Seeks past the end stay at the end.
    EXPECT_EQ(seek(1001, 0), 0xFFFFFFFFu);
    // The seek reported failure, yet the position has moved to the end at 1000.
    EXPECT_EQ(seek(0, 1), 1000u);
    // From origin 2 the result expected is the end itself, 1000, despite the offset of -100. The
    // next step, -300 from the current position, starts there and gives 700.
    EXPECT_EQ(seek(uint32_t(-100), 2), 1000u);
    EXPECT_EQ(seek(uint32_t(-300), 1), 700u);
    // 700 + 500 is past 1000: failure is returned and the position goes to the end.
    EXPECT_EQ(seek(500, 1), 0xFFFFFFFFu);
    EXPECT_EQ(seek(0, 1), 1000u);
    EXPECT_EQ(seek(5, 0), 5u);
    // An unknown origin fails without moving the position, unlike a seek past the end.
    EXPECT_EQ(seek(7, 3), 0xFFFFFFFFu);
    EXPECT_EQ(seek(0, 1), 5u);
    pc.run([&] { xmsRelease(uint16_t(h)); });
    EXPECT_EQ(pc.out, "");
}

TEST(XmsCopy, NoCopyWithoutAUsableDriver) {
    struct Case {
        const char* what;
        uint16_t xmsKB, version;
        int16_t result;
    };
    // 0199h and 0200h lie on either side of the lowest version accepted.
    for (const Case& c : {Case{"no driver", 0, 0x0300, XL_NO_DRIVER}, Case{"version 1.x", 4096, 0x0199, XL_OLD_DRIVER},
                          Case{"version 2.00", 4096, 0x0200, 1}}) {
        SCOPED_TRACE(c.what);
        Pc pc(c.xmsKB, c.version);
        pc.write("F.FLI", 5000, MAGIC_FLI);
        int16_t h = pc.load("F.FLI");
        if (c.result > 0) {
            EXPECT_GT(h, 0);
        } else {
            EXPECT_EQ(h, c.result);
            EXPECT_EQ(pc.count(0x09), 0);
            // The driver is judged before any of the file is read.
            EXPECT_TRUE(pc.dosReads.empty());
        }
        FarPtr header = pc.buffer(130);
        resetAnimationSource();
        int16_t a = pc.open("F.FLI", header);
        EXPECT_GT(a, 0);
        // A refused copy does not fail the open; the disk serves the file instead.
        EXPECT_EQ(inExtendedMemory, c.result > 0);
    }
}

TEST(XmsCopy, AFileThatEndsEarlyFallsBackToTheDisk) {
    // The second piece of the copy reads nothing: the copy is given up,
    // and the same open reads the file from the disk.
    Pc pc(4096);
    pc.write("F.FLI", 30000, MAGIC_FLI);
    FarPtr header = pc.buffer(130);
    Pc::Leftovers before = pc.leftovers("F.FLI");
    // The 30000 bytes need three pieces, so index 1 is the middle one. The snapshot has just
    // emptied dosReads, which makes the copy's first read number 0.
    pc.dosReadGivesZero = 1;
    int16_t result = pc.load("F.FLI");
    EXPECT_EQ(result, XL_READ_FAILED);
    // The third piece is not attempted.
    EXPECT_EQ(pc.dosReads.size(), 2u);
    EXPECT_TRUE(pc.leftovers("F.FLI") == before) << "block, piece buffer and file released";

    // Numbering began again with the last snapshot, so this strikes the second piece of the copy
    // made inside the open. The disk reads that follow have higher numbers and go through.
    pc.dosReadGivesZero = 1;
    int16_t h = pc.open("F.FLI", header);
    ASSERT_GT(h, 0);
    EXPECT_FALSE(inExtendedMemory);
    pc.run([&] { closeAnimation(uint16_t(h)); });
    EXPECT_TRUE(pc.leftovers("F.FLI") == before);
}

TEST(XmsCopy, AHandleTheSourceCannotCarryIsReleased) {
    Pc pc(4096);
    // As an int16_t this is -32767, which a caller testing for a positive handle would take for a
    // failure.
    pc.forcedHandle = 0x8001;
    pc.write("F.FLI", 5000, MAGIC_FLI);
    FarPtr header = pc.buffer(130);
    Pc::Leftovers before = pc.leftovers("F.FLI");
    int16_t h = pc.open("F.FLI", header);
    ASSERT_GT(h, 0);
    EXPECT_FALSE(inExtendedMemory);
    // The driver never knew this handle, so its free-memory figures cannot show a leak; the
    // recorded free is the evidence of release.
    EXPECT_EQ(pc.freedForced, std::vector<uint16_t>{0x8001});
    EXPECT_EQ(pc.count(0x0B), 0) << "nothing copied into it";
    pc.run([&] { closeAnimation(uint16_t(h)); });
    EXPECT_TRUE(pc.leftovers("F.FLI") == before);
}

TEST(XmsCopy, AFailedMoveIsReportedAndTheCopyGivenUp) {
    Pc pc(4096);
    pc.write("F.FLI", 30000, MAGIC_FLI);
    pc.failMove = 1;  // the second piece of the copy
    int16_t h = pc.load("F.FLI");
    EXPECT_EQ(h, XL_MOVE_FAILED) << "a piece missing from the block would be served as wrong bytes";
    EXPECT_EQ(pc.out, "Errr re: a7\n");
    // The failed move is counted as well; a complete copy would have made three.
    EXPECT_EQ(pc.count(0x0B), 2) << "the copy stops at the failed piece";
    EXPECT_EQ(pc.count(0x0A), 1) << "the block is freed";
}

TEST(XmsCopy, AFailedReadMoveIsReported) {
    Pc pc(4096);
    pc.write("F.FLI", 30000, MAGIC_FLI);
    int16_t h = pc.load("F.FLI");
    ASSERT_GT(h, 0);
    pc.out.clear();
    // Drops the moves of the load, so that index 0 below means the next move, the one made by
    // xmsRead.
    pc.xmsCalls.clear();
    pc.failMove = 0;
    FarPtr b = pc.buffer(64);
    uint32_t n = 0, position = 0;
    pc.run([&] {
        n = xmsRead(uint16_t(h), b, 33);
        position = xmsSeek(uint16_t(h), 0, 1);
    });
    EXPECT_EQ(n, 0xFFFFFFFFu);
    // A failed read leaves the position where it was, at the start.
    EXPECT_EQ(position, 0u);
    // The message gives the rounded length, 34, not the 33 bytes asked for.
    EXPECT_EQ(pc.out, "Error a7 moving 34 bytes\n");
    pc.run([&] { xmsRelease(uint16_t(h)); });
}

}  // namespace
