// The playback loop in whole player runs on the virtual clock: the pace of
// the frames in clock units, the speed keys, the stop keys, the passes and
// the ring frame, and how a play ends on a bad file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <string>
#include <vector>

#include "play/rig.h"

namespace {

using playrig::Player;
using playrig::Scratch;

constexpr uint16_t kFli = enc::kMagicFli, kFlc = enc::kMagicFlc, kFlh = enc::kMagicFlh;

// A small file of the kind with n frames; FLI and FLH speed fields hold
// steps, FLC ones steps + 50.
enc::Bytes smallFile(uint16_t magic, int n, uint32_t speed, bool ring = true) {
    if (magic == kFlh) return playrig::flh(playrig::flhFrames(64, 32, n), 64, 32, speed);
    int w = magic == kFli ? 320 : 48, h = magic == kFli ? 200 : 30;
    return playrig::flic(magic, playrig::stripes(w, h, n), w, h, speed, ring);
}

const char* fileName(uint16_t magic) { return magic == kFli ? "A.FLI" : magic == kFlc ? "A.FLC" : "A.FLH"; }

TEST(Playback, FramesArePacedBySpeedStepsOf65Units) {
    struct Case {
        uint16_t magic;
        uint32_t headerSpeed;
        const char* option;  // "" or a /SPEED=
        int64_t gap;
        bool shortHeader = false;  // the 12-byte header, which has no speed field
    } cases[] = {
        {kFli, 5, "", 325},
        {kFli, 5, "/SPEED=0", 0},
        {kFli, 0, "/SPEED=504", 32760},
        {kFli, 5, "/SPEED=600", 0},  // 39,000 as a signed word: a negative delay, no waiting
        {kFlc, 70, "", 1300},        // FLC headers hold steps + 50
        {kFlc, 40, "", 0},
        {kFlc, 70, "/SPEED=10", 0},  // the FLC rule applies to /SPEED= as well
        {kFlc, 0, "/SPEED=60", 650},
        {kFlh, 3, "", 195},
        {kFlh, 3, "/SPEED=7", 455},
        {kFlc, 70, "", 325, true},  // 5 steps a frame
        {kFlc, 70, "/SPEED=60", 650, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fileName(c.magic)) + " speed " + std::to_string(c.headerSpeed) + " " + c.option);
        Scratch dir;
        enc::Bytes file = smallFile(c.magic, 4, c.headerSpeed);
        if (c.shortHeader) {
            // The 128-byte header's first 12 bytes, then the records.
            file.erase(file.begin() + 12, file.begin() + 128);
            file[0] = uint8_t(file.size()), file[1] = uint8_t(file.size() >> 8), file[2] = file[3] = 0;
        }
        dir.save(fileName(c.magic), file);
        Player run(dir.path);
        std::vector<std::string> args{fileName(c.magic), "/N=1"};
        if (*c.option) args.push_back(c.option);
        ASSERT_EQ(run.play(args), 0) << run.out;
        EXPECT_EQ(run.gaps(), std::vector<int64_t>(3, c.gap));
    }
}

TEST(Playback, DigitKeyChangesTheDelayWithinTheCurrentWait) {
    // Header speed 5 steps (325 units); "4" typed 100 units into the wait
    // for the third frame.  The new delay counts from the same start.
    struct Case {
        uint16_t magic;
        uint32_t headerSpeed;
        int64_t newGap;
        int16_t override;
    } cases[] = {
        {kFli, 5, 1560, 24},
        {kFlc, 55, 390, 6},
        {kFlh, 5, 195, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fileName(c.magic));
        Scratch dir;
        dir.save(fileName(c.magic), smallFile(c.magic, 8, c.headerSpeed));
        Player run(dir.path);
        uint64_t typeAt = ~uint64_t(0);
        run.onFrame = [&](size_t n) {
            if (n == 2) typeAt = run.shown[1].units + 100;
        };
        emu::Machine::Service clock = run.pc->hookInterrupt(0x1A, nullptr);
        run.pc->hookInterrupt(0x1A, [&, clock](Regs& r) {
            if (run.pc->timer.cycles() / playrig::kUnit >= typeAt) {
                run.pc->keyboard.push(playrig::kKey4);
                typeAt = ~uint64_t(0);
            }
            clock(r);
        });
        ASSERT_EQ(run.play({fileName(c.magic)}, {{5, playrig::kEsc}}), 0) << run.out;
        EXPECT_EQ(run.gaps(), (std::vector<int64_t>{325, c.newGap, c.newGap, c.newGap}));
        EXPECT_EQ(playOptions.speedOverride, c.override);
    }
}

TEST(Playback, DigitBeforeTheFirstFrameIsKeptForLaterButNotThisPlay) {
    Scratch dir;
    dir.save("A.FLI", smallFile(kFli, 8, 5));
    Player run(dir.path);
    ASSERT_EQ(run.play({"A.FLI"}, {{0, playrig::kKey4}, {4, playrig::kEsc}}), 0) << run.out;
    EXPECT_EQ(run.gaps(), std::vector<int64_t>(3, 325));
    EXPECT_EQ(playOptions.speedOverride, 24);
}

TEST(Playback, StopKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::pair<uint32_t, uint16_t>> keys;
        size_t shown;
    } cases[] = {
        {"any key stops", {}, {{2, playrig::kSpace}}, 2},
        {"a key without a character stops", {}, {{3, playrig::kLeft}}, 3},
        {"digits do not stop", {}, {{1, playrig::kKey4}, {3, playrig::kEsc}}, 3},
        {"/KEY=27 ignores other keys", {"/KEY=27"}, {{2, playrig::kSpace}, {3, playrig::kLeft}, {5, playrig::kEsc}}, 5},
        {"/KEY=27 at full speed", {"/KEY=27", "/SPEED=0"}, {{1, playrig::kSpace}, {6, playrig::kEsc}}, 6},
        {"a key before the first frame", {}, {{0, playrig::kSpace}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        dir.save("A.FLI", smallFile(kFli, 3, 2));
        Player run(dir.path);
        std::vector<std::string> args{"A.FLI"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run.play(args, c.keys), 0) << run.out;
        EXPECT_EQ(run.shown.size(), c.shown);
        EXPECT_TRUE(run.pc->keyboard.empty()) << "every key typed was read";
        // The keyboard is asked before every frame after the first.
        for (size_t i = 1; i < run.shown.size(); ++i) EXPECT_GE(run.shown[i].keyTests, 1u) << "frame " << i + 1;
        EXPECT_EQ(run.biosMode(), 3);
    }
}

TEST(Playback, LoopingPlayGoesFromTheRingFrameBackToTheSecondFrame) {
    // A file without a ring frame (it ends right after frame 3) shows frame
    // 1 in its place; a prefix record before frame 1 changes nothing.  The
    // pictures and the pacing are those of the file with a ring frame.
    struct Case {
        const char* name;
        bool ring, prefix;
    } cases[] = {{"ring frame", true, false}, {"no ring frame", false, false}, {"prefix, no ring frame", false, true}};
    std::vector<enc::Frame> frames = playrig::stripes(320, 200, 3);
    for (int xms : {0, 4096})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (xms ? ", from extended memory" : ", from the disk"));
            Scratch dir;
            enc::FlicOptions o;
            o.speed = 1;
            o.ringFrame = c.ring;
            o.prefixChunk = c.prefix;
            enc::Encoded e = enc::encodeFlic(o, frames);
            ASSERT_TRUE(e.ok) << e.error;
            dir.save("A.FLI", e.file);
            Player run(dir.path, "vesa", xms);
            run.keepPictures = true;
            ASSERT_EQ(run.play({"A.FLI"}, {{8, playrig::kEsc}}), 0) << run.out;
            ASSERT_EQ(run.shown.size(), 8u);
            // 1 2 3, ring (= 1), 2 3, ring, 2.
            for (size_t i = 0; i < run.shown.size(); ++i)
                EXPECT_EQ(
                    playrig::compareScreen(run.shown[i].picture, playrig::expectedRgb(frames[i % 3], false), 320, 200),
                    "")
                    << "frame shown " << i + 1;
            EXPECT_EQ(run.gaps(), std::vector<int64_t>(7, 65));
            // The first opening and the play's; the copy in extended memory
            // made at the first serves the play.
            EXPECT_EQ(run.opens, xms ? 1u : 2u);
        }
}

TEST(Playback, RepeatedPlaysEachStartFromTheFirstFrame) {
    for (int xms : {0, 4096}) {
        SCOPED_TRACE(xms ? "from extended memory" : "from the disk");
        Scratch dir;
        std::vector<enc::Frame> frames = playrig::stripes(320, 200, 3);
        dir.save("A.FLI", playrig::flic(kFli, frames, 320, 200, 1));
        Player run(dir.path, "vesa", xms);
        run.keepPictures = true;
        // Keys are not read between the passes.
        ASSERT_EQ(run.play({"A.FLI", "/N=3"}, {{1, playrig::kEsc}}), 0) << run.out;
        ASSERT_EQ(run.shown.size(), 9u);
        for (size_t i = 0; i < run.shown.size(); ++i)
            EXPECT_EQ(playrig::compareScreen(run.shown[i].picture, playrig::expectedRgb(frames[i % 3], false), 320, 200),
                      "")
                << "frame shown " << i + 1;
        // From the disk the first opening and every pass open the file; the
        // copy in extended memory is made once and serves every pass.
        EXPECT_EQ(run.opens, xms ? 1u : 4u);
        EXPECT_EQ(run.biosMode(), 3);
    }
}

// The copy in extended memory serves the next pass only while the file is
// as it was: a file changed between the passes is copied again, whether
// its length changed or only its time.
TEST(Playback, AFileChangedBetweenPassesIsCopiedAgain) {
    std::vector<enc::Frame> frames = playrig::stripes(320, 200, 3);
    std::vector<enc::Frame> recoloured = frames;
    for (enc::Frame& f : recoloured)
        for (uint8_t& c : f.palette) c = uint8_t(255 - c);
    const enc::Bytes before = playrig::flic(kFli, frames, 320, 200, 1);
    enc::Bytes longer = before;
    longer.resize(longer.size() + 100, 0);  // bytes after the last record: the same pictures
    struct Case {
        const char* name;
        enc::Bytes after;
        const std::vector<enc::Frame>& second;  // what the second pass shows
    } cases[] = {
        {"the same length, a newer time", playrig::flic(kFli, recoloured, 320, 200, 1), recoloured},
        {"another length", longer, frames},
    };
    ASSERT_EQ(cases[0].after.size(), before.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        dir.save("A.FLI", before);
        const std::filesystem::path file = dir.path / "A.FLI";
        const auto then = std::filesystem::last_write_time(file);
        Player run(dir.path, "vesa", 4096);
        run.keepPictures = true;
        run.onFrame = [&](size_t n) {
            if (n != 3) return;
            dir.save("A.FLI", c.after);
            std::filesystem::last_write_time(file, then + std::chrono::seconds(10));
        };
        ASSERT_EQ(run.play({"A.FLI", "/N=2"}), 0) << run.out;
        ASSERT_EQ(run.shown.size(), 6u);
        for (size_t i = 0; i < run.shown.size(); ++i) {
            const enc::Frame& f = i < 3 ? frames[i] : c.second[i - 3];
            EXPECT_EQ(playrig::compareScreen(run.shown[i].picture, playrig::expectedRgb(f, false), 320, 200), "")
                << "frame shown " << i + 1;
        }
        EXPECT_EQ(run.opens, 2u);  // the first copy, and the copy of the changed file
        EXPECT_EQ(run.pc->xms->blocks(), 0);
    }
}

TEST(Playback, OnePassShowsEveryFrameOnceAndNeverReadsTheRingFrame) {
    // The ring frame of this file is damaged: reading it would fail the play.
    Scratch dir;
    enc::Bytes file = smallFile(kFli, 10, 0, false);
    enc::append(file, enc::frameRecord({}, enc::FrameFields{-1, 0x1234, -1}));
    dir.save("A.FLI", file);
    Player run(dir.path);
    ASSERT_EQ(run.play({"A.FLI", "/N=1"}), 0) << run.out;
    EXPECT_EQ(run.shown.size(), 10u);
    EXPECT_EQ(run.out, "");
}

std::vector<uint16_t> askedWith;
int16_t recordingLimit(uint16_t frameNumber, uint16_t frameCount, uint16_t pass) {
    askedWith.push_back(frameNumber);
    EXPECT_EQ(pass, 0);
    return frameLimit(frameNumber, frameCount, pass);
}

TEST(Playback, OnePassAsksItsTestWithFrameNumbers0ToN) {
    Scratch dir;
    dir.save("A.FLI", smallFile(kFli, 10, 0));
    Player run(dir.path);
    resetPlayer();
    askedWith.clear();
    int16_t result = 1;
    static char name[] = "A.FLI";
    EXPECT_EQ(hostrun::runGuarded(*run.pc, [&] { result = playAnimation(nearToFar(name, sizeof name), recordingLimit); }),
              -1);
    EXPECT_EQ(result, 0);
    std::vector<uint16_t> want;
    for (uint16_t n = 0; n <= 10; ++n) want.push_back(n);
    EXPECT_EQ(askedWith, want);
}

TEST(Playback, FrameCountsThatOnePassCannotCountDrawNothing) {
    for (uint16_t frames : {32768, 40000, 65535}) {
        SCOPED_TRACE(frames);
        Scratch dir;
        enc::Bytes file = smallFile(kFli, 2, 0);
        playrig::setFrames(file, frames);
        dir.save("A.FLI", file);
        Player run(dir.path);
        EXPECT_EQ(run.play({"A.FLI", "/N=1"}), 0) << run.out;
        EXPECT_EQ(run.shown.size(), 0u);
        EXPECT_EQ(run.out, "");
    }
}

struct Asked {
    uint16_t frameNumber, frameCount, pass;
    bool operator==(const Asked& o) const {
        return frameNumber == o.frameNumber && frameCount == o.frameCount && pass == o.pass;
    }
};
std::vector<Asked> passesAsked;
int16_t stopInPass2(uint16_t frameNumber, uint16_t frameCount, uint16_t pass) {
    passesAsked.push_back({frameNumber, frameCount, pass});
    return pass < 2;
}

TEST(Playback, HeaderCount0PlaysPassesOfTheFrameRecords) {
    // Two frames and the ring frame, with a count of 0: three frame
    // records, each a frame, counted by the walk at the play's own open
    // when no play sequence counted them before.
    Scratch dir;
    enc::Bytes file = smallFile(kFli, 2, 0);
    playrig::setFrames(file, 0);
    dir.save("A.FLI", file);
    Player run(dir.path);
    resetPlayer();
    passesAsked.clear();
    int16_t result = 1;
    static char name[] = "A.FLI";
    EXPECT_EQ(hostrun::runGuarded(*run.pc, [&] { result = playAnimation(nearToFar(name, sizeof name), stopInPass2); }),
              -1);
    EXPECT_EQ(result, 0);
    std::vector<Asked> want{{0, 3, 0}};
    for (uint16_t n = 1; n <= 7; ++n) want.push_back({n, 3, uint16_t((n - 1) / 3)});
    EXPECT_TRUE(passesAsked == want);
    EXPECT_EQ(passesAsked.size(), want.size());
}

TEST(Playback, HeaderCount0WithoutFrameRecordsEndsAtOnce) {
    // Nothing a pass could show: no wait, no spin, the play's message.
    for (const char* stop : {"", "/N=1"}) {
        SCOPED_TRACE(stop);
        Scratch dir;
        enc::Bytes file = smallFile(kFli, 2, 0);
        file.resize(128);
        playrig::setFrames(file, 0);
        dir.save("A.FLI", file);
        Player run(dir.path);
        std::vector<std::string> args{"A.FLI"};
        if (*stop) args.push_back(stop);
        EXPECT_EQ(run.play(args), 1);
        EXPECT_EQ(run.shown.size(), 0u);
        EXPECT_EQ(run.out, "\nZANTOR  FLI/FLC/FLH animation player  version 0.1\n\nFile too short\n");
        EXPECT_LT(run.clockReads, 5u);
    }
}

TEST(Playback, BadFilesEndThePlayWithTheirError) {
    struct Case {
        const char* name;
        int damage;  // 0: the last frame cut short, 1: second frame, 2: first frame
        size_t shown;
        const char* message;
    } cases[] = {
        {"last frame cut short", 0, 3, "File too short"},
        {"bad second frame", 1, 1, "File internally damaged"},
        {"bad first frame", 2, 0, "File internally damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        enc::Encoded e;
        enc::FlicOptions o;
        o.ringFrame = c.damage != 0;
        e = enc::encodeFlic(o, playrig::stripes(320, 200, 4));
        ASSERT_TRUE(e.ok) << e.error;
        if (c.damage)
            e.file[e.frames[c.damage == 1 ? 1 : 0].offset + 4] ^= 0xFF;  // the frame magic
        else
            e.file.resize(e.file.size() - 1);
        dir.save("A.FLI", e.file);
        Player run(dir.path);
        EXPECT_EQ(run.play({"A.FLI"}, {{100, playrig::kEsc}}), 1);
        EXPECT_EQ(run.shown.size(), c.shown);
        EXPECT_EQ(run.out, "\nZANTOR  FLI/FLC/FLH animation player  version 0.1\n\n" + std::string(c.message) + "\n");
        EXPECT_EQ(run.biosMode(), 3);
        if (c.damage == 2) EXPECT_LT(run.clockReads, 5u) << "a first frame is drawn without waiting";
    }
}

TEST(Playback, WaitAcrossMidnightKeepsItsDueTime) {
    // Start 20 ticks before midnight; frames 16.25 ticks apart.
    for (int xms : {0, 4096}) {
        Scratch dir;
        dir.save("A.FLI", smallFile(kFli, 5, 64));
        Player run(dir.path, "vesa", xms);
        run.pc->timer.advance(uint64_t(emu::Timer::kTicksPerDay - 20) * playrig::kTick);
        ASSERT_EQ(run.play({"A.FLI", "/N=1"}), 0) << run.out;
        EXPECT_EQ(run.gaps(), std::vector<int64_t>(4, 4160));
        EXPECT_LT(run.pc->timer.ticks(), 60u) << "the play went past midnight";
    }
}

}  // namespace
