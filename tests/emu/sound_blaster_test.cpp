// The Sound Blaster 16 of the emulated PC as a program sees it through its
// ports: the DSP's reset, version and commands, the DMA controller's
// channel, the interrupt in the controller's request register, and the
// BLASTER variable in the DOS environment.
#include <gtest/gtest.h>

#include <string>

#include "emu/pc.h"
#include "support/test_pc.h"

namespace {

constexpr uint16_t kBase = 0x220;

struct SbTest : ::testing::Test {
    std::unique_ptr<emu::Pc> pc;
    emu::CapturedSound heard;

    void SetUp() override {
        emu::PcOptions o;
        o.card = "vga";
        o.xmsKB = 0;
        o.clock = emu::Timer::Clock::Virtual;
        pc = ztest::startPc(o);
        ASSERT_TRUE(pc && pc->soundBlaster);
        pc->soundBlaster->setSink(&heard);
    }
    void dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) pc->out8(kBase + 0x0C, b);
    }
    int read() { return (pc->in8(kBase + 0x0E) & 0x80) ? pc->in8(kBase + 0x0A) : -1; }
    bool irq7() {
        pc->out8(0x20, 0x0A);
        return (pc->in8(0x20) >> 7) & 1;
    }
    // Channel 1: count + 1 bytes at linear (within one 64 KB page).
    void channel1(uint32_t linear, uint16_t count, bool autoInit) {
        pc->out8(0x0A, 5);
        pc->out8(0x0C, 0);
        pc->out8(0x0B, autoInit ? 0x59 : 0x49);
        pc->out8(0x02, uint8_t(linear));
        pc->out8(0x02, uint8_t(linear >> 8));
        pc->out8(0x03, uint8_t(count));
        pc->out8(0x03, uint8_t(count >> 8));
        pc->out8(0x83, uint8_t(linear >> 16));
        pc->out8(0x0A, 1);
    }
};

TEST_F(SbTest, ResetVersionAndTheEnvironment) {
    EXPECT_EQ(read(), -1);
    pc->out8(kBase + 6, 1);
    pc->out8(kBase + 6, 0);
    EXPECT_EQ(read(), 0xAA);
    dsp({0xE1});
    EXPECT_EQ(read(), 4);
    EXPECT_EQ(read(), 5);
    dsp({0xE0, 0x5A});
    EXPECT_EQ(read(), 0xA5);
    dsp({0xD1, 0xD8});
    EXPECT_EQ(read(), 0xFF);
    // The environment block PSP:2Ch names holds the card's settings.
    Regs r{};
    r.ax = 0x6200;
    pc->interrupt(0x21, r);
    const uint16_t env = pc->read16((uint32_t(r.bx) << 4) + 0x2C);
    std::string text;
    for (uint32_t a = uint32_t(env) << 4; pc->read8(a); ++a) text += char(pc->read8(a));
    EXPECT_EQ(text, "BLASTER=A220 I7 D1 T6");
}

TEST_F(SbTest, SingleCycleAndAutoInitOutputFromMemory) {
    struct Case {
        const char* name;
        bool autoInit;
        uint32_t at;       // where the samples are
        uint16_t length;   // bytes a block
        uint32_t blocks;   // interrupts to wait for
    } cases[] = {
        {"single cycle at 22050 Hz by rate", false, 0x12340, 1000, 1},
        {"auto-init, two blocks of the ring", true, 0x20000, 300, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.runs.clear();
        pc->out8(kBase + 6, 1);
        pc->out8(kBase + 6, 0);
        read();
        const uint32_t ring = c.autoInit ? 2u * c.length : c.length;
        for (uint32_t i = 0; i < ring; ++i) pc->write8(c.at + i, uint8_t(i * 7 + 3));
        pc->out8(0x21, pc->in8(0x21) | 0x80);  // masked: the request stands in the register
        dsp({0x41, 0x56, 0x22});                // 22050 Hz
        channel1(c.at, uint16_t(ring - 1), c.autoInit);
        if (c.autoInit)
            dsp({0x48, uint8_t(c.length - 1), uint8_t((c.length - 1) >> 8), 0x1C});
        else
            dsp({0x14, uint8_t(c.length - 1), uint8_t((c.length - 1) >> 8)});
        const uint64_t block = uint64_t(c.length) * emu::Timer::kHz / 22050;
        for (uint32_t b = 0; b < c.blocks; ++b) {
            pc->timer.advance(block - 10);
            EXPECT_FALSE(irq7()) << "block " << b << " before its end";
            pc->timer.advance(12);
            EXPECT_TRUE(irq7()) << "block " << b << " at its end";
            pc->in8(kBase + 0x0E);  // acknowledged: the line goes down
            EXPECT_FALSE(irq7());
        }
        if (c.autoInit) dsp({0xD0});
        std::vector<uint8_t> want;
        for (uint32_t i = 0; i < c.length * c.blocks; ++i) want.push_back(uint8_t((i % ring) * 7 + 3));
        EXPECT_EQ(heard.all(), want);
        // A single-cycle transfer stops at its end; the channel is masked.
        pc->timer.advance(emu::Timer::kHz);
        irq7();
        EXPECT_EQ(heard.all().size(), want.size());
    }
}

TEST_F(SbTest, TimeConstantAndTheForcedInterrupt) {
    dsp({0x40, 211});  // 256 - 1,000,000 / 22,222
    EXPECT_EQ(pc->soundBlaster->rate(), 22222u);
    EXPECT_FALSE(irq7());
    dsp({0xF2});
    EXPECT_TRUE(irq7());
    pc->in8(kBase + 0x0E);
    EXPECT_FALSE(irq7());
}

TEST(SbAbsent, NoCardNoVariable) {
    emu::PcOptions o;
    o.card = "vga";
    o.xmsKB = 0;
    o.soundBlaster = false;
    auto pc = ztest::startPc(o);
    pc->out8(kBase + 6, 1);
    pc->out8(kBase + 6, 0);
    EXPECT_EQ(pc->in8(kBase + 0x0E), 0xFF);  // nothing on the bus
    EXPECT_EQ(pc->in8(kBase + 0x0A), 0xFF);
    Regs r{};
    r.ax = 0x6200;
    pc->interrupt(0x21, r);
    const uint16_t env = pc->read16((uint32_t(r.bx) << 4) + 0x2C);
    EXPECT_EQ(pc->read8(uint32_t(env) << 4), 0);
}

}  // namespace
