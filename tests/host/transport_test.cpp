// The transport on the emulated PC, against the frames and times of a plain
// run of the player (what --capture writes): a pause holds the clock and
// the frame, a step shows exactly the next frame, a seek forward and
// backward frame N (at its time in the play), a restart frame 1 at time 0,
// once and loop, and the speeds.
#include "host/transport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/card.h"
#include "emu/host_run.h"
#include "emu/pc.h"
#include "encoder/encoder.h"
#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 6;

struct Shown {
    std::vector<uint32_t> rgb;
    uint64_t cycles;  // the clock when the frame was shown
    transport::Status status;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zantor-transport-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // Six frames, each a different picture; 2 steps (about 28 ms) apart.
        enc::FlicOptions o;
        o.speed = 2;
        std::vector<enc::Frame> frames(kFrames);
        for (int k = 0; k < kFrames; ++k) {
            frames[size_t(k)].pixels.resize(320 * 200);
            for (int i = 0; i < 320 * 200; ++i) frames[size_t(k)].pixels[size_t(i)] = uint8_t(1 + (i / 320 / 10 + 3 * k) % 20);
            for (int c = 1; c <= 20; ++c) {
                frames[size_t(k)].palette[3 * c] = uint8_t(c * 12);
                frames[size_t(k)].palette[3 * c + 1] = uint8_t(255 - c * 9);
            }
        }
        enc::Encoded e = enc::encodeFlic(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        ASSERT_TRUE(enc::saveFile((dir / "STEPS.FLI").string(), e.file));
        // The same frames under a header frame count of 0 (and no ring
        // frame): the pass is the file's frame records.
        o.ringFrame = false;
        e = enc::encodeFlic(o, frames);
        enc::FileShape zero;
        zero.frameCount = 0;
        std::string error;
        ASSERT_TRUE(e.ok && enc::reshapeFile(e, zero, error)) << e.error << error;
        ASSERT_TRUE(enc::saveFile((dir / "COUNT0.FLI").string(), e.file));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    emu::PcOptions options() const {
        emu::PcOptions o = ztest::cardPc("vga");
        o.driveC = dir.string();
        o.audioSink = sink;
        o.clock = emu::Timer::Clock::Virtual;
        return o;
    }

    // A plain run of the player: every frame shown, with its time; onFrame
    // may type keys (frame number from 1).
    std::vector<Shown> plain(const std::vector<std::string>& args, std::function<void(emu::Pc&, size_t)> onFrame = {}) {
        std::vector<Shown> out;
        std::unique_ptr<emu::Pc> pc = ztest::startPc(options());
        hostrun::FrameWatch watch = hostrun::watchFrames([&] {
            out.push_back({pc->card()->scanout().rgb, pc->timer.cycles(), {}});
            if (onFrame) onFrame(*pc, out.size());
        });
        std::vector<std::string> argv{"ZANTOR"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(hostrun::runPlayer(*pc, argv), 0);
        return out;
    }

    // The play under the transport: an observer keeps every frame shown and
    // calls onShow; waitInput (while paused) calls onWait; reruns get fresh
    // PCs.
    int underTransport(const std::vector<std::string>& args) {
        pc = ztest::startPc(options());
        std::vector<std::string> argv{"ZANTOR"};
        argv.insert(argv.end(), args.begin(), args.end());
        t = std::make_unique<transport::Transport>(*pc, argv);
        hostrun::FrameWatch watch = hostrun::watchFrames([this] {
            shown.push_back({hostrun::shownPicture().rgb, pc->timer.cycles(), t->status()});
            if (onShow) onShow();
        });
        t->waitInput = [this](int) {
            ++waits;
            return onWait ? onWait() : false;
        };
        t->remakePc = [this](emu::Timer::Clock clock) {
            emu::PcOptions o = options();
            o.clock = clock;
            pc = emu::makePc(o);
            ++runs;
            return pc.get();
        };
        return t->run();
    }

    static uint32_t ms(uint64_t cycles) { return uint32_t(cycles * 1000 / emu::Timer::kHz); }

    fs::path dir;
    emu::AudioSink* sink = nullptr;  // where the Sound Blaster's output goes
    std::unique_ptr<emu::Pc> pc;
    std::unique_ptr<transport::Transport> t;
    std::vector<Shown> shown;
    std::function<void()> onShow;
    std::function<bool()> onWait;
    int waits = 0, runs = 0;
};

TEST_F(TransportTest, APauseHoldsTheClockAndTheFrameAndThePlayGoesOnAsItWould) {
    std::vector<Shown> ref = plain({"STEPS.FLI", "/N=1"});
    ASSERT_EQ(ref.size(), size_t(kFrames));
    std::vector<uint64_t> clockWhilePaused;
    size_t shownAtPause = 0;
    onShow = [&] {
        if (shown.size() == 3) {
            EXPECT_TRUE(t->pause(true));
            shownAtPause = shown.size();
        }
    };
    onWait = [&] {
        // Time passes on the PC's clock source; a held clock does not see it.
        pc->timer.advance(emu::Timer::kHz);
        clockWhilePaused.push_back(pc->timer.cycles());
        EXPECT_EQ(shown.size(), shownAtPause) << "no frame while paused";
        EXPECT_TRUE(t->status().paused);
        if (clockWhilePaused.size() == 5) t->pause(false);
        return true;
    };
    EXPECT_EQ(underTransport({"STEPS.FLI", "/N=1"}), 0);
    ASSERT_EQ(clockWhilePaused.size(), 5u);
    for (uint64_t c : clockWhilePaused) EXPECT_EQ(c, clockWhilePaused[0]);
    ASSERT_EQ(shown.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_TRUE(shown[i].rgb == ref[i].rgb);
        EXPECT_EQ(shown[i].status.frame, i + 1);
        EXPECT_EQ(shown[i].status.frameCount, uint32_t(kFrames));
        // The play's time leaves the pause out: the frames keep their times.
        EXPECT_EQ(shown[i].status.timeMs, ms(ref[i].cycles - ref[0].cycles));
    }
    EXPECT_EQ(runs, 0);
}

// A pause holds the sound with the picture: the Sound Blaster plays nothing
// while the clock stands, and the play's sound after it is the file's, sample
// for sample, each frame still shown when its sound begins.
TEST_F(TransportTest, APauseHoldsTheSound) {
    enc::FlicOptions o;
    o.speed = 2;
    enc::Encoded e = enc::encodeFlic(o, std::vector<enc::Frame>(kFrames, enc::Frame{std::vector<uint8_t>(320 * 200, 1), {}, {}}));
    enc::FileShape s;
    s.sound.rate = 11025;
    s.sound.perFrame = 1103;  // 100 ms
    for (int i = 0; i < 1103 * (kFrames + 1); ++i) s.sound.samples.push_back(uint8_t(i * 37 / 11));
    std::string error;
    ASSERT_TRUE(e.ok && enc::reshapeFile(e, s, error)) << e.error << error;
    ASSERT_TRUE(enc::saveFile((dir / "SOUND.FLI").string(), e.file));
    emu::CapturedSound heard;
    sink = &heard;
    size_t heardAtPause = 0;
    int pausedWaits = 0;
    onShow = [&] {
        if (shown.size() == 3) {
            EXPECT_TRUE(t->pause(true));
            pc->soundBlaster->sync();
            heardAtPause = heard.all().size();
        }
    };
    onWait = [&] {
        pc->timer.advance(emu::Timer::kHz);
        pc->soundBlaster->sync();
        EXPECT_EQ(heard.all().size(), heardAtPause) << "sound while paused";
        if (++pausedWaits == 3) t->pause(false);
        return true;
    };
    EXPECT_EQ(underTransport({"SOUND.FLI", "/N=1"}), 0);
    EXPECT_EQ(pausedWaits, 3);
    EXPECT_EQ(heard.all(), std::vector<uint8_t>(s.sound.samples.begin(), s.sound.samples.begin() + 1103 * kFrames));
    ASSERT_EQ(shown.size(), size_t(kFrames));
    // The frames keep the sound's pace: 100 ms apart on the play's clock.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NEAR(double(shown[i].status.timeMs - shown[i - 1].status.timeMs), 100.0, 1.0) << "frame " << i + 1;
}

// While paused at frame 2: each step (or seek) shows exactly that frame of
// the plain run, at its time in the play; backward by a new run.  The same
// for a file whose header counts 0 frames: the counter and the seeks go by
// its frame records.
TEST_F(TransportTest, StepsAndSeeksShowThatFrameAtItsTime) {
    for (const char* file : {"STEPS.FLI", "COUNT0.FLI"}) {
        SCOPED_TRACE(file);
        shown.clear();
        runs = waits = 0;
        std::vector<Shown> ref = plain({file, "/N=1"});
        ASSERT_EQ(ref.size(), size_t(kFrames));
        const struct {
            const char* what;
            std::function<bool(transport::Transport&)> act;
            uint32_t frame;
            int runs;  // runs of the player so far after it
        } kMoves[] = {
            {"step forward", [](transport::Transport& x) { return x.step(1); }, 3, 0},
            {"step forward again", [](transport::Transport& x) { return x.step(1); }, 4, 0},
            {"step back", [](transport::Transport& x) { return x.step(-1); }, 3, 1},
            {"seek forward to 6", [](transport::Transport& x) { return x.seek(6); }, 6, 1},
            {"seek back to 2", [](transport::Transport& x) { return x.seek(2); }, 2, 2},
            {"seek by +3", [](transport::Transport& x) { return x.seekBy(3); }, 5, 2},
            {"seek to 1", [](transport::Transport& x) { return x.seek(1); }, 1, 3},
            {"restart", [](transport::Transport& x) { return x.restart(); }, 1, 4},
        };
        size_t move = 0, shownBefore = 0;
        onShow = [&] {
            if (shown.size() == 2 && !t->status().paused) EXPECT_TRUE(t->pause(true));
        };
        onWait = [&] {
            if (shown.size() == shownBefore) return true;  // still on its way
            if (move > 0) {
                const auto& m = kMoves[move - 1];
                SCOPED_TRACE(m.what);
                EXPECT_EQ(shown.size(), shownBefore + 1) << "one frame shown";
                const Shown& s = shown.back();
                EXPECT_EQ(s.status.frame, m.frame);
                EXPECT_EQ(s.status.frameCount, uint32_t(kFrames));
                EXPECT_TRUE(s.status.paused);
                EXPECT_TRUE(s.rgb == ref[m.frame - 1].rgb) << "the pixels of frame " << m.frame;
                EXPECT_EQ(s.status.timeMs, ms(ref[m.frame - 1].cycles - ref[0].cycles));
                EXPECT_EQ(runs, m.runs);
            }
            if (move == std::size(kMoves)) {
                t->stop();
                return true;
            }
            shownBefore = shown.size();
            if (!kMoves[move++].act(*t)) {
                ADD_FAILURE() << kMoves[move - 1].what << " refused";
                t->stop();
            }
            return true;
        };
        EXPECT_EQ(underTransport({file, "/N=1"}), 0);
        EXPECT_EQ(move, std::size(kMoves));
    }
}

TEST_F(TransportTest, OnceEndsAPlayUntilAKeyAfterTheLastFrameAndLoopPlaysPassesAgain) {
    std::vector<Shown> ref = plain({"STEPS.FLI", "/N=1"});
    // Once: the play that would loop until a key ends after frame 6.
    onShow = [&] {
        if (shown.size() == 1) {
            EXPECT_TRUE(t->status().looping);
            t->setLoop(false);
        }
    };
    EXPECT_EQ(underTransport({"STEPS.FLI"}), 0);
    ASSERT_EQ(shown.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) EXPECT_TRUE(shown[i].rgb == ref[i].rgb) << "frame " << i + 1;

    // Loop: a play of one pass plays again from frame 1.
    shown.clear();
    onShow = [&] {
        if (shown.size() == 1) {
            EXPECT_FALSE(t->status().looping);
            t->setLoop(true);
        }
        if (shown.size() == size_t(kFrames) + 3) t->stop();
    };
    EXPECT_EQ(underTransport({"STEPS.FLI", "/N=1"}), 0);
    ASSERT_EQ(shown.size(), size_t(kFrames) + 3);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i].rgb == ref[i % kFrames].rgb) << "frame " << i + 1;
        EXPECT_EQ(shown[i].status.frame, i % kFrames + 1);
    }
    EXPECT_EQ(shown[kFrames].status.timeMs, 0u) << "the new pass starts at time 0";
}

// Speed 3: the frames come as far apart as when the digit 3 is typed to the
// player; 0 brings back the file's own.  In a play of /N= passes (which
// reads no keys) the same pacing comes from a new run.
TEST_F(TransportTest, SpeedsPaceAsThePlayersDigits) {
    auto gaps = [](const std::vector<Shown>& s, size_t from, size_t to) {
        std::vector<uint64_t> out;
        for (size_t i = from; i < to && i < s.size(); ++i) out.push_back(s[i].cycles - s[i - 1].cycles);
        return out;
    };
    std::vector<Shown> own = plain({"STEPS.FLI", "/N=1"});
    std::vector<Shown> typed = plain({"STEPS.FLI"}, [](emu::Pc& p, size_t n) {
        if (n == 2) p.keyboard.push(0x0433);  // 3
        if (n == 8) p.keyboard.push(0x011B);
    });
    ASSERT_EQ(typed.size(), 8u);
    ASSERT_NE(gaps(typed, 4, 8), gaps(own, 2, 6)) << "digit 3 changes the pacing";

    onShow = [&] {
        if (shown.size() == 2) EXPECT_TRUE(t->setSpeed(3));
        if (shown.size() == 8) EXPECT_TRUE(t->setSpeed(0));
        if (shown.size() == 14) t->stop();
    };
    EXPECT_EQ(underTransport({"STEPS.FLI"}), 0);
    EXPECT_EQ(gaps(shown, 4, 8), gaps(typed, 4, 8));
    EXPECT_EQ(gaps(shown, 11, 14), gaps(own, 2, 5)) << "the file's own again";
    EXPECT_EQ(shown[9].status.speed, 0);

    // The digit typed to the player itself stays for a run after a seek back.
    shown.clear();
    onShow = [&] {
        if (shown.size() == 2) pc->keyboard.push(0x0433);
        if (shown.size() == 6) EXPECT_TRUE(t->seek(2));
        if (shown.size() == 12) t->stop();
    };
    EXPECT_EQ(underTransport({"STEPS.FLI"}), 0);
    EXPECT_EQ(shown[6].status.frame, 2u);
    EXPECT_EQ(shown[6].status.speed, 3);
    EXPECT_EQ(gaps(shown, 8, 12), gaps(typed, 4, 8));

    shown.clear();
    runs = 0;
    onShow = [&] {
        if (shown.size() == 2) EXPECT_TRUE(t->setSpeed(3));
    };
    EXPECT_EQ(underTransport({"STEPS.FLI", "/N=1"}), 0);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(shown.size(), size_t(kFrames) + 1) << "frame 2 shown again by the new run, then on";
    EXPECT_EQ(shown[2].status.frame, 2u);
    EXPECT_EQ(gaps(shown, 4, 7), gaps(typed, 4, 7));
}

}  // namespace
