// The timer's hold and clock switch: a held clock stands still whatever
// the clock source does and goes on from there when released; a switch
// between the real and the virtual clock keeps the count where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "emu/pc.h"
#include "support/test_pc.h"

namespace {

TEST(TimerHold, HeldTheCountStandsStillAndGoesOnFromThere) {
    for (auto clock : {emu::Timer::Clock::Real, emu::Timer::Clock::Virtual}) {
        SCOPED_TRACE(clock == emu::Timer::Clock::Real ? "real clock" : "virtual clock");
        emu::PcOptions o = ztest::cardPc("vga");
        o.clock = clock;
        std::unique_ptr<emu::Pc> pc = ztest::startPc(o);
        emu::Timer& t = pc->timer;
        t.advance(1000);
        t.hold(true);
        uint64_t at = t.cycles();
        uint32_t ticks = t.ticks();
        t.advance(emu::Timer::kHz);  // a second of the virtual source
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(t.cycles(), at);
        EXPECT_EQ(t.ticks(), ticks);
        t.hold(false);
        uint64_t after = t.cycles();
        EXPECT_GE(after, at);
        EXPECT_LT(after - at, emu::Timer::kHz / 10) << "it goes on from the held count, not from the source";
    }
}

TEST(TimerHold, SwitchingTheClockKeepsTheCount) {
    std::unique_ptr<emu::Pc> pc = ztest::startPc(ztest::cardPc("vga"));  // virtual
    emu::Timer& t = pc->timer;
    t.advance(123456789);
    t.setClock(emu::Timer::Clock::Real);
    uint64_t real = t.cycles();
    EXPECT_GE(real, 123456789u);
    EXPECT_LT(real - 123456789u, emu::Timer::kHz / 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t later = t.cycles();
    EXPECT_GT(later, real) << "the real clock runs";
    t.setClock(emu::Timer::Clock::Virtual);
    uint64_t v = t.cycles();
    EXPECT_GE(v, later);
    EXPECT_EQ(t.cycles(), v) << "the virtual clock waits for the program";
}

}  // namespace
