// The copy of a file into extended memory while the disk misbehaves part
// way: a read fails, gives less than asked, or the file shrinks.  The copy
// must then be given up and the file read from the disk, so that every
// byte the source serves is the file's; a copy with a piece missing would
// serve wrong bytes.
#include <unistd.h>

#include "anim/dosmem.h"
#include "anim/xms.h"
#include "malformed/malformed_support.h"
#include "support/test_pc.h"

namespace malformed {
namespace {

enum class Fault { Fails, GivesLess, Shrinks };

struct FaultCase {
    const char* name;
    Fault fault;
    uint32_t read;      // the read of the file that goes wrong (1: the first)
    uint16_t limit;     // GivesLess: bytes given; Shrinks: the new length
    uint32_t served;    // bytes the source must serve after the header
};

constexpr uint32_t kFileSize = 30000;

Bytes content() {
    Bytes b = header(enc::kMagicFlc, 1);
    while (b.size() < kFileSize) b.push_back(uint8_t(b.size() * 7 + (b.size() >> 9)));
    return b;
}

// Hooks INT 21h so that the read-th read of a file handle goes wrong; later
// reads go through unharmed (the disk source after the copy is given up).
void hookRead(emu::Pc& pc, const FaultCase& c, const fs::path& hostFile, uint32_t& reads) {
    emu::Machine::Service dos = pc.hookInterrupt(0x21, nullptr);
    pc.hookInterrupt(0x21, [dos, c, hostFile, &reads](Regs& r) {
        if (hi(r.ax) == 0x3F && r.bx >= emu::Dos::kFirstFileHandle && ++reads == c.read) {
            if (c.fault == Fault::Fails) {
                r.ax = 5;
                r.flags |= FLAG_CARRY;
                return;
            }
            if (c.fault == Fault::GivesLess && r.cx > c.limit) r.cx = c.limit;
            if (c.fault == Fault::Shrinks) ASSERT_EQ(truncate(hostFile.c_str(), off_t(c.limit)), 0);
        }
        dos(r);
    });
}

class CopyFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CopyFault, SourceServesOnlyTheFilesBytes) {
    const FaultCase& c = GetParam();
    Scratch dir;
    const Bytes bytes = content();
    ASSERT_TRUE(enc::saveFile((dir.path / "F.FLC").string(), bytes));

    emu::PcOptions o;
    o.card = "none";
    o.driveC = dir.path.string();
    auto pc = ztest::startPc(o);
    ASSERT_NE(pc, nullptr);
    std::string console;
    pc->consoleOut = [&console](const char* t, size_t n) { console.append(t, n); };
    uint32_t reads = 0;
    hookRead(*pc, c, dir.path / "F.FLC", reads);

    static char name[] = "F.FLC";
    static AnimHeader head;
    int16_t handle = 0;
    std::vector<uint8_t> served;
    bool fromCopy = true;
    int code = hostrun::runGuarded(*pc, [&] {
        handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&head, sizeof head));
        if (handle <= 0) return;
        fromCopy = inExtendedMemory;
        FarPtr buffer = farAlloc(8193);
        for (;;) {
            uint32_t got = readAnimation(uint16_t(handle), buffer, 8192);
            if (got == 0 || got == 0xFFFFFFFFu || got > 8192) break;
            for (uint32_t i = 0; i < got; ++i) served.push_back(peekB(farAdd(buffer, uint16_t(i))));
        }
        farFree(buffer);
        closeAnimation(uint16_t(handle));
    });
    EXPECT_EQ(code, -1);
    ASSERT_GT(handle, 0);
    EXPECT_FALSE(fromCopy) << "the copy was kept although a piece of it went wrong";
    ASSERT_EQ(served.size(), c.served);
    EXPECT_TRUE(std::equal(served.begin(), served.end(), bytes.begin() + 128)) << "bytes served are not the file's";
    EXPECT_EQ(pc->dos.openFiles(), 0);
    EXPECT_EQ(pc->xms->blocks(), 0);
    // Giving up the copy prints nothing.
    EXPECT_EQ(console, "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CopyFault,
    ::testing::Values(FaultCase{"SecondReadFails", Fault::Fails, 2, 0, kFileSize - 128},
                      FaultCase{"SecondReadGivesLess", Fault::GivesLess, 2, 1000, kFileSize - 128},
                      FaultCase{"FirstReadGivesLess", Fault::GivesLess, 1, 600, kFileSize - 128},
                      FaultCase{"ShrinksBeforeThirdRead", Fault::Shrinks, 3, 25000, 25000 - 128}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A whole play while the copy's second read gives less: the play goes on
// from the disk and ends normally.
TEST(CopyFaultPlay, PlaysFromTheDiskAfterAShortCopyRead) {
    Scratch dir;
    Bytes f = header(enc::kMagicFli, 2);
    for (int k = 0; k < 3; ++k) enc::append(f, frame({byteRun(320, 200, k * 5)}));
    Bytes filler(20000, 0);
    enc::append(f, frame({enc::chunk(99, filler)}));  // room for several copy pieces
    ASSERT_TRUE(enc::saveFile((dir.path / "P.FLI").string(), f));
    uint32_t reads = 0;
    FaultCase c{"", Fault::GivesLess, 2, 512, 0};
    InProcess r = runInProcess(dir.path, {"P.FLI", "/N=1"}, PcSetup{},
                               [&](emu::Pc& pc) { hookRead(pc, c, dir.path / "P.FLI", reads); });
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.framesShown, 2u);
    EXPECT_EQ(r.xmsBlocks, 0);
}

// The emulated DOS takes a read of zero bytes: nothing moves, no failure.
TEST(DosRead, ZeroBytesReadsNothing) {
    Scratch dir;
    ASSERT_TRUE(enc::saveFile((dir.path / "Z.BIN").string(), Bytes(10, 1)));
    emu::PcOptions o;
    o.card = "none";
    o.driveC = dir.path.string();
    auto pc = ztest::startPc(o);
    ASSERT_NE(pc, nullptr);
    static char name[] = "Z.BIN";
    FarPtr n = nearToFar(name, sizeof name);
    Regs open{};
    open.ax = 0x3D00;
    open.ds = n.seg;
    open.dx = n.off;
    pc->interrupt(0x21, open);
    ASSERT_FALSE(open.flags & FLAG_CARRY);
    Regs read{};
    read.ax = 0x3F00;
    read.bx = open.ax;
    read.cx = 0;
    read.ds = 0x9000;
    pc->interrupt(0x21, read);
    EXPECT_FALSE(read.flags & FLAG_CARRY);
    EXPECT_EQ(read.ax, 0);
}

}  // namespace
}  // namespace malformed
