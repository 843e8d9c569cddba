#include "emu/timer.h"

#include <thread>

#include "emu/machine.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Sleeps in the browser's event loop, which meanwhile draws the page and
// takes input.  A timer set from a timer's own callback is held back to at
// least 4 ms by the browser; one set from a message is not, so the wait
// goes through a message first (one channel for all waits).  At least 1 ms:
// waking the page for every clock step (215 us) would keep it busy.
EM_ASYNC_JS(void, browserSleep, (double ms), {
    if (!Module.sleepChannel) {
        Module.sleepChannel = new MessageChannel();
        Module.sleepChannel.port1.onmessage = () => Module.sleepWake();
    }
    await new Promise((wake) => {
        Module.sleepWake = () => setTimeout(wake, Math.max(ms, 1));
        Module.sleepChannel.port2.postMessage(0);
    });
});
#endif

namespace emu {

namespace {
constexpr uint32_t kBdaTicks = 0x46C;
constexpr uint32_t kBdaMidnight = 0x470;
constexpr uint64_t kUnit = 256;  // input cycles in one clock unit
}  // namespace

Timer::Timer(Machine& m, Clock clock, uint32_t startTicks)
    : m_(m), clock_(clock), start_(std::chrono::steady_clock::now()) {
    ticksAtLoad_ = startTicks % kTicksPerDay;
}

void Timer::install() {
    // Plain functions rather than std::function: the play reads the clock
    // through these for every frame.
    m_.mapPortsDirect(
        0x40, 0x43, this, [](void* t, uint16_t p) { return static_cast<Timer*>(t)->readPort(p); },
        [](void* t, uint16_t p, uint8_t v) { static_cast<Timer*>(t)->writePort(p, v); });
    m_.setInterruptDirect(0x1A, this, [](void* t, Regs& r) { static_cast<Timer*>(t)->service(r); });
    uint32_t t = ticks();
    for (int i = 0; i < 4; ++i) m_.ram()[kBdaTicks + i] = uint8_t(t >> (8 * i));
}

uint64_t Timer::cycles() {
    if (held_) return heldAt_;
    if (clock_ == Clock::Virtual) return virtualCycles_;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
                  .count();
    return uint64_t(ns) * kHz / 1000000000ull;
}

void Timer::advance(uint64_t c) { virtualCycles_ += c; }

void Timer::rebase(uint64_t c) {
    if (clock_ == Clock::Virtual) {
        virtualCycles_ = c;
        return;
    }
    // The moment that many cycles ago, rounded so that cycles() gives c
    // back exactly.
    unsigned __int128 ns = (static_cast<unsigned __int128>(c) * 1000000000ull + kHz - 1) / kHz;
    start_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(int64_t(ns));
}

void Timer::setClock(Clock c) {
    if (c == clock_) return;
    uint64_t now = cycles();
    clock_ = c;
    if (!held_) rebase(now);
}

void Timer::hold(bool on) {
    if (on == held_) return;
    if (on) {
        heldAt_ = cycles();
        held_ = true;
    } else {
        held_ = false;
        rebase(heldAt_);
    }
}

uint32_t Timer::count() {
    uint64_t since = cycles() - phaseBase_;
    uint32_t r = reload_;
    if (mode_ == 3) {
        // Square wave: the counter steps by two, twice per period.
        uint32_t half = r / 2 ? r / 2 : 1;
        uint32_t v = r - 2 * uint32_t(since % half);
        return v;
    }
    return r - uint32_t(since % r);
}

uint32_t Timer::ticks() {
    uint64_t since = cycles() - phaseBase_;
    uint64_t total = uint64_t(ticksAtLoad_) + since / reload_;
    uint64_t day = total / kTicksPerDay + daysAtLoad_;
    if (day != lastDay_) {
        m_.ram()[kBdaMidnight] = 1;
        lastDay_ = day;
    }
    return uint32_t(total % kTicksPerDay);
}

void Timer::onClockRead() {
    // A held clock does not move however long the program waits.
    if (held_) return;
    // Nothing but clock reads and key tests since the last read: the
    // program is waiting.  Let time move on to the next moment the reading
    // can change instead of spinning.
    bool waiting = m_.activity == lastActivity_;
    lastActivity_ = m_.activity;
    if (!waiting) return;
    // The reading steps every 256 cycles counted from the moment the
    // counter was loaded (one cycle into each step).
    uint64_t now = cycles();
    uint64_t step = phaseBase_ + ((now - phaseBase_) / kUnit + 1) * kUnit;
    for (auto& next : events_) {
        const uint64_t at = next();
        if (at > now && at < step) step = at;
    }
    if (clock_ == Clock::Virtual) {
        virtualCycles_ = step;
    } else {
        // Sleep to the moment the reading changes, by an absolute deadline
        // so the wake-ups do not drift.
        auto due = start_ + std::chrono::nanoseconds((step + 1) * 1000000000ull / kHz + 1);
#ifdef __EMSCRIPTEN__
        // In a web page steady_clock is performance.now().
        auto left = std::chrono::duration<double, std::milli>(due - std::chrono::steady_clock::now()).count();
        browserSleep(left > 0 ? left : 0);
#else
        std::this_thread::sleep_until(due);
#endif
    }
}

void Timer::service(Regs& r) {
    if (hi(r.ax) != 0x00) return;  // only the tick count read is emulated
    onClockRead();
    uint32_t t = ticks();
    for (int i = 0; i < 4; ++i) m_.ram()[kBdaTicks + i] = uint8_t(t >> (8 * i));
    r.cx = uint16_t(t >> 16);
    r.dx = uint16_t(t);
    r.ax = uint16_t((r.ax & 0xFF00) | m_.ram()[kBdaMidnight]);
    m_.ram()[kBdaMidnight] = 0;
}

uint8_t Timer::readPort(uint16_t port) {
    if (port != 0x40) return 0xFF;  // channels 1 and 2 are not emulated
    if (statusLatched_) {
        statusLatched_ = false;
        return statusLatch_;
    }
    uint16_t value = latched_ ? latch_ : uint16_t(count());
    uint8_t out;
    if (access_ == 1) {
        out = uint8_t(value);
        latched_ = false;
    } else if (access_ == 2) {
        out = uint8_t(value >> 8);
        latched_ = false;
    } else if (!readHigh_) {
        out = uint8_t(value);
        readHigh_ = true;
    } else {
        out = uint8_t(value >> 8);
        readHigh_ = false;
        latched_ = false;
    }
    return out;
}

void Timer::writePort(uint16_t port, uint8_t v) {
    if (port == 0x43) {
        uint8_t sel = v >> 6;
        if (sel == 3) {  // read-back command
            if ((v & 0x02) == 0) return;  // counter 0 not selected
            if ((v & 0x20) == 0 && !latched_) {
                latched_ = true;
                latch_ = uint16_t(count());
            }
            if ((v & 0x10) == 0) {
                statusLatched_ = true;
                statusLatch_ = uint8_t((access_ << 4) | (mode_ << 1));
            }
            return;
        }
        if (sel != 0) return;
        uint8_t rw = (v >> 4) & 3;
        if (rw == 0) {  // latch command
            if (!latched_) {
                latched_ = true;
                latch_ = uint16_t(count());
                readHigh_ = false;
            }
            return;
        }
        access_ = rw;
        mode_ = (v >> 1) & 7;
        if (mode_ > 5) mode_ -= 4;
        writeHigh_ = false;
        latched_ = false;
        readHigh_ = false;
        return;
    }
    if (port != 0x40) return;
    auto load = [this](uint32_t value) {
        // The new count starts a new period now; the tick count carries on.
        uint32_t t = ticks();
        daysAtLoad_ = lastDay_;
        ticksAtLoad_ = t;
        phaseBase_ = cycles();
        reload_ = value ? value : 65536;
    };
    if (access_ == 1) {
        load(v);
    } else if (access_ == 2) {
        load(uint32_t(v) << 8);
    } else if (!writeHigh_) {
        pendingLow_ = v;
        writeHigh_ = true;
    } else {
        writeHigh_ = false;
        load(uint32_t(pendingLow_) | (uint32_t(v) << 8));
    }
}

}  // namespace emu
