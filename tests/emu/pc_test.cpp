// The machine builder: what each option puts into the PC.
#include "emu/pc.h"

#include "emu/card.h"

#include "pc_fixture.h"

using namespace pctest;

namespace {

TEST(PcTest, CardsByName) {
    emu::PcOptions o;
    o.card = "no-such-card";
    EXPECT_EQ(emu::buildPc(o), nullptr);

    o.card = "none";  // no VGA BIOS: INT 10h answers nothing
    auto pc = emu::buildPc(o);
    ASSERT_TRUE(pc);
    Regs r = regs(0x1130, 0, 0x1234, 0);
    pc->interrupt(0x10, r);
    EXPECT_EQ(r.cx, 0x1234);
    EXPECT_EQ(lo(r.dx), 0);
    EXPECT_EQ(pc->read8(0x449), 3);  // the data area is there all the same

    o.card = "vga";
    pc = emu::buildPc(o);
    ASSERT_TRUE(pc);
    ASSERT_TRUE(pc->card());
    EXPECT_EQ(pc->card()->name(), "vga");
    EXPECT_EQ(&emu::current(), pc.get());
    EXPECT_NE(emu::asPc(*pc), nullptr);
}

TEST(PcTest, ServicesAreInstalled) {
    emu::PcOptions o;
    o.card = "vga";
    o.xmsKB = 2048;
    auto pc = emu::makePc(o);
    ASSERT_TRUE(pc);
    Regs t = regs(0x0000);
    pc->interrupt(0x1A, t);  // the timer answers
    EXPECT_EQ(t.cx, 0);
    Regs d = regs(0x3000);
    pc->interrupt(0x21, d);
    EXPECT_EQ(lo(d.ax), 5);
    Regs x = regs(0x4300);
    pc->interrupt(0x2F, x);
    EXPECT_EQ(lo(x.ax), 0x80);
    ASSERT_TRUE(pc->xms);
    EXPECT_EQ(pc->xms->options().totalKB, 2048);
}

}  // namespace
