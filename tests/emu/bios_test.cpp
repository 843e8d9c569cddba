// The video BIOS text functions, the BIOS data area after start-up, and
// the BIOS keyboard.
#include "emu/bios_text.h"

#include "pc_fixture.h"
#include "support/test_pc.h"

using namespace pctest;

namespace {

class BiosTest : public ::testing::Test {
protected:
    void SetUp() override { build(true); }
    void build(bool fontInfo) {
        emu::PcOptions o;
        o.card = "vga";
        o.fontInfo = fontInfo;
        pc = ztest::startPc(o);
        ASSERT_TRUE(pc);
    }
    Regs video(Regs r) {
        pc->interrupt(0x10, r);
        return r;
    }
    uint8_t bda(uint16_t off) { return pc->read8(0x400u + off); }
    uint16_t bda16(uint16_t off) { return pc->read16(0x400u + off); }
    uint32_t cellAt(int row, int col) { return 0xB8000u + uint32_t(row * 80 + col) * 2; }
    uint16_t cell(int row, int col) { return pc->read16(cellAt(row, col)); }
    void fillScreen() {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) pc->write16(cellAt(row, col), makeWord(0x07, uint8_t('A' + row)));
    }

    std::unique_ptr<emu::Pc> pc;
};

TEST_F(BiosTest, StartsIn80x25ColourText) {
    EXPECT_EQ(bda16(0x10) & 0x30, 0x20);
    EXPECT_EQ(bda(0x49), 3);
    EXPECT_EQ(bda16(0x4A), 80);
    EXPECT_EQ(bda(0x84), 24);
    EXPECT_EQ(bda16(0x85), 16);
    EXPECT_EQ(bda16(0x63), 0x3D4);
    EXPECT_EQ(bda(0x87), 0x60);
    EXPECT_EQ(pc->read16(0x46C) | pc->read16(0x46E), 0);  // ticks: the virtual clock starts at 0
    Regs r = video(regs(0x0F00, 0x0055));
    EXPECT_EQ(r.ax, 0x5003);
    EXPECT_EQ(r.bx, 0x0055);
    EXPECT_EQ(cell(0, 0), 0x0720);
}

TEST_F(BiosTest, TextModeSetsTheDataAreaAndClearsTheScreen) {
    struct Case {
        uint8_t mode;
        uint16_t columns;
        uint8_t height;
        uint16_t crtc;
    } cases[] = {{0, 40, 16, 0x3D4}, {1, 40, 16, 0x3D4}, {2, 80, 16, 0x3D4}, {3, 80, 16, 0x3D4}, {7, 80, 14, 0x3B4}};
    for (const Case& c : cases) {
        video(regs(0x1112));  // 50 rows before: the mode set goes back to 25
        video(regs(0x0200, 0, 0, 0x0510));
        video(regs(c.mode));
        EXPECT_EQ(bda(0x49), c.mode);
        EXPECT_EQ(bda16(0x4A), c.columns);
        EXPECT_EQ(bda(0x84), 24);
        EXPECT_EQ(bda16(0x85), c.height);
        EXPECT_EQ(bda16(0x63), c.crtc);
        EXPECT_EQ(video(regs(0x0300)).dx, 0) << "cursor home";
        EXPECT_EQ(lo(video(regs(0x0F00)).ax), c.mode);
    }

    video(regs(0x0003));
    fillScreen();
    video(regs(0x0003));
    for (int i = 0; i < 0x4000; ++i) ASSERT_EQ(pc->read16(0xB8000u + 2u * i), 0x0720) << i;

    fillScreen();
    video(regs(0x0083));  // bit 7: keep the screen
    EXPECT_EQ(cell(3, 5), makeWord(0x07, 'D'));
    Regs get = regs(0x0F00);
    ASSERT_TRUE(emu::textBios(*pc, get));
    EXPECT_EQ(lo(get.ax), 0x83);  // the mode, with the keep bit of the last set
    EXPECT_EQ(bda(0x87) & 0x80, 0x80);
    video(regs(0x0003));
    EXPECT_EQ(bda(0x87) & 0x80, 0);
}

TEST_F(BiosTest, FontInformationAndThe8x8Font) {
    Regs r = regs(0x1130, 0x0000, 0, 0);
    r.es = 0x1111;
    r.bp = 0x2222;
    r = video(r);
    EXPECT_EQ(lo(r.dx), 24);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.es, pc->read16(0x1F * 4 + 2));  // BH=0: the INT 1Fh font
    EXPECT_EQ(r.bp, pc->read16(0x1F * 4));
    r = video(regs(0x1130, 0x0300));
    EXPECT_EQ(r.es, emu::kFontSeg);
    EXPECT_EQ(r.bp, emu::kFont8x8);

    video(regs(0x1112, 0x0000));
    EXPECT_EQ(bda(0x84), 49);
    EXPECT_EQ(bda16(0x85), 8);
    r = video(regs(0x1130));
    EXPECT_EQ(lo(r.dx), 49);
    EXPECT_EQ(r.cx, 8);
    video(regs(0x1114));  // the 8x16 font again: 25 rows
    EXPECT_EQ(bda(0x84), 24);

    video(regs(0x0007));  // 350 lines hold 43 rows of 8
    video(regs(0x1112));
    EXPECT_EQ(bda(0x84), 42);
    EXPECT_EQ(bda16(0x85), 8);
}

TEST_F(BiosTest, ABiosWithoutTheFontCall) {
    build(false);
    Regs in = regs(0x1130, 0x0000, 0x1234, 0x0000);
    in.es = 0x1111;
    in.bp = 0x2222;
    Regs out = video(in);
    EXPECT_EQ(out.ax, in.ax);
    EXPECT_EQ(out.cx, in.cx);
    EXPECT_EQ(out.dx, 0);
    EXPECT_EQ(out.es, in.es);
    EXPECT_EQ(out.bp, in.bp);
    video(regs(0x1112));  // the rest of the BIOS is there
    EXPECT_EQ(bda(0x84), 49);
}

TEST_F(BiosTest, ScrollAndClear) {
    fillScreen();
    video(regs(0x0601, 0x1E00, 0x0000, 0x184F));  // whole screen up one line
    EXPECT_EQ(cell(0, 0), makeWord(0x07, 'B'));
    EXPECT_EQ(cell(23, 79), makeWord(0x07, 'Y'));
    EXPECT_EQ(cell(24, 0), 0x1E20);

    fillScreen();
    video(regs(0x0702, 0x7000, 0x0203, 0x0506));  // rows 2-5, columns 3-6, down two
    EXPECT_EQ(cell(2, 3), 0x7020);
    EXPECT_EQ(cell(3, 6), 0x7020);
    EXPECT_EQ(cell(4, 3), makeWord(0x07, 'C'));
    EXPECT_EQ(cell(5, 6), makeWord(0x07, 'D'));
    EXPECT_EQ(cell(4, 7), makeWord(0x07, 'E'));  // outside the window
    EXPECT_EQ(cell(6, 3), makeWord(0x07, 'G'));

    fillScreen();
    video(regs(0x0600, 0x0700, 0x0000, 0xFFFF));  // AL=0: clear; the corner is clipped
    for (int row = 0; row < 25; ++row) ASSERT_EQ(cell(row, 79), 0x0720);
    EXPECT_EQ(pc->read16(cellAt(25, 0)), 0x0720);  // left as it was (cleared by the mode set)
}

TEST_F(BiosTest, CursorAndTheSmallerCalls) {
    video(regs(0x0100, 0, 0x0607));
    video(regs(0x0200, 0x0000, 0, 0x050A));
    video(regs(0x0200, 0x0100, 0, 0x0102));
    Regs r = video(regs(0x0300, 0x0000));
    EXPECT_EQ(r.dx, 0x050A);
    EXPECT_EQ(r.cx, 0x0607);
    EXPECT_EQ(video(regs(0x0300, 0x0100)).dx, 0x0102);
    EXPECT_EQ(bda16(0x50), 0x050A);

    r = video(regs(0x1A00));
    EXPECT_EQ(lo(r.ax), 0x1A);
    EXPECT_EQ(lo(r.bx), 0x08);
    r = video(regs(0x1200, 0x0020, 0x4444, 0x5555));
    EXPECT_EQ(r.ax, 0x1200);
    EXPECT_EQ(r.cx, 0x4444);
    EXPECT_EQ(r.dx, 0x5555);

    // Graphics modes and extensions are the adapter's, not these functions'.
    Regs g = regs(0x0013);
    EXPECT_FALSE(emu::textBios(*pc, g));
    Regs v = regs(0x4F00);
    EXPECT_FALSE(emu::textBios(*pc, v));
    EXPECT_EQ(v.ax, 0x4F00);
}

TEST_F(BiosTest, KeyboardBufferAndInt16) {
    emu::Keyboard& kbd = pc->keyboard;
    Regs r = regs(0x0100);
    pc->interrupt(0x16, r);
    EXPECT_TRUE(r.flags & FLAG_ZERO);
    kbd.push(0x3B00);  // F1
    r = regs(0x1100);
    pc->interrupt(0x16, r);
    EXPECT_FALSE(r.flags & FLAG_ZERO);
    EXPECT_EQ(r.ax, 0x3B00);
    r = regs(0x0000);
    pc->interrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x3B00);
    EXPECT_TRUE(kbd.empty());

    // 15 keys fit; the ring keeps its order across the wrap.
    for (int round = 0; round < 3; ++round) {
        for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(kbd.push(uint16_t(0x1000 + round * 16 + i)));
        EXPECT_FALSE(kbd.push(0x2020));
        for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(kbd.read(), 0x1000 + round * 16 + i);
    }
    r = regs(0x1000);
    pc->interrupt(0x16, r);
    EXPECT_EQ(r.ax, emu::Keyboard::kEnter);  // nothing can come: Enter

    // Pointers the program has spoiled: empty, and the next push starts over.
    pc->write16(0x41A, 0x0001);
    EXPECT_TRUE(kbd.empty());
    EXPECT_TRUE(kbd.push(0x1E61));
    EXPECT_EQ(kbd.read(), 0x1E61);
}

}  // namespace
