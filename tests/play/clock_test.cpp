// The frame clock against a scripted timer: INT 1Ah gives a tick count,
// ports 40h-43h a latched count, and every access is noted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/machine.h"
#include "play/clock.h"

namespace {

struct ScriptedTimer {
    emu::Machine m;
    uint32_t ticks = 0;  // CX:DX of INT 1Ah
    uint8_t low = 0x5A, high = 0;
    bool readHigh = false;
    std::string log;

    ScriptedTimer() {
        emu::setCurrent(&m);
        m.hookInterrupt(0x1A, [this](Regs& r) {
            log += "int1A(" + hex(r.ax) + ") ";
            r.cx = uint16_t(ticks >> 16);
            r.dx = uint16_t(ticks);
        });
        m.mapPorts(
            0x40, 0x43,
            [this](uint16_t port) -> uint8_t {
                log += "in" + hex(port) + " ";
                if (port != 0x40) return 0xFF;
                uint8_t v = readHigh ? high : low;
                readHigh = !readHigh;
                return v;
            },
            [this](uint16_t port, uint8_t v) { log += "out" + hex(port) + "=" + hex(v) + " "; });
    }
    static std::string hex(unsigned v) {
        char b[8];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }
};

TEST(FrameClock, StartProgramsChannel0AsARateGeneratorOfTheBiosPeriodOnceARun) {
    ScriptedTimer t;
    resetFrameClock();
    startFrameClock();
    EXPECT_EQ(t.log, "out43=34 out40=0 out40=0 ");
    // A count loaded again would start the tick over: the later plays of
    // the run leave the counter running.
    t.log.clear();
    startFrameClock();
    EXPECT_EQ(t.log, "");
    resetFrameClock();
    startFrameClock();
    EXPECT_EQ(t.log, "out43=34 out40=0 out40=0 ");
}

TEST(FrameClock, ReadingIsTheTickCountAboveTheElapsedPartOfTheTick) {
    struct Case {
        uint32_t ticks;
        uint8_t high;
        uint32_t value;
    } cases[] = {
        {0x123456, 0x40, 0x123456C0},
        {0x123456, 0x00, 0x12345600},  // the count read as 0000h or in its last 256 cycles
        {0x123456, 0xFF, 0x12345601},
        {0x123456, 0x80, 0x12345680},
        {0x123456, 0x01, 0x123456FF},
        {0x0000, 0x00, 0x00000000},
        {0x1800AF, 0x01, 0x1800AFFF},  // the last tick of a day
        {0xAB123456, 0x40, 0x123456C0},  // only the low 24 bits of CX:DX count
    };
    for (const Case& c : cases) {
        ScriptedTimer t;
        t.ticks = c.ticks;
        t.high = c.high;
        EXPECT_EQ(readFrameClock(), c.value) << std::hex << c.ticks << " high " << unsigned(c.high);
        // The tick count first, then two latch commands and both bytes.
        EXPECT_EQ(t.log, "int1A(0) out43=0 out43=1 in40 in40 ") << std::hex << c.ticks;
    }
}

}  // namespace
