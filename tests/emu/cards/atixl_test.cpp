// The emulated ATI XL card: what its ROM and BIOS answer, its extended
// register banking and its scanout.
#include <gtest/gtest.h>

#include <string>

#include "hicolor/hicolor.h"
#include "hicolor/hicolor_support.h"
#include "svga/detect.h"
#include "svga/video_state.h"

namespace {

using hicolortest::CardRig;

uint8_t extRead(uint8_t index) {
    portOut(0x1CE, index);
    return portIn(0x1CF);
}

Regs video(uint16_t ax, uint16_t bx = 0, uint16_t bp = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.bp = bp;
    softInt(0x10, r);
    return r;
}

TEST(AtiXlCard, RomAndModeTableQuery) {
    CardRig rig("atixl");
    std::string sig;
    for (int i = 0; i < 9; ++i) sig += char(peekB(makeFar(0xC000, uint16_t(0x31 + i))));
    EXPECT_EQ(sig, "761295520");
    EXPECT_EQ(peekW(makeFar(0xC000, 0x10)), 0x01CE);
    EXPECT_EQ(peekW(makeFar(0xC000, 0x40)), 0x3133);
    EXPECT_GE(peekB(makeFar(0xC000, 0x43)), '4');

    // Modes the BIOS can set answer through ES:BP; others leave BP alone.
    for (uint16_t mode : {0x72, 0x61, 0x62, 0x63, 0x64, 0x13}) {
        Regs r = video(uint16_t(0x1200 | mode), 0x5506, 0xFFFF);
        EXPECT_NE(r.bp, 0xFFFF) << std::hex << mode;
        EXPECT_EQ(r.es, 0xC000) << std::hex << mode;
    }
    for (uint16_t mode : {0x71, 0x65, 0x2E}) EXPECT_EQ(video(uint16_t(0x1200 | mode), 0x5506, 0xFFFF).bp, 0xFFFF);
}

TEST(AtiXlCard, ChipsetDetectionFindsAnAtiWithItsMemory) {
    struct Case {
        int vramKB;
        const char* name;
        uint16_t hiColor;  // mode 72h needs 600 KB
    };
    for (const Case& c : {Case{1024, "ATI, 1024k", HICOLOR_ATIXL}, Case{512, "ATI, 512k", HICOLOR_NONE},
                          Case{256, "ATI, 256k", HICOLOR_NONE}}) {
        CardRig rig("atixl", false, c.vramKB);
        resetVideoState();
        resetChipsetDetection();
        EXPECT_EQ(detectChipset(), 1) << c.vramKB;
        EXPECT_STREQ(chipsetName(), c.name);
        EXPECT_EQ(videoState.isAti, 1) << c.vramKB;
        EXPECT_EQ(videoState.atiPort, 0x01CE) << c.vramKB;
        EXPECT_EQ(detectHiColorCard(), c.hiColor) << c.vramKB;
        // A BIOS that cannot show mode 72h does not set it.
        Regs r = video(0x0072);
        EXPECT_EQ(r.ax, c.hiColor ? 0x0010 : 0x0072) << c.vramKB;
        EXPECT_EQ(rig.card->currentMode, c.hiColor ? 0x72 : 3) << c.vramKB;
    }
}

TEST(AtiXlCard, ModesAndTheirPictures) {
    struct Case {
        uint16_t mode;
        uint16_t width, height;
    };
    for (const Case& c : {Case{0x61, 640, 400}, Case{0x62, 640, 480}, Case{0x63, 800, 600}, Case{0x64, 1024, 768},
                          Case{0x72, 640, 480}}) {
        CardRig rig("atixl");
        video(c.mode);
        EXPECT_EQ(rig.card->currentMode, c.mode);
        emu::Picture p = rig.card->scanout();
        EXPECT_TRUE(p.graphics);
        EXPECT_EQ(p.width, c.width) << std::hex << c.mode;
        EXPECT_EQ(p.height, c.height) << std::hex << c.mode;
        EXPECT_EQ(rig.m.read8(0x449), c.mode);
    }
}

TEST(AtiXlCard, HiColorPixelsScanOutAtTheirPlace) {
    CardRig rig("atixl");
    ASSERT_EQ(setHiColorMode(2, true), 1);
    // Bank 9 byte 0 is byte 589,824 of video memory: line 460, pixel 512.
    selectHiColorBank(9);
    pokeW(makeFar(0xA000, 0), 0x7C00);  // red
    selectHiColorBank(0);
    pokeW(makeFar(0xA000, 1280 + 2), 0x03E0);  // green at (1, 1)
    pokeW(makeFar(0xA000, 4), 0x001F);         // blue at (2, 0)
    emu::Picture p = rig.card->scanout();
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    EXPECT_EQ(p.rgb[460 * 640 + 512], 0xFF0000u);
    EXPECT_EQ(p.rgb[1 * 640 + 1], 0x00FF00u);
    EXPECT_EQ(p.rgb[2], 0x0000FFu);
    EXPECT_EQ(p.rgb[3], 0x000000u);
}

TEST(AtiXlCard, BankRegister) {
    CardRig rig("atixl");
    video(0x62);
    auto at = [&](uint32_t a) { return rig.card->vram[a]; };

    // Bits 1-4: the bank for reads and writes, as the 256-colour bank
    // routine writes it (one 16-bit write to 1CEh).
    portOutW(0x1CE, 0x0AB2);  // bank 5
    pokeB(makeFar(0xA000, 7), 0x55);
    EXPECT_EQ(at(5 * 65536 + 7), 0x55);
    EXPECT_EQ(peekB(makeFar(0xA000, 7)), 0x55);
    EXPECT_EQ(extRead(0xB2), 0x0A);

    // With dual paging on, bits 5-7 and bit 0 give the read bank.
    portOutW(0x1CE, 0x08BE);
    portOutW(0x1CE, uint16_t((0x20 * 3 | 0x01 | (2 << 1)) << 8 | 0xB2));  // read bank 11, write bank 2
    rig.card->vram[11 * 65536 + 9] = 0x99;
    EXPECT_EQ(peekB(makeFar(0xA000, 9)), 0x99);
    pokeB(makeFar(0xA000, 9), 0x42);
    EXPECT_EQ(at(2 * 65536 + 9), 0x42);
    EXPECT_EQ(at(11 * 65536 + 9), 0x99);

    // A mode set leaves bank 0 and dual paging off; the memory size register
    // keeps its value.
    uint8_t size = extRead(0xB0);
    portOutW(0x1CE, 0x00B0);
    EXPECT_EQ(extRead(0xB0), size);
    EXPECT_EQ(size & 0x08, 0x08);
    video(0x62);
    EXPECT_EQ(extRead(0xB2), 0x00);
    EXPECT_EQ(extRead(0xBE) & 0x08, 0x00);
    EXPECT_EQ(extRead(0xA7), 0x00);
    portOutW(0x1CE, 0x5AA7);
    EXPECT_EQ(extRead(0xA7), 0x5A);
    EXPECT_EQ(extRead(0x20), 0xFF);  // not a register of the chip
}

}  // namespace
