// The sound of a file with audio records on the host's audio: where no
// audio device opens one line says so and the play goes on; --audio=off
// and the virtual clock never open one.
#include <gtest/gtest.h>

#include <string>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "support/process.h"

namespace {

using ztest::shellQuoted;

TEST(HostAudio, NoDeviceIsOneLineAndASilentPlay) {
    ztest::ScratchDir dir("zantor-audio");
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = 32;
    o.height = 20;
    o.speed = 60;
    enc::Encoded e = enc::encodeFlic(o, enc::demo::plasma(32, 20, 3));
    enc::FileShape s;
    s.sound.rate = 11025;
    s.sound.perFrame = 441;  // 40 ms
    std::string error;
    ASSERT_TRUE(enc::reshapeFile(e, s, error)) << error;
    ASSERT_TRUE(enc::saveFile((dir.path / "S.FLC").string(), e.file));
    const std::string line = "zantor: no audio device opens (";
    struct Case {
        const char* options;
        bool says;
    } cases[] = {
        {"--clock=real", true},
        {"--clock=real --audio=off", false},
        {"--clock=virtual", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ztest::RunResult r = ztest::runCaptured("cd " + shellQuoted(dir.path.string()) +
                                                    " && SDL_AUDIODRIVER=no-such-driver timeout 60 " +
                                                    shellQuoted(ZANTOR_BIN) + " --display=none " + c.options +
                                                    " S.FLC /N=2",
                                                dir);
        EXPECT_EQ(r.code, 0) << r.err;
        const size_t at = r.err.find(line);
        EXPECT_EQ(at != std::string::npos, c.says) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said once: " << r.err;
            EXPECT_NE(r.err.find("the play goes on silent\n"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
