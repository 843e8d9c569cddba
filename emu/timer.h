// The interval timer's channel 0 and the BIOS time of day.
//
// Time is counted in the timer's input cycles (1,193,182 per second).  With
// the real clock they follow the host's monotonic clock; with the virtual
// clock they move only when the program waits: a clock read with nothing
// else done since the previous one jumps to the next moment the reading can
// change, so a play shows the same frames at the same clock values as in
// real time, without waiting.  With the real clock such a read sleeps to the
// next two-unit step instead of letting the program spin.
//
// The clock can be held (time stands still: a paused play) and switched
// between real and virtual while the machine runs; either way the count
// goes on from where it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace emu {

class Machine;

class Timer {
public:
    enum class Clock { Real, Virtual };
    static constexpr uint32_t kTicksPerDay = 0x1800B0;
    static constexpr uint64_t kHz = 1193182;

    Timer(Machine& m, Clock clock, uint32_t startTicks);
    // Claims ports 40h-43h and INT 1Ah.
    void install();

    uint64_t cycles();  // input cycles since the machine started
    uint32_t ticks();   // BIOS ticks since midnight
    // The value the counter would show now (1..65536, 65536 read as 0).
    uint32_t count();
    // Virtual clock: lets time pass (tests, scripted waits).
    void advance(uint64_t cycles);
    Clock clock() const { return clock_; }
    // Switches the clock; the count goes on from its present value.
    void setClock(Clock c);
    // Held: the count stands still (a read never waits), until released;
    // then it goes on from where it stood.
    void hold(bool on);
    bool held() const { return held_; }
    // A device whose line changes at a moment of its own (the end of a
    // Sound Blaster block): a wait lets time move on to that moment when it
    // comes before the next change of the reading.  next() gives the cycle,
    // or ~0 for none.
    void addEventSource(std::function<uint64_t()> next) { events_.push_back(std::move(next)); }

private:
    void onClockRead();
    // From now on cycles() counts on from c.
    void rebase(uint64_t c);
    uint8_t readPort(uint16_t port);
    void writePort(uint16_t port, uint8_t v);
    void service(Regs& r);

    Machine& m_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    uint64_t virtualCycles_ = 0;
    bool held_ = false;
    uint64_t heldAt_ = 0;

    // Channel 0.
    uint8_t mode_ = 3;          // 3 after the BIOS set-up, 2 once the player sets it
    uint8_t access_ = 3;        // 1 low, 2 high, 3 low then high
    uint32_t reload_ = 65536;
    uint64_t phaseBase_ = 0;    // cycle at which the current count was loaded
    uint32_t ticksAtLoad_ = 0;  // tick count at that moment (days folded in)
    uint64_t daysAtLoad_ = 0;
    bool writeHigh_ = false;
    uint8_t pendingLow_ = 0;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool readHigh_ = false;
    uint8_t statusLatch_ = 0;
    bool statusLatched_ = false;

    std::vector<std::function<uint64_t()>> events_;
    uint64_t lastActivity_ = ~uint64_t(0);
    uint64_t lastDay_ = 0;
};

}  // namespace emu
