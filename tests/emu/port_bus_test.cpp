// The machine's port bus and interrupt dispatch: claims by std::function
// and by plain function replace each other port by port, and recording sees
// the same events whichever kind of claim answers.
#include <gtest/gtest.h>

#include <iterator>

#include "emu/machine.h"

namespace {

struct Latch {
    uint8_t value = 0;
};

uint8_t latchRead(void* c, uint16_t) { return static_cast<Latch*>(c)->value; }
void latchWrite(void* c, uint16_t, uint8_t v) { static_cast<Latch*>(c)->value = v; }

TEST(PortBusTest, LaterClaimReplacesEitherKind) {
    emu::Machine m;
    Latch direct;
    uint8_t viaFunction = 0;
    m.mapPortsDirect(0x300, 0x303, &direct, latchRead, latchWrite);
    m.mapPorts(0x302, 0x302, [&](uint16_t) { return uint8_t(0x5A); }, [&](uint16_t, uint8_t v) { viaFunction = v; });
    m.mapPortsDirect(0x303, 0x303, &direct, nullptr, nullptr);

    m.out8(0x301, 0x11);
    EXPECT_EQ(m.in8(0x300), 0x11);  // one object behind the range
    m.out8(0x302, 0x22);
    EXPECT_EQ(viaFunction, 0x22);
    EXPECT_EQ(m.in8(0x302), 0x5A);
    EXPECT_EQ(direct.value, 0x11);  // the std::function claim took 302h alone

    m.out8(0x303, 0x33);  // claimed with no handlers: lost, reads FFh
    EXPECT_EQ(m.in8(0x303), 0xFF);
    EXPECT_EQ(m.in8(0x304), 0xFF);  // never claimed
    EXPECT_EQ(direct.value, 0x11);

    m.mapPorts(0x300, 0x300, nullptr, nullptr);  // a null std::function claim clears a direct one
    EXPECT_EQ(m.in8(0x300), 0xFF);
    m.mapPortsDirect(0x302, 0x302, &direct, latchRead, latchWrite);
    m.out8(0x302, 0x44);
    EXPECT_EQ(viaFunction, 0x22);
    EXPECT_EQ(direct.value, 0x44);
}

TEST(PortBusTest, RecordingSeesEveryAccessOfBothKinds) {
    emu::Machine m;
    Latch direct;
    uint8_t viaFunction = 0;
    m.mapPortsDirect(0x3C8, 0x3C9, &direct, latchRead, latchWrite);
    m.mapPorts(0x3D4, 0x3D5, [&](uint16_t) { return viaFunction; }, [&](uint16_t, uint8_t v) { viaFunction = v; });
    int calls = 0;
    m.hookInterrupt(0x10, [&](Regs& r) {
        ++calls;
        r.ax = 0x004F;
    });

    m.recording = true;
    m.out8(0x3C9, 0x2A);
    const uint8_t back = m.in8(0x3C9);
    m.out16(0x3D4, 0x0C11);  // one word event, both bytes delivered
    const uint8_t crtc = m.in8(0x3D5);
    Regs r{};
    r.ax = 0x4F05;
    r.dx = 7;
    m.interrupt(0x10, r);
    m.recording = false;
    m.out8(0x3C9, 0x01);  // not recorded, still delivered

    EXPECT_EQ(back, 0x2A);
    EXPECT_EQ(crtc, 0x0C);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(direct.value, 0x01);
    struct Want {
        emu::Event::Kind kind;
        uint16_t port, value;
    };
    const Want want[] = {
        {emu::Event::PortOut, 0x3C9, 0x2A}, {emu::Event::PortIn, 0x3C9, 0x2A}, {emu::Event::PortOutW, 0x3D4, 0x0C11},
        {emu::Event::PortIn, 0x3D5, 0x0C},  {emu::Event::Int, 0x10, 0x4F05},   {emu::Event::IntReturn, 0x10, 0x004F},
    };
    ASSERT_EQ(m.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.events[i].kind, want[i].kind);
        EXPECT_EQ(m.events[i].port, want[i].port);
        EXPECT_EQ(m.events[i].value, want[i].value);
    }
    EXPECT_EQ(m.events[4].regs.dx, 7);
    EXPECT_EQ(m.events[5].regs.ax, 0x004F);
}

TEST(PortBusTest, DirectInterruptHandlerChainsLikeAnyOther) {
    emu::Machine m;
    int direct = 0;
    m.setInterruptDirect(0x10, &direct, [](void* c, Regs& r) {
        ++*static_cast<int*>(c);
        r.bx = 0xBEEF;
    });
    // Taken out and put back in front of a filter, as the services hook it.
    emu::Machine::Service inner = m.hookInterrupt(0x10, nullptr);
    ASSERT_TRUE(inner);
    Regs r{};
    m.interrupt(0x10, r);
    EXPECT_EQ(direct, 0);  // removed meanwhile
    m.hookInterrupt(0x10, [inner](Regs& r) {
        if (r.ax != 0x1130) inner(r);
    });
    r.ax = 0x1130;
    m.interrupt(0x10, r);
    EXPECT_EQ(direct, 0);
    r.ax = 0x4F05;
    m.interrupt(0x10, r);
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(r.bx, 0xBEEF);

    m.setInterruptDirect(0x10, &direct, nullptr);  // replaces the chain: nothing answers
    r.bx = 0;
    m.interrupt(0x10, r);
    EXPECT_EQ(r.bx, 0);
    EXPECT_FALSE(m.hookInterrupt(0x10, nullptr));
}

TEST(PortBusTest, HandlerThatStartsRecordingGetsItsReturnRecorded) {
    emu::Machine m;
    m.hookInterrupt(0x21, [&](Regs& r) {
        m.recording = true;
        r.ax = 0x1234;
    });
    Regs r{};
    m.interrupt(0x21, r);
    ASSERT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.events[0].kind, emu::Event::IntReturn);
    EXPECT_EQ(m.events[0].regs.ax, 0x1234);
}

}  // namespace
