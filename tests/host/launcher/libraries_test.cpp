// A library opened on first use that cannot be loaded is named by the
// Debian package to install, with what works without it.  The library is
// hidden from one run by mounting an empty file over it in a mount
// namespace of its own (root and unshare needed; else skipped).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/libs/lazy_library.h"
#include "support/process.h"

namespace {

using ztest::shellQuoted;

TEST(Libraries, PackageNamesFollowTheSoname) {
    struct Case {
        const char* soname;
        const char* package;
    } cases[] = {
        {"libchafa.so.0", "libchafa0"},          {"libgif.so.7", "libgif7"},
        {"libimagequant.so.0", "libimagequant0"}, {"libSDL2-2.0.so.0", "libsdl2-2.0-0"},
        {"libavcodec.so.59", "libavcodec59"},    {"libswscale.so.6", "libswscale6"},
    };
    for (const Case& c : cases) EXPECT_EQ(lazy::packageOf(c.soname), c.package) << c.soname;
}

// Where the dynamic loader finds soname; "" when it does not.  The library
// stays loaded: closed again, what its start-up allocated would be left
// unreachable, and the sanitizer build's leak check would count it ours.
std::string libraryPath(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    link_map* map = nullptr;
    return handle && ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_name : "";
}

TEST(Libraries, AMissingLibraryIsNamedByItsPackage) {
    ztest::ScratchDir dir("zantor-libs");
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "hiding a library needs root and unshare -m";
    const std::string anim = std::string(ZANTOR_BUILD_DIR) + "/demo/demo.fli";
    struct Case {
        const char* soname;
        std::string args;
        const char* message;
    } cases[] = {
        {"libSDL2-2.0.so.0", "--display=window " + anim,
         "zantor: --display=window: the window needs SDL2, the package libsdl2-2.0-0, which cannot be loaded ("},
        {"libchafa.so.0", "--display=terminal " + anim,
         "zantor: --display=terminal: terminal pictures (libchafa) need the package libchafa0, which cannot be "
         "loaded ("},
        {"libgif.so.7", "--display=none --export=x.gif " + anim,
         "zantor: --export: GIF support (giflib) needs the package libgif7, which cannot be loaded ("},
        {"libavcodec.so.59", "--display=none --export=x.mp4 " + anim,
         "zantor: --export: video support (FFmpeg's libraries) needs the packages libavformat59, libavcodec59, "
         "libswscale6 and libavutil57, which cannot be loaded ("},
    };
    for (const Case& c : cases) {
        std::string path = libraryPath(c.soname);
        if (path.empty()) {
            ADD_FAILURE() << c.soname << " is not installed here";
            continue;
        }
        std::string inner = "mount --bind /dev/null " + shellQuoted(path) + " && cd " + shellQuoted(dir.path.string()) +
                            " && DISPLAY=:99 " + shellQuoted(ZANTOR_BIN) + " " + c.args;
        ztest::RunResult r = ztest::runCaptured("unshare -m sh -c " + shellQuoted(inner), dir);
        EXPECT_EQ(r.code, 2) << c.soname << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("work without"), std::string::npos) << r.err;
    }
}

}  // namespace
