// SDL2 is opened only when a window is asked for: a play without a display
// (also one that writes PNG files, and one where no screen is there for
// --display=auto) never loads the library.  The dynamic loader's own
// account of the libraries it opens (LD_DEBUG=libs) tells.
#include <gtest/gtest.h>

#include <string>

#include "encoder/encoder.h"
#include "support/process.h"

namespace {

using ztest::shellQuoted;

TEST(SdlLoading, NoWindowNoSdl) {
    ztest::ScratchDir dir{"zantor-sdl"};
    std::vector<enc::Frame> frames(2);
    for (int f = 0; f < 2; ++f) frames[f].pixels.assign(320 * 200, uint8_t(f + 1));
    enc::Encoded e = enc::encodeFlic(enc::FlicOptions(), frames);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile((dir / "A.FLI").string(), e.file));

    const struct {
        const char* what;
        const char* options;
    } cases[] = {
        {"no display", "--display=none"},
        {"frames to PNG files", "--display=none --capture=cap"},
        {"auto without a screen", "--display=auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cmd = "cd " + shellQuoted(dir.path.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=libs timeout 60 " + shellQuoted(ZANTOR_BIN) +
                          " --clock=virtual " + c.options + " A.FLI /N=1 </dev/null";
        ztest::RunResult r = ztest::runCaptured(cmd, dir);
        ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        // The account is there (the C library is always opened) and names no SDL.
        EXPECT_NE(r.err.find("libc.so"), std::string::npos);
        EXPECT_EQ(r.err.find("libSDL2"), std::string::npos);
    }
}

}  // namespace
