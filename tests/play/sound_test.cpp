// Files with sound on the emulated PC's Sound Blaster: what the card plays
// is the file's sound, sample for sample, and the frames keep its time.
#include <gtest/gtest.h>

#include <cmath>

#include "encoder/demo.h"
#include "play/rig.h"

namespace {

using playrig::Player;
using playrig::Scratch;

constexpr uint64_t kHz = emu::Timer::kHz;

// An FLC of 64x40 with an audio record of perFrame samples before each of
// its frame records (ring frame included); the sound a sweep that never
// repeats a run of samples.
enc::Bytes soundFile(int frames, uint16_t rate, uint32_t perFrame, std::vector<uint8_t>& pcm) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = 64;
    o.height = 40;
    o.speed = 20;  // the header's own speed, which the sound overrides
    enc::Encoded e = enc::encodeFlic(o, enc::demo::plasma(64, 40, frames));
    EXPECT_TRUE(e.ok) << e.error;
    enc::FileShape s;
    s.sound.rate = rate;
    s.sound.perFrame = perFrame;
    for (uint32_t i = 0; i < perFrame * uint32_t(frames + 1); ++i)
        s.sound.samples.push_back(uint8_t(128 + 100 * std::sin(i * (0.01 + i * 1e-6))));
    std::string error;
    EXPECT_TRUE(enc::reshapeFile(e, s, error)) << error;
    pcm = s.sound.samples;
    return e.file;
}

struct SoundPlay : ::testing::Test {
    Scratch dir;
    std::unique_ptr<Player> player;
    emu::CapturedSound heard;
    std::vector<uint8_t> pcm;

    void make(int frames, uint16_t rate, uint32_t perFrame, bool card = true, int xmsKB = 0) {
        dir.save("T.FLC", soundFile(frames, rate, perFrame, pcm));
        heard.runs.clear();
        player = std::make_unique<Player>(dir.path, "vesa", xmsKB);
        if (!card) {
            emu::PcOptions o;
            o.driveC = dir.path.string();
            o.xmsKB = 0;
            o.clock = emu::Timer::Clock::Virtual;
            o.soundBlaster = false;
            player->pc = ztest::startPc(o);
        } else {
            player->pc->soundBlaster->setSink(&heard);
        }
    }
};

TEST_F(SoundPlay, TheCardPlaysTheFilesSoundAndTheFramesKeepItsTime) {
    for (int passes : {1, 2}) {
        for (int xmsKB : {0, 4096}) {
            SCOPED_TRACE(std::to_string(passes) + (xmsKB ? " passes from the copy in extended memory" : " passes from the disk"));
            make(10, 22050, 2205, true, xmsKB);
            ASSERT_EQ(player->play({"T.FLC", "/N=" + std::to_string(passes)}), 0) << player->out;
            // Each pass: frames 1-10, each with its record (the ring frame's,
            // read ahead of a frame no pass shows, is not played).
            ASSERT_EQ(player->shown.size(), 10u * passes);
            std::vector<uint8_t> pass(pcm.begin(), pcm.begin() + 10 * 2205), all;
            for (int n = 0; n < passes; ++n) all.insert(all.end(), pass.begin(), pass.end());
            EXPECT_EQ(heard.all(), all);
            ASSERT_EQ(heard.runs.size(), 1u) << "one pass's sound follows the other's without a gap";
            EXPECT_EQ(heard.runs[0].rate, 22050u);
            // The sound starts with frame 1, and each frame (frame 1 of a
            // later pass too) when its sound begins.
            const uint64_t frame = kHz / 10;
            const uint64_t first = heard.runs[0].cycle;
            for (size_t k = 0; k < player->shown.size(); ++k) {
                const int64_t soundAt = int64_t(first + k * frame);
                const int64_t shownAt = int64_t(player->shown[k].units * playrig::kUnit);
                EXPECT_LT(std::llabs(shownAt - soundAt), int64_t(kHz / 1000)) << "frame " << k + 1;
            }
            EXPECT_LT(first - player->shown[0].units * playrig::kUnit, frame);
        }
    }
}

TEST_F(SoundPlay, AMinuteOfSoundPacesTheFramesWithoutDrift) {
    // 600 frames of 100 ms at 11,025 Hz.
    make(600, 11025, 1103);
    ASSERT_EQ(player->play({"T.FLC", "/N=1"}), 0) << player->out;
    ASSERT_EQ(player->shown.size(), 600u);
    EXPECT_EQ(heard.all(), std::vector<uint8_t>(pcm.begin(), pcm.begin() + 600 * 1103));
    // Each frame is shown within a millisecond of its sound's start, the
    // last one as the first: the sound's clock, not the timer's, sets the
    // pace, and one block follows the other without a gap.
    const double perSample = double(kHz) / 11025;
    std::vector<double> late;
    uint64_t samples = 0;
    for (size_t k = 0; k < player->shown.size(); ++k) {
        const double soundAt = double(heard.runs[0].cycle) + samples * perSample;
        late.push_back(double(player->shown[k].units * playrig::kUnit) - soundAt);
        samples += 1103;
    }
    const double span = double(player->shown.back().units - player->shown.front().units) * playrig::kUnit / kHz;
    EXPECT_NEAR(span, 599 * 1103 / 11025.0, 0.002) << "seconds from frame 1 to the last";
    for (size_t k = 0; k < late.size(); ++k)
        ASSERT_LT(std::fabs(late[k]), double(kHz) / 1000) << "frame " << k + 1 << " is shown a millisecond off its sound";
    std::printf("play of %.3f s for %.3f s of sound; frame 1 %.0f cycles from its sound, the last %.0f\n", span,
                599 * 1103 / 11025.0, late.front(), late.back());
}

TEST_F(SoundPlay, WithoutACardThePlayIsSilentAndPacedByTheFile) {
    make(4, 22050, 2205, false);
    ASSERT_EQ(player->play({"T.FLC", "/N=1"}), 0) << player->out;
    EXPECT_EQ(player->shown.size(), 4u);
    // The header's 20 ms a frame (the FLC speed as the player's steps, 20 - 50 < 0: none).
    for (int64_t g : player->gaps()) EXPECT_LT(g, 50) << "clock units";
}

// The card the BLASTER variable names, wherever it is; a variable that
// names no card (or none at all) gives a silent play paced by the file.
TEST_F(SoundPlay, TheCardIsTheOneBlasterNames) {
    struct Case {
        const char* name;
        emu::SoundBlasterOptions card;
        const char* variable;  // written over the one the PC's DOS holds; null: as it is
        bool sounds;
    } cases[] = {
        {"220h, IRQ 7, DMA 1", {0x220, 7, 1}, nullptr, true},
        {"240h, IRQ 5, DMA 3", {0x240, 5, 3}, nullptr, true},
        {"the settings in another order and case", {0x220, 5, 1}, "BLASTER=T6 D1 H5 P330 i5 a220", true},
        {"a port with no card", {0x220, 7, 1}, "BLASTER=A260 I7 D1 T6", false},
        {"an interrupt the card does not raise", {0x220, 7, 1}, "BLASTER=A220 I5 D1 T6", false},
        {"no variable", {0x220, 7, 1}, "COMSPEC=C:\\COMMAND.COM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.save("T.FLC", soundFile(4, 22050, 2205, pcm));
        heard.runs.clear();
        player = std::make_unique<Player>(dir.path);
        emu::PcOptions o;
        o.driveC = dir.path.string();
        o.xmsKB = 0;
        o.clock = emu::Timer::Clock::Virtual;
        o.blaster = c.card;
        o.audioSink = &heard;
        player->pc = ztest::startPc(o);
        if (c.variable) {
            const std::string v = std::string(c.variable) + '\0' + '\0';
            std::copy(v.begin(), v.end(), player->pc->ram() + (uint32_t(emu::Dos::kEnvironmentSegment) << 4));
        }
        ASSERT_EQ(player->play({"T.FLC", "/N=1"}), 0) << player->out;
        EXPECT_EQ(player->shown.size(), 4u);
        EXPECT_EQ(heard.all(), c.sounds ? std::vector<uint8_t>(pcm.begin(), pcm.begin() + 4 * 2205) : std::vector<uint8_t>{});
    }
}

TEST_F(SoundPlay, AKeyStopsTheSound) {
    make(30, 22050, 2205);
    ASSERT_EQ(player->play({"T.FLC"}, {{5, playrig::kEsc}}), 0) << player->out;
    const size_t played = heard.all().size();
    EXPECT_GE(played, 4u * 2205);
    EXPECT_LE(played, 6u * 2205);
    // Nothing more comes after the play.
    player->pc->timer.advance(kHz);
    player->pc->soundBlaster->sync();
    EXPECT_EQ(heard.all().size(), played);
}

}  // namespace
