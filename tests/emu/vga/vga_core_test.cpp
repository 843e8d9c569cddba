// The VGA core as the CPU sees it: register read-back, the attribute
// flip-flop, the DAC, video memory in chained, planar and text modes, the
// BIOS mode set and the scanout of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/pc.h"
#include "emu/vga/vga_card.h"
#include "support/test_pc.h"

namespace {

using emu::VgaCard;

struct Vga : ::testing::Test {
    emu::Machine m;
    VgaCard* card = nullptr;
    void SetUp() override {
        auto c = std::make_unique<VgaCard>();
        card = c.get();
        ztest::plugTestCard(m, std::move(c));
    }
    uint8_t readIndexed(uint16_t port, uint8_t index) {
        portOut(port, index);
        return portIn(uint16_t(port + 1));
    }
    void writeIndexed(uint16_t port, uint8_t index, uint8_t v) { portOutW(port, makeWord(v, index)); }
    void setMode(uint8_t mode) {
        Regs r{};
        r.ax = mode;
        softInt(0x10, r);
    }
    uint8_t peek(uint32_t linear) { return m.read8(linear); }
    void poke(uint32_t linear, uint8_t v) { m.write8(linear, v); }
};

// What reads back after writing FFh and then 00h to an indexed register.
struct ReadBack {
    uint16_t port;
    uint8_t index;
    uint8_t afterFF, after00;
};

TEST_F(Vga, RegistersReadBackAsTheChipHoldsThem) {
    const ReadBack cases[] = {
        // Standard registers keep the bits they implement.
        {0x3C4, 0x01, 0x3D, 0x00}, {0x3C4, 0x02, 0x0F, 0x00}, {0x3C4, 0x04, 0x0E, 0x00},
        {0x3CE, 0x00, 0x0F, 0x00}, {0x3CE, 0x05, 0x7B, 0x00}, {0x3CE, 0x08, 0xFF, 0x00},
        {0x3D4, 0x0C, 0xFF, 0x00}, {0x3D4, 0x13, 0xFF, 0x00}, {0x3D4, 0x18, 0xFF, 0x00},
        // Extension indexes of SuperVGA chips hold nothing on a plain VGA.
        {0x3C4, 0x05, 0xFF, 0xFF}, {0x3C4, 0x06, 0xFF, 0xFF}, {0x3C4, 0x0B, 0xFF, 0xFF},
        {0x3C4, 0x0E, 0xFF, 0xFF}, {0x3C4, 0x10, 0xFF, 0xFF}, {0x3CE, 0x09, 0xFF, 0xFF},
        {0x3CE, 0x0B, 0xFF, 0xFF}, {0x3CE, 0x0F, 0xFF, 0xFF}, {0x3D4, 0x1F, 0xFF, 0xFF},
        {0x3D4, 0x25, 0xFF, 0xFF}, {0x3D4, 0x2E, 0xFF, 0xFF}, {0x3D4, 0x33, 0xFF, 0xFF},
        {0x3D4, 0x37, 0xFF, 0xFF},
    };
    for (const ReadBack& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.port << " index " << int(c.index));
        writeIndexed(c.port, c.index, 0xFF);
        EXPECT_EQ(readIndexed(c.port, c.index), c.afterFF);
        writeIndexed(c.port, c.index, 0x00);
        EXPECT_EQ(readIndexed(c.port, c.index), c.after00);
    }
    // Ports of SuperVGA chips answer nothing.
    for (uint16_t port : {0x3CD, 0x3BF, 0x3D8, 0x3DE, 0x3DF}) {
        portOut(port, 0x00);
        EXPECT_EQ(portIn(port), 0xFF) << std::hex << port;
    }
}

TEST_F(Vga, Cr11ProtectsCr00ToCr07ButTheLineCompareBit) {
    writeIndexed(0x3D4, 0x11, 0x00);
    writeIndexed(0x3D4, 0x01, 0x4F);
    writeIndexed(0x3D4, 0x07, 0x00);
    writeIndexed(0x3D4, 0x11, 0x80);
    writeIndexed(0x3D4, 0x01, 0x59);
    writeIndexed(0x3D4, 0x07, 0xFF);
    EXPECT_EQ(readIndexed(0x3D4, 0x01), 0x4F);
    EXPECT_EQ(readIndexed(0x3D4, 0x07), 0x10);
    writeIndexed(0x3D4, 0x08, 0x12);  // outside the protected range
    EXPECT_EQ(readIndexed(0x3D4, 0x08), 0x12);
    writeIndexed(0x3D4, 0x11, 0x00);
    writeIndexed(0x3D4, 0x01, 0x59);
    EXPECT_EQ(readIndexed(0x3D4, 0x01), 0x59);
}

TEST_F(Vga, CrtcAnswersAtTheAddressMiscOutputSelects) {
    portOut(0x3C2, 0x67);
    EXPECT_EQ(portIn(0x3CC), 0x67);
    writeIndexed(0x3D4, 0x13, 0x28);
    EXPECT_EQ(readIndexed(0x3D4, 0x13), 0x28);
    EXPECT_EQ(readIndexed(0x3B4, 0x13), 0xFF);
    portOut(0x3C2, 0x66);  // monochrome addresses
    EXPECT_EQ(readIndexed(0x3B4, 0x13), 0x28);
    EXPECT_EQ(readIndexed(0x3D4, 0x13), 0xFF);
}

TEST_F(Vga, AttributeFlipFlopIsResetByReadingInputStatus) {
    portIn(0x3DA);
    portOut(0x3C0, 0x31);  // index 11h (overscan) with the palette source bit
    EXPECT_EQ(portIn(0x3C0), 0x31);
    portOut(0x3C0, 0x2A);  // data
    EXPECT_EQ(portIn(0x3C1), 0x2A);
    portOut(0x3C0, 0x32);  // flip-flop is back at index: 12h
    EXPECT_EQ(portIn(0x3C0), 0x32);
    // Reading 3DAh in the data state makes the next write an index again.
    portIn(0x3DA);
    portOut(0x3C0, 0x31);
    EXPECT_EQ(portIn(0x3C0), 0x31);
    EXPECT_EQ(portIn(0x3C1), 0x2A);
    // An attribute index the VGA lacks holds nothing.
    portIn(0x3DA);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, 0x10);
    portOut(0x3C0, 0x36);
    EXPECT_EQ(portIn(0x3C1), 0x00);
}

TEST_F(Vga, InputStatusShowsRetraceWithinAFewReads) {
    bool seen = false, cleared = false;
    for (int i = 0; i < 16; ++i) {
        uint8_t v = portIn(0x3DA);
        if (v & 0x08) seen = true;
        if (seen && !(v & 0x08)) cleared = true;
    }
    EXPECT_TRUE(seen && cleared);
}

TEST_F(Vga, DacTakesThreeComponentsPerEntryAndReadsThemBack) {
    portOut(0x3C8, 0xFE);
    EXPECT_EQ(portIn(0x3C8), 0xFE);
    const uint8_t data[6] = {0x3F, 0x40 | 0x01, 0x02, 0x10, 0x20, 0xFF};
    for (uint8_t v : data) portOut(0x3C9, v);
    EXPECT_EQ(portIn(0x3C8), 0x00);  // the index went on past FFh
    EXPECT_EQ(portIn(0x3C7), 0x00);  // write state
    portOut(0x3C7, 0xFE);
    EXPECT_EQ(portIn(0x3C7), 0x03);  // read state
    const uint8_t expect[6] = {0x3F, 0x01, 0x02, 0x10, 0x20, 0x3F};  // six bits each
    for (uint8_t e : expect) EXPECT_EQ(portIn(0x3C9), e);
    // A partly written entry does not change the palette.
    portOut(0x3C8, 0x05);
    for (uint8_t v : {1, 2, 3}) portOut(0x3C9, v);
    portOut(0x3C9, 0x11);
    portOut(0x3C8, 0x05);
    portOut(0x3C7, 0x05);
    EXPECT_EQ(portIn(0x3C9), 0x01);
    portOut(0x3C6, 0x0F);
    EXPECT_EQ(portIn(0x3C6), 0x0F);
    // A plain DAC shows the mask however often it is read.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(portIn(0x3C6), 0x0F);
}

TEST_F(Vga, Mode13hSetsGeometryClearsMemoryAndShowsThePattern) {
    card->vram[100] = 0x55;
    setMode(0x13);
    EXPECT_EQ(card->vram[100], 0);
    EXPECT_EQ(m.read8(0x449), 0x13);
    EXPECT_EQ(m.read8(0x484), 24);
    EXPECT_EQ(m.read8(0x485), 8);
    EXPECT_EQ(m.read16(0x44A), 40);
    Regs r{};
    r.ax = 0x0F00;
    softInt(0x10, r);
    EXPECT_EQ(r.ax, 0x2813);

    // Colour 1 = pure red, 2 = pure blue; a diagonal of 1, the last pixel 2.
    portOut(0x3C8, 1);
    for (uint8_t v : {63, 0, 0, 0, 0, 63}) portOut(0x3C9, v);
    for (uint32_t i = 0; i < 200; ++i) poke(0xA0000 + i * 320 + i, 1);
    poke(0xA0000 + 199 * 320 + 319, 2);
    EXPECT_EQ(peek(0xA0000 + 5 * 320 + 5), 1);
    emu::Picture p = card->scanout();
    ASSERT_TRUE(p.graphics);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    EXPECT_EQ(p.rgb[7 * 320 + 7], 0xFF0000u);
    EXPECT_EQ(p.rgb[7 * 320 + 8], 0x000000u);
    EXPECT_EQ(p.rgb[199 * 320 + 319], 0x0000FFu);
    // The pixel mask applies to what is shown.
    portOut(0x3C6, 0xFE);
    EXPECT_EQ(card->scanout().rgb[7 * 320 + 7], 0x000000u);
    // Text memory is not decoded in this mode.
    poke(0xB8000, 0x41);
    EXPECT_EQ(peek(0xB8000), 0xFF);
}

// A mode set clears only what may have been written since the last clear,
// and a zero fill of memory still zero is passed over: whichever way a byte
// was written, the next mode set and the next zero fill clear it.
TEST_F(Vga, ModeSetsAndZeroFillsClearWhateverWasWritten) {
    // Read through a const view: a writable access counts as writing.
    const emu::VideoMemory& mem = card->vram;
    const uint32_t far = mem.size() - 3;  // near the end of video memory
    struct Case {
        const char* name;
        std::function<void()> write;
        uint32_t at;  // the video memory offset written
    } cases[] = {
        {"a store through the window", [&] { poke(0xA0000 + 1000, 0x55); }, 1000},
        {"a pointer handed out for writing", [&] { card->directSpan(0xA0000, 16, true)[9] = 0x55; }, 9},
        {"a planar write (chain-4 off)", [&] {
             writeIndexed(0x3C4, 0x04, 0x06);
             poke(0xA0000 + 40, 0xFF);
             writeIndexed(0x3C4, 0x04, 0x0E);
         }, 160},
        {"the memory itself", [&] { card->vram[far] = 0x55; }, far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMode(0x13);
        c.write();
        ASSERT_NE(mem[c.at], 0);
        setMode(0x13);
        EXPECT_EQ(std::count(mem.begin(), mem.end(), 0), std::ptrdiff_t(mem.size()));
        c.write();
        blockFill(makeFar(0xA000, 0), 0, 0x10000);
        if (c.at < 0x10000) EXPECT_EQ(mem[c.at], 0);
    }
    // Text mode leaves its blanks, which the next mode set clears.
    setMode(0x03);
    EXPECT_EQ(mem[0], 0x20);
    EXPECT_EQ(mem[1], 0x07);
    setMode(0x13);
    EXPECT_EQ(std::count(mem.begin(), mem.end(), 0), std::ptrdiff_t(mem.size()));
}

TEST_F(Vga, UnknownModeChangesNothing) {
    setMode(0x13);
    card->vram[10] = 7;
    Regs r{};
    r.ax = 0x005F;
    softInt(0x10, r);
    EXPECT_EQ(card->vram[10], 7);
    EXPECT_EQ(m.read8(0x449), 0x13);
    // With bit 7 set a known mode keeps video memory.
    r.ax = 0x0093;
    softInt(0x10, r);
    EXPECT_EQ(card->vram[10], 7);
}

// The 360x480 mode: mode 13h, chain-4 off, then the CRTC timing for 480
// lines of 90 plane bytes.
TEST_F(Vga, Unchained360x480FollowsTheRegisters) {
    setMode(0x13);
    writeIndexed(0x3C4, 0x04, 0x06);
    writeIndexed(0x3C4, 0x02, 0x0F);
    writeIndexed(0x3C4, 0x00, 0x01);
    portOut(0x3C2, 0xE7);
    writeIndexed(0x3C4, 0x00, 0x03);
    writeIndexed(0x3D4, 0x11, uint8_t(readIndexed(0x3D4, 0x11) & 0x7F));
    const uint8_t crtc[17][2] = {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                                 {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
                                 {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}};
    for (auto& c : crtc) writeIndexed(0x3D4, c[0], c[1]);

    portOut(0x3C8, 3);
    for (uint8_t v : {0, 63, 0}) portOut(0x3C9, v);  // colour 3: green
    // Pixel (x, y) is in plane x & 3 at y * 90 + x / 4.
    auto plot = [&](uint32_t x, uint32_t y, uint8_t c) {
        writeIndexed(0x3C4, 0x02, uint8_t(1 << (x & 3)));
        poke(0xA0000 + y * 90 + x / 4, c);
    };
    plot(0, 0, 3);
    plot(1, 0, 1);
    plot(359, 479, 3);
    plot(6, 100, 3);
    emu::Picture p = card->scanout();
    ASSERT_TRUE(p.graphics);
    ASSERT_EQ(p.width, 360);
    ASSERT_EQ(p.height, 480);
    EXPECT_EQ(p.rgb[0], 0x00FF00u);
    EXPECT_EQ(p.rgb[1], 0x0000AAu);  // the BIOS palette's colour 1
    EXPECT_EQ(p.rgb[2], 0x000000u);
    EXPECT_EQ(p.rgb[100 * 360 + 6], 0x00FF00u);
    EXPECT_EQ(p.rgb[479 * 360 + 359], 0x00FF00u);
    // The read map selects the plane a read comes from.
    writeIndexed(0x3CE, 0x04, 1);
    EXPECT_EQ(peek(0xA0000), 1);
    writeIndexed(0x3CE, 0x04, 0);
    EXPECT_EQ(peek(0xA0000), 3);
    // All four planes at once, as the mode's clear does.
    writeIndexed(0x3C4, 0x02, 0x0F);
    poke(0xA0000 + 10, 3);
    for (int x = 40; x < 44; ++x) EXPECT_EQ(card->scanout().rgb[x], 0x00FF00u);
}

TEST_F(Vga, PlanarWriteModesUseTheLatches) {
    setMode(0x13);
    writeIndexed(0x3C4, 0x04, 0x06);  // unchained
    writeIndexed(0x3C4, 0x02, 0x0F);
    poke(0xA0000, 0xC3);              // all planes C3h
    writeIndexed(0x3CE, 0x08, 0x0F);  // bit mask: only the low nibble changes
    peek(0xA0000);                    // load the latches
    poke(0xA0000, 0x00);
    writeIndexed(0x3CE, 0x04, 2);
    EXPECT_EQ(peek(0xA0000), 0xC0);
    // Write mode 1 copies the latches to another address.
    writeIndexed(0x3CE, 0x08, 0xFF);
    writeIndexed(0x3CE, 0x05, 0x41);
    peek(0xA0000);
    poke(0xA0000 + 1, 0x99);
    writeIndexed(0x3CE, 0x05, 0x40);
    EXPECT_EQ(peek(0xA0001), 0xC0);
    // Set/reset: planes 0 and 2 all ones, the others from the data.
    writeIndexed(0x3CE, 0x00, 0x05);
    writeIndexed(0x3CE, 0x01, 0x05);
    poke(0xA0000 + 2, 0x00);
    writeIndexed(0x3CE, 0x04, 0);
    EXPECT_EQ(peek(0xA0002), 0xFF);
    writeIndexed(0x3CE, 0x04, 1);
    EXPECT_EQ(peek(0xA0002), 0x00);
}

TEST_F(Vga, TextModeReachesB8000InOddEvenPlanes) {
    setMode(0x13);
    std::fill(card->vram.begin(), card->vram.end(), 0x55);
    card->setMode(0x03);  // the card's own clear, without the text functions
    for (uint32_t cell = 0; cell < 2000; ++cell) {
        ASSERT_EQ(card->vram[cell * 8], 0x20) << cell;
        ASSERT_EQ(card->vram[cell * 8 + 1], 0x07) << cell;
    }
    setMode(0x03);
    EXPECT_EQ(m.read8(0x449), 0x03);
    EXPECT_EQ(peek(0xB8000), 0x20);
    EXPECT_EQ(peek(0xB8001), 0x07);
    poke(0xB8000, 'A');
    poke(0xB8001, 0x1E);
    EXPECT_EQ(peek(0xB8000), 'A');
    EXPECT_EQ(peek(0xB8001), 0x1E);
    EXPECT_EQ(card->vram[0], 'A');   // plane 0: characters
    EXPECT_EQ(card->vram[1], 0x1E);  // plane 1: attributes
    EXPECT_EQ(peek(0xA0000), 0xFF);  // the graphics window is not decoded
    EXPECT_FALSE(card->scanout().graphics);
}

TEST_F(Vga, BoundedForAnyRegisterValue) {
    // Start address, offset and memory map at their extremes never reach
    // outside video memory.
    setMode(0x13);
    writeIndexed(0x3D4, 0x0C, 0xFF);
    writeIndexed(0x3D4, 0x0D, 0xFF);
    writeIndexed(0x3D4, 0x13, 0xFF);
    writeIndexed(0x3D4, 0x11, 0x00);
    writeIndexed(0x3D4, 0x01, 0xFF);
    writeIndexed(0x3D4, 0x12, 0xFF);
    writeIndexed(0x3D4, 0x07, 0xFF);
    writeIndexed(0x3D4, 0x09, 0x00);
    emu::Picture p = card->scanout();
    EXPECT_EQ(p.rgb.size(), size_t(p.width) * p.height);
    for (uint8_t map = 0; map < 4; ++map) {
        writeIndexed(0x3CE, 0x06, uint8_t(0x01 | (map << 2)));
        for (uint32_t a = 0xA0000; a < 0xC0000; a += 0x3FFF) {
            poke(a, 1);
            peek(a);
        }
    }
    // Planar addresses past the end of memory are lost and read FFh.
    writeIndexed(0x3CE, 0x06, 0x01);
    writeIndexed(0x3C4, 0x04, 0x06);
    for (uint32_t a = 0xA0000; a < 0xC0000; a += 0x1FFF) poke(a, 1);
    poke(0xB0000, 1);
    EXPECT_EQ(peek(0xB0000), 0xFF);
    EXPECT_EQ(card->vram.size(), 256u * 1024);
}

// A line that runs past the end of video memory shows colour 0 from there
// on; a scan into a picture of other pixels writes every one of them, and
// gives the pixels' values and their colours where they are asked.
TEST_F(Vga, ScanIntoGivesTheScanoutWhateverThePictureHeld) {
    setMode(0x13);
    portOut(0x3C8, 0);
    for (uint8_t v : {0, 63, 0, 63, 0, 0}) portOut(0x3C9, v);  // 0 green, 1 red
    // Start address FFFFh: the first line's first four pixels are the last
    // four bytes of memory.
    writeIndexed(0x3D4, 0x0C, 0xFF);
    writeIndexed(0x3D4, 0x0D, 0xFF);
    const size_t end = card->vram.size();
    for (size_t a = end - 4; a < end; ++a) card->vram[a] = 1;
    emu::Picture into;
    into.width = 640, into.height = 480;
    into.rgb.assign(640 * 480, 0x123456u);
    into.withValues = true;
    card->scanInto(into);
    const emu::Picture p = card->scanout();
    ASSERT_EQ(into.width, 320);
    ASSERT_EQ(into.height, 200);
    EXPECT_EQ(into.rgb, p.rgb);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(p.rgb[x], x < 4 ? 0xFF0000u : 0x00FF00u) << x;
    EXPECT_EQ(p.rgb.back(), 0x00FF00u);
    EXPECT_TRUE(p.values.empty()) << "not asked";
    ASSERT_EQ(into.values.size(), into.rgb.size());
    ASSERT_EQ(into.palette.size(), 256u);
    for (size_t i = 0; i < into.rgb.size(); ++i) ASSERT_EQ(into.palette[into.values[i]], into.rgb[i]) << i;
    EXPECT_EQ(into.values[3], 1);
    EXPECT_EQ(into.values[4], 0);
    // None in a mode without them.
    setMode(0x03);
    card->scanInto(into);
    EXPECT_TRUE(into.values.empty());
    EXPECT_TRUE(into.palette.empty());
    EXPECT_EQ(into.rgb, card->scanout().rgb);
}

TEST_F(Vga, DisplayCombinationAnswersVga) {
    Regs r{};
    r.ax = 0x1A00;
    softInt(0x10, r);
    EXPECT_EQ(lo(r.ax), 0x1A);
    EXPECT_EQ(lo(r.bx), 0x08);
    EXPECT_EQ(card->romRead(0), 0x55);
    EXPECT_EQ(card->romRead(1), 0xAA);
}

TEST_F(Vga, BiosDacFunctionsSetAndReadEntries) {
    Regs r{};
    r.ax = 0x1010;
    r.bx = 200;
    r.dx = 0x3F00;  // red 63
    r.cx = 0x2001;  // green 32, blue 1
    softInt(0x10, r);
    portOut(0x3C7, 200);
    EXPECT_EQ(portIn(0x3C9), 63);
    EXPECT_EQ(portIn(0x3C9), 32);
    EXPECT_EQ(portIn(0x3C9), 1);
    // A block of two entries from ES:DX, read back as a block.
    const uint8_t block[6] = {1, 2, 3, 4, 5, 0x46};
    for (int i = 0; i < 6; ++i) poke(0x20000 + i, block[i]);
    r = Regs{};
    r.ax = 0x1012;
    r.bx = 254;
    r.cx = 5;  // runs past the last entry: only 254 and 255 change
    r.es = 0x2000;
    softInt(0x10, r);
    r = Regs{};
    r.ax = 0x1015;
    r.bx = 255;
    softInt(0x10, r);
    EXPECT_EQ(r.dx >> 8, 4);
    EXPECT_EQ(r.cx, 0x0506);  // six bits of 46h
    r = Regs{};
    r.ax = 0x1017;
    r.bx = 254;
    r.cx = 2;
    r.es = 0x3000;
    softInt(0x10, r);
    const uint8_t expect[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(peek(0x30000 + i), expect[i]);
    EXPECT_EQ(peek(0x30006), 0);
}

TEST(Registry, KnowsItsCardsAndRefusesOthers) {
    const auto& names = emu::cardNames();
    for (const char* n : {"vesa", "vga", "none"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const std::string& n : names) {
        auto c = emu::makeCard(n, {});
        ASSERT_TRUE(c) << n;
        EXPECT_EQ(c->name(), n);
    }
    EXPECT_FALSE(emu::makeCard("hercules", {}));
    EXPECT_FALSE(emu::makeCard("vga", {false, 0}));
    EXPECT_FALSE(emu::makeCard("vga", {false, 99999}));
    auto big = emu::makeCard("vga", {false, 512});
    EXPECT_EQ(static_cast<VgaCard*>(big.get())->vram.size(), 512u * 1024);
}

TEST(NoCard, HasNoBiosNoRomAndTextMemoryOnly) {
    emu::Machine m;
    m.plugCard(emu::makeCard("none", {}));
    Regs r{};
    r.ax = 0x1A00;
    r.bx = 0x1234;
    Regs before = r;
    m.interrupt(0x10, r);
    EXPECT_EQ(r.ax, before.ax);
    EXPECT_EQ(r.bx, before.bx);
    EXPECT_EQ(m.read8(0xC0000), 0xFF);
    EXPECT_EQ(m.read8(0xC0001), 0xFF);
    m.write8(0xB8000, 0x41);
    EXPECT_EQ(m.read8(0xB8000), 0x41);
    m.write8(0xA0000, 0x41);
    EXPECT_EQ(m.read8(0xA0000), 0xFF);
    EXPECT_EQ(m.in8(0x3CC), 0xFF);
}

// The card tells whoever follows its modes (the display) once per mode
// its BIOS sets, by any of the calls that set one, and never for the calls
// that leave the mode alone (the bank window above all).
TEST(ModeChanged, IsCalledOncePerModeSetOfTheCardsBios) {
    struct Call {
        const char* card;
        bool hicolorDac;
        uint16_t ax, bx;
        int calls;      // times the card said its mode changed
        bool graphics;  // what the card shows afterwards
    };
    const Call cases[] = {
        {"vga", false, 0x0013, 0, 1, true},         {"vga", false, 0x0003, 0, 1, false},
        {"vga", false, 0x0093, 0, 1, true},         {"vga", false, 0x0077, 0, 0, false},
        {"vga", false, 0x1010, 0x0001, 0, false},   {"vesa", false, 0x4F02, 0x0101, 1, true},
        {"vesa", false, 0x4F02, 0x0177, 0, false},  {"vesa", false, 0x4F05, 0x0000, 0, false},
        {"video7", false, 0x6F05, 0x0067, 1, true}, {"tseng4000", true, 0x10F0, 0x002E, 1, true},
        {"tseng4000", false, 0x10F0, 0x002E, 0, false},
    };
    for (const Call& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " AX=" + std::to_string(c.ax) + " BX=" + std::to_string(c.bx));
        emu::PcOptions o;
        o.card = c.card;
        o.hicolorDac = c.hicolorDac;
        o.xmsKB = 0;
        std::unique_ptr<emu::Pc> pc = ztest::startPc(o);
        ASSERT_TRUE(pc);
        int calls = 0;
        pc->card()->modeChanged = [&] {
            ++calls;
            EXPECT_EQ(pc->card()->scanout().graphics, c.graphics) << "the card shows the new mode already";
        };
        Regs r{};
        r.ax = c.ax;
        r.bx = c.bx;
        softInt(0x10, r);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(pc->card()->scanout().graphics, c.graphics);
    }
}

}  // namespace
