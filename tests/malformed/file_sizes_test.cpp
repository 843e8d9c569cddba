// Files of every size and things that are not animation files: a file
// larger than the free extended memory plays from the disk, a 1 GB file
// fails on its first bad frame without being read whole, and a folder, an
// unreadable file and the devices /dev/zero and /dev/null are refused with
// the program's open message.
#include <sys/stat.h>
#include <unistd.h>

#include "malformed/malformed_support.h"

namespace malformed {
namespace {

constexpr const char* kCantOpen = "Can't open animation, or unrecognized type.";

// An FLI file of frames frames, each a full picture (about 3 KB), and a
// ring frame.
Bytes fliOf(int frames) {
    Bytes f = header(enc::kMagicFli, uint16_t(frames));
    for (int k = 0; k <= frames; ++k) enc::append(f, frame({byteRun(320, 200, k)}));
    return f;
}

// Counts the bytes DOS hands over on reads of files.
void countReads(emu::Pc& pc, uint64_t& bytes) {
    emu::Machine::Service dos = pc.hookInterrupt(0x21, nullptr);
    pc.hookInterrupt(0x21, [dos, &bytes](Regs& r) {
        bool read = hi(r.ax) == 0x3F && r.bx >= emu::Dos::kFirstFileHandle;
        dos(r);
        if (read && !(r.flags & FLAG_CARRY)) bytes += r.ax;
    });
}

TEST(FileSizes, LargerThanFreeExtendedMemoryPlaysFromDisk) {
    Scratch dir;
    const Bytes f = fliOf(40);  // about 130 KB
    ASSERT_GT(f.size(), 100u * 1024);
    ASSERT_TRUE(enc::saveFile((dir.path / "BIG.FLI").string(), f));

    PcSetup s;
    s.xmsKB = 64;
    uint64_t bytes = 0;
    InProcess r = runInProcess(dir.path, {"BIG.FLI", "/N=1"}, s, [&](emu::Pc& pc) { countReads(pc, bytes); });
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.framesShown, 40u);
    EXPECT_EQ(r.xmsBlocks, 0);
    EXPECT_EQ(r.biosMode, 3);
    // The opening reads the header; the play reads every frame but the ring
    // frame from the disk -- no copy was made.
    EXPECT_GE(bytes, uint64_t(f.size()) - 4000);
    EXPECT_LT(bytes, 2 * uint64_t(f.size()));

    Result b = runBinary(dir.path, {"--xms=64", "BIG.FLI", "/N=1"});
    EXPECT_EQ(b.code, 0) << b.out << b.err;
    EXPECT_EQ(b.out, "");
}

// A 1 GB file (sparse) whose first frame is good and whose second frame
// record is damaged; the rest of the gigabyte is never read.
class SparseFile : public ::testing::Test {
protected:
    Scratch dir;
    static constexpr off_t kSize = off_t(1) << 30;
    void SetUp() override {
        Bytes f = header(enc::kMagicFli, 3);
        enc::append(f, frame({byteRun(320, 200)}));
        enc::append(f, frame({enc::chunk(enc::kBlack, {})}, -1, -1, 0xDEAD));
        ASSERT_TRUE(enc::saveFile((dir.path / "HUGE.FLI").string(), f));
        if (truncate((dir.path / "HUGE.FLI").c_str(), kSize) != 0) GTEST_SKIP() << "cannot make a 1 GB file here";
    }
};

TEST_F(SparseFile, FailsOnItsFirstBadFrameWithoutReadingItAll) {
    for (const char* n : {"/N=1", "/N=0"}) {
        uint64_t bytes = 0;
        InProcess r = runInProcess(dir.path, {"HUGE.FLI", n}, PcSetup{}, [&](emu::Pc& pc) { countReads(pc, bytes); });
        EXPECT_EQ(r.code, 1) << n;
        EXPECT_NE(r.out.find("File internally damaged"), std::string::npos) << n << "\n" << r.out;
        EXPECT_EQ(r.framesShown, 1u) << n;
        EXPECT_EQ(r.biosMode, 3) << n;
        EXPECT_EQ(r.xmsBlocks, 0) << n;
        EXPECT_LT(bytes, uint64_t(1) << 20) << n << ": the file was read far beyond its damaged frame";
    }
    Result b = runBinary(dir.path, {"HUGE.FLI", "/N=1"});
    EXPECT_EQ(b.code, 1);
    EXPECT_NE(b.out.find("File internally damaged"), std::string::npos) << b.out;
}

// Names that are no animation file, given to the real program by host
// path, relative or absolute.
TEST(NotAFile, FolderByRelativeName) {
    Scratch dir;
    fs::create_directory(dir.path / "CLIPS.FLI");
    Result r = runBinary(dir.path, {"CLIPS.FLI"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(kCantOpen), std::string::npos) << r.out;
    InProcess p = runInProcess(dir.path, {"CLIPS.FLI"});
    EXPECT_EQ(p.code, 1);
    EXPECT_NE(p.out.find(kCantOpen), std::string::npos) << p.out;
    EXPECT_EQ(p.openFiles, 0);
    EXPECT_EQ(p.biosMode, 3);
}

// An absolute host path that names something other than a regular file
// still names the one animation to open, not an option of the player.
TEST(NotAFile, AbsolutePathsGiveTheOpenMessage) {
    Scratch dir;
    fs::create_directory(dir.path / "folder");
    for (const std::string& path : {(dir.path / "folder").string(), std::string("/dev/zero"), std::string("/dev/null")}) {
        Result r = runBinary(dir.path, {path, "/N=1"});
        EXPECT_EQ(r.code, 1) << path;
        EXPECT_NE(r.out.find(kCantOpen), std::string::npos) << path << " gave:\n" << r.out;
    }
}

TEST(NotAFile, UnreadableFile) {
    Scratch dir;
    const fs::path p = dir.path / "LOCKED.FLI";
    ASSERT_TRUE(enc::saveFile(p.string(), fliOf(1)));
    ASSERT_EQ(chmod(p.c_str(), 0), 0);
    if (access(p.c_str(), R_OK) == 0) GTEST_SKIP() << "this user (root) reads a file of mode 000 all the same";
    Result r = runBinary(dir.path, {p.string(), "/N=1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(kCantOpen), std::string::npos) << r.out;
}

}  // namespace
}  // namespace malformed
