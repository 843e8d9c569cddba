// Host paths as strings: the forms the DOS look-up and the launcher's
// messages show, held against the C++ library's path rules they replace.
#include "emu/host_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/process.h"

namespace hp = emu::hostpath;
namespace fs = std::filesystem;

namespace {

// The expected text is computed by lexically_normal at run time, so no table of results needs
// keeping. Among the cases, "/a/b/.." keeps a trailing slash as "/a/", "a/.." becomes "." and
// "/../a" stays under the root as "/a".
TEST(HostPath, NormalAsTheLibraryHasIt) {
    for (const char* p : {"/a/b/c", "/a/./b", "/a//b", "/a/b/../c", "/a/b/..", "/a/b/", "/a/b/.", "/..", "/../a",
                          "/", "a/b", "a/../..", "../a", "./a", ".", "..", "a/..", "a/../b/", "//a///b//", "/a/b/../../.."})
        EXPECT_EQ(hp::normal(p), fs::path(p).lexically_normal().string()) << p;
}

TEST(HostPath, JoinFilenameAndParent) {
    struct Case {
        const char* path;
        const char* filename;
        const char* parent;
    };
    // A trailing slash means an empty filename, so "/a/" has the parent "/a"; in "a//b" the
    // doubled slash belongs to neither part.
    for (const Case& c : {Case{"/a/b.fli", "b.fli", "/a"}, Case{"/b.fli", "b.fli", "/"}, Case{"b.fli", "b.fli", ""},
                          Case{"a//b", "b", "a"}, Case{"/a/", "", "/a"}}) {
        EXPECT_EQ(hp::filename(c.path), c.filename) << c.path;
        EXPECT_EQ(hp::parent(c.path), c.parent) << c.path;
    }
    // An empty directory adds no slash, which would turn the relative name into an absolute one.
    EXPECT_EQ(hp::join("", "x"), "x");
    EXPECT_EQ(hp::join("/", "x"), "/x");
    EXPECT_EQ(hp::join(".", "x"), "./x");
    EXPECT_EQ(hp::join("/a", "x"), "/a/x");
}

TEST(HostPath, EntriesAndCanonicalForms) {
    ztest::ScratchDir dir;
    const std::string root = fs::canonical(dir.path).string();
    fs::create_directories(dir / "sub" / "deeper");
    // The temporary stream closes at the end of this statement, so all five bytes are written
    // before fileSize looks.
    std::ofstream(dir / "sub" / "file.fli") << "12345";
    fs::create_symlink(dir / "sub", dir / "link");
    // The target "gone" is never created: exists follows the link and fails, while existsHere
    // accepts the link entry itself.
    fs::create_symlink(dir / "gone", dir / "dangling");

    EXPECT_TRUE(hp::isDirectory(root + "/link"));
    EXPECT_TRUE(hp::isRegularFile(root + "/sub/file.fli"));
    EXPECT_FALSE(hp::isRegularFile(root + "/sub"));
    EXPECT_EQ(hp::fileSize(root + "/sub/file.fli"), 5u);
    EXPECT_EQ(hp::fileSize(root + "/sub"), 0u);
    EXPECT_FALSE(hp::exists(root + "/dangling"));
    EXPECT_TRUE(hp::existsHere(root + "/dangling"));

    // Links and ".." resolved as far as the path exists, the rest kept.
    for (const std::string& p : {root + "/link/deeper", root + "/link/../sub/new/more", root + "/none/x/..",
                                 root + "/sub/deeper/", root})
        EXPECT_EQ(hp::weaklyCanonical(p), fs::weakly_canonical(p).string()) << p;

    char here[4096];
    // Stops the test on failure, before the unfilled buffer is read as a string.
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(hp::absolute("x/y"), std::string(here) + "/x/y");
    EXPECT_EQ(hp::absolute("/x"), "/x");
}

}  // namespace
