// The player's bank routines move each card's window over its memory in
// the chip's unit, for reading and writing; each card's BIOS modes have
// their real geometry and BIOS data rows, scan out linearly, and are what
// the player's mode setting records.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_rig.h"
#include "emu/pc.h"
#include "support/test_pc.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"

namespace {

using cardtest::Rig;

// How a card's BIOS sets one of its modes.
enum Call : uint8_t { AH00, EVEREX70, VIDEO7_6F05 };

// How the mode number travels differs by call: AH00 passes it as AX itself, and since it is a
// uint8_t AH stays 0, the BIOS's set-mode function. The other two put a fixed function number in
// AX and hand the mode over in the second register argument.
void setBiosMode(Call call, uint8_t mode) {
    switch (call) {
        case AH00:
            Rig::bios(mode);
            break;
        case EVEREX70:
            Rig::bios(0x0070, mode);
            break;
        case VIDEO7_6F05:
            Rig::bios(0x6F05, mode);
            break;
    }
}

// One card, memory size and mode, with the banks to try there. A vramKB of -1 asks for the card's
// usual amount.
struct BankRow {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;  // the mode the window is tried in
    BankRoutine routine;
    // Bank n must start at n * unitKB * 1024: Compaq bank 77 with a unit of 4 starts at 308 KB,
    // NCR bank 19 with a unit of 16 at 304 KB.
    uint32_t unitKB;
    std::vector<uint16_t> banks;
};

TEST(Cards2Banks, TheRoutineMovesTheWindowInTheChipsUnit) {
    // The bank lists reach up to the end of memory where the registers allow it: bank 15 of 64 KB
    // starts at 960 KB of 1024, NCR bank 127 of 16 KB at 2032 KB of 2048. A new bank must keep its
    // first 4 KB inside the card's memory, or the ASSERT_LT below ends the test.
    const BankRow rows[] = {
        {"ati", 1024, AH00, 0x62, bankAti, 64, {1, 5, 10, 15}},
        {"ati", 512, AH00, 0x62, bankAti, 64, {3, 7}},
        {"everex", 256, AH00, 0x13, bankEverex, 64, {1, 2, 3}},
        {"everex", 256, EVEREX70, 0x14, bankEverex, 64, {1, 2, 3}},
        {"everex", 1024, EVEREX70, 0x30, bankTrident, 64, {1, 2, 9, 15}},
        {"compaq", -1, AH00, 0x2E, bankCompaq, 4, {1, 16, 77, 127}},
        {"ncr", -1, AH00, 0x5F, bankNcr, 16, {1, 4, 19, 31}},
        {"ncr", 2048, AH00, 0x5F, bankNcr, 16, {127}},
        {"video7", 1024, VIDEO7_6F05, 0x67, bankVideo7, 64, {1, 2, 4, 5, 8, 10, 15}},
        {"genoa", -1, AH00, 0x5C, bankGenoa, 64, {1, 5, 7}},
        {"chipstech", -1, AH00, 0x79, bankChipsTech, 16, {1, 4, 19, 31}},
        {"aheada", 1024, AH00, 0x61, bankAheadA, 64, {1, 2, 5, 10, 15}},
        {"aheadb", 1024, AH00, 0x61, bankAheadB, 64, {1, 5, 10, 15}},
        {"acumos", -1, AH00, 0x13, bankAcumos, 4, {1, 16, 77, 127}},
        {"acumos", 2048, AH00, 0x13, bankAcumos, 4, {255}},
        {"oak", 1024, AH00, 0x53, bankOak, 64, {1, 5, 10, 15}},
    };
    for (const BankRow& row : rows) {
        for (uint16_t n : row.banks) {
            SCOPED_TRACE(::testing::Message() << row.card << " " << row.vramKB << " mode " << std::hex
                                              << int(row.mode) << std::dec << " bank " << n);
            // Detection first, as the player does: it finds the ATI port
            // and leaves the NCR extensions enabled.
            Rig r(row.card, {false, row.vramKB});
            resetVideoState();
            resetChipsetDetection();
            detectChipset();
            setBiosMode(row.call, row.mode);
            auto& vram = r.vga->vram;
            // Each 4 KB page gets its own base value, its number times 3, plus the low four
            // address bits. Offset 0ABCh of 64 KB bank 1 is in page 16 and holds 16 * 3 + 12 = 60,
            // while bank 0 has 12 there. The values repeat only after 1 MB, so a window on a
            // nearby wrong bank reads wrong. The fill has to follow the mode set, which may clear
            // memory.
            for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t((i >> 12) * 3 + (i & 0x0F));

            row.routine(n);
            const uint32_t base = uint32_t(n) * row.unitKB * 1024;
            // Both offsets are below 4 KB, so they fit even when the bank is the last 4 KB unit of
            // memory, as Compaq bank 127 is at 508 KB of 512.
            for (uint32_t off : {0x0000u, 0x0ABCu}) {
                ASSERT_LT(base + off, vram.size());
                EXPECT_EQ(r.peek(0xA0000 + off), vram[base + off]) << "read at " << off;
                // The copy is given the one change the write should make, then all of memory is
                // compared, which also catches a write that lands in a second place. Inverting the
                // byte guarantees that it differs from the old one, so a lost write shows too.
                emu::VideoMemory before = vram;
                r.poke(0xA0000 + off, uint8_t(~vram[base + off]));
                before[base + off] = uint8_t(~before[base + off]);
                EXPECT_TRUE(vram == before) << "the write at " << off << " landed elsewhere";
            }
            // The whole 64 KB window reaches on where memory does.
            if (base + 0xFFFF < vram.size()) EXPECT_EQ(r.peek(0xAFFFF), vram[base + 0xFFFF]);

            // A mode set of the BIOS brings the window back to the start.
            setBiosMode(row.call, row.mode);
            // Stored straight into memory, not through the window, so the peek finds 5Ah at this
            // offset only if the window is back on bank 0.
            vram[0x0ABC] = 0x5A;
            EXPECT_EQ(r.peek(0xA0ABC), 0x5A);
        }
    }
}

// While a chip's extensions are locked its bank register takes no writes:
// the window stays on the first 64 KB.
TEST(Cards2Banks, LockedBankRegistersTakeNoWrites) {
    const struct {
        const char* card;
        Call call;
        uint8_t mode;
        // Locks the extensions first and only then writes a nonzero value to the bank register; in
        // the other order the lock would not be what stops the write. The lambdas capture nothing,
        // which lets them convert to this plain function pointer.
        void (*lockedWrite)();
    } cases[] = {
        {"compaq", AH00, 0x2E,
         [] {
             Rig::writeIndexed(0x3CE, 0x0F, 0x00);
             Rig::writeIndexed(0x3CE, 0x45, 0x10);
         }},
        {"ncr", AH00, 0x5F,
         [] {
             Rig::writeIndexed(0x3C4, 0x05, 0x00);
             Rig::writeIndexed(0x3C4, 0x18, 0x04);
         }},
        {"video7", VIDEO7_6F05, 0x67,
         [] {
             Rig::writeIndexed(0x3C4, 0x06, 0xAE);
             Rig::writeIndexed(0x3C4, 0xF9, 0x01);
         }},
        {"chipstech", AH00, 0x79,
         [] {
             // Port 103h takes the 00h that disables the extensions only in setup mode, so setup
             // is entered before it and left after it. Without the 0Eh the video memory would stay
             // silent and the poke of the check would be lost.
             portOut(0x46E8, 0x1E);
             portOut(0x0103, 0x00);
             portOut(0x46E8, 0x0E);
             Rig::writeIndexed(0x3D6, 0x10, 0x04);
         }},
        {"aheadb", AH00, 0x61,
         [] {
             Rig::writeIndexed(0x3CE, 0x0F, 0x00);
             Rig::writeIndexed(0x3CE, 0x0D, 0x11);
         }},
        {"acumos", AH00, 0x13,
         [] {
             Rig::writeIndexed(0x3C4, 0x06, 0x00);
             Rig::writeIndexed(0x3CE, 0x09, 0x10);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        Rig r(c.card, {false, -1});
        setBiosMode(c.call, c.mode);
        c.lockedWrite();
        // Had the bank write been taken, 99h would land in another bank and vram[123h] would not
        // hold it.
        r.poke(0xA0123, 0x99);
        EXPECT_EQ(r.vga->vram[0x123], 0x99);
    }
}

// The Chips&Tech. setup port: port 103h answers only in setup mode, and
// video memory only outside it with the video subsystem enabled.
TEST(Cards2Banks, ChipsTechSetupModeGatesTheOptionPortAndMemory) {
    Rig r("chipstech");
    Rig::bios(0x79);
    r.poke(0xA0010, 0x42);
    portOut(0x0103, 0x00);  // not in setup mode: lost
    // Reading 00h shows that the extensions still answer; once they are disabled the same read
    // gives FFh, as checked further down.
    EXPECT_EQ(Rig::readIndexed(0x3D6, 0x10), 0x00);
    // The three values written to 46E8h differ in two bits: 1Eh has bit 4 set for setup mode, 0Eh
    // has it clear with bit 3 keeping the video subsystem on, and 06h clears bit 3 as well.
    portOut(0x46E8, 0x1E);
    EXPECT_EQ(r.peek(0xA0010), 0xFF);
    // This write must be lost, which can only be checked in memory itself, at vram[11h] after
    // setup mode has ended.
    r.poke(0xA0011, 0x43);
    EXPECT_EQ(portIn(0x0103), 0x80);
    portOut(0x0103, 0x00);
    portOut(0x46E8, 0x0E);
    EXPECT_EQ(r.peek(0xA0010), 0x42);
    EXPECT_EQ(r.vga->vram[0x11], 0x00);
    EXPECT_EQ(Rig::readIndexed(0x3D6, 0x10), 0xFF);  // extensions now disabled
    blockFill(makeFar(0xA000, 0x20), 0x55, 16);     // the direct window, found while memory answers
    EXPECT_EQ(r.vga->vram[0x20], 0x55);
    portOut(0x46E8, 0x06);                           // video subsystem off
    EXPECT_EQ(r.peek(0xA0010), 0xFF);
    blockFill(makeFar(0xA000, 0x20), 0x66, 16);     // lost, block operation or not
    // The first and last of the 16 bytes, 20h and 2Fh, must both keep the earlier fill. The direct
    // window found by the first fill must therefore not be used once the port has switched memory
    // off.
    EXPECT_EQ(r.vga->vram[0x20], 0x55);
    EXPECT_EQ(r.vga->vram[0x2F], 0x55);
}

// Banks past what a routine's fields can hold fold back onto the low ones.
TEST(Cards2Banks, HighBankBitsFoldAsTheRegistersHoldThem) {
    // The pairs are the bank modulo what the fields hold: Everex 6 mod 4 = 2, Genoa 9 mod 8 = 1,
    // OAK 17 mod 16 = 1, Video7 21 mod 16 = 5.
    const struct {
        const char* card;
        Call call;
        uint8_t mode;
        BankRoutine routine;
        uint16_t bank, sameAs;
    } cases[] = {
        {"everex", EVEREX70, 0x14, bankEverex, 4, 0},     {"everex", EVEREX70, 0x14, bankEverex, 6, 2},
        {"genoa", AH00, 0x5C, bankGenoa, 9, 1},           {"oak", AH00, 0x53, bankOak, 17, 1},
        {"video7", VIDEO7_6F05, 0x67, bankVideo7, 21, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " bank " << c.bank);
        // Everex gets 256 KB because only that size has its own chip and routine; larger boards
        // carry a Trident chip. The others ask for 2048 KB, where bank 17 would start at 1088 KB,
        // so that the folding comes from the register fields and not from a small memory. The
        // std::string makes this a comparison of text, not of pointers.
        Rig r(c.card, {false, c.card == std::string("everex") ? 256 : 2048});
        resetVideoState();
        setBiosMode(c.call, c.mode);
        // The byte is written through the low bank and read back through the high one, so it is
        // found only if both select the same memory.
        c.routine(c.sameAs);
        r.poke(0xA0123, 0x99);
        c.routine(c.bank);
        EXPECT_EQ(r.peek(0xA0123), 0x99);
    }
}

struct ModeRow {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;
    uint16_t width, height;
    uint32_t pitch;
    uint8_t rows, charHeight;
};

// Text rows are the height divided by the character height, rounded down: 600 / 16 gives 37 and
// 768 / 16 gives 48.
const ModeRow kModes[] = {
    {"ati", 1024, AH00, 0x61, 640, 400, 640, 25, 16},
    {"ati", 1024, AH00, 0x62, 640, 480, 640, 30, 16},
    {"ati", 1024, AH00, 0x63, 800, 600, 800, 37, 16},
    {"ati", 1024, AH00, 0x64, 1024, 768, 1024, 48, 16},
    {"everex", 256, EVEREX70, 0x14, 640, 400, 640, 25, 16},
    {"everex", -1, EVEREX70, 0x30, 640, 480, 640, 30, 16},
    {"everex", -1, EVEREX70, 0x31, 800, 600, 800, 37, 16},
    {"compaq", -1, AH00, 0x2E, 640, 480, 1024, 30, 16},
    {"ncr", -1, AH00, 0x5E, 640, 400, 640, 25, 16},
    {"ncr", -1, AH00, 0x5F, 640, 480, 640, 30, 16},
    {"ncr", -1, AH00, 0x5C, 800, 600, 800, 37, 16},
    {"video7", 1024, VIDEO7_6F05, 0x66, 640, 400, 640, 25, 16},
    {"video7", 1024, VIDEO7_6F05, 0x67, 640, 480, 640, 30, 16},
    {"video7", 1024, VIDEO7_6F05, 0x69, 800, 600, 800, 37, 16},
    {"video7", 1024, VIDEO7_6F05, 0x6A, 1024, 768, 1024, 48, 16},
    {"genoa", -1, AH00, 0x7E, 640, 400, 640, 25, 16},
    {"genoa", -1, AH00, 0x5C, 640, 480, 640, 30, 16},
    {"genoa", -1, AH00, 0x5E, 800, 600, 800, 37, 16},
    {"chipstech", -1, AH00, 0x78, 640, 400, 640, 25, 16},
    {"chipstech", -1, AH00, 0x79, 640, 480, 640, 30, 16},
    {"chipstech", -1, AH00, 0x7B, 800, 600, 800, 37, 16},
    {"aheada", -1, AH00, 0x60, 640, 400, 640, 25, 16},
    {"aheadb", -1, AH00, 0x61, 640, 480, 640, 30, 16},
    {"aheada", -1, AH00, 0x62, 800, 600, 800, 37, 16},
    {"oak", -1, AH00, 0x53, 640, 480, 640, 30, 16},
    {"oak", -1, AH00, 0x54, 800, 600, 800, 37, 16},
};

TEST(Cards2Modes, GeometryBiosDataAndLinearScanout) {
    for (const ModeRow& c : kModes) {
        SCOPED_TRACE(::testing::Message() << c.card << " mode " << std::hex << int(c.mode));
        Rig r(c.card, {false, c.vramKB});
        auto& vram = r.vga->vram;
        // Filled with a nonzero byte beforehand so that the mode set is seen to clear all of
        // memory, not just the visible part.
        std::fill(vram.begin(), vram.end(), 0x77);
        setBiosMode(c.call, c.mode);
        EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.m.read8(0x449), c.mode);
        // The BIOS keeps the number of rows less one at 40:84h, so a 30-row mode stores 29.
        EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
        EXPECT_EQ(r.m.read8(0x485), c.charHeight);

        // The DAC takes six bits per colour and the picture has eight: 63 becomes FFh and 32
        // becomes 82h, hence the FF8200h looked for below.
        portOut(0x3C8, 5);
        for (uint8_t v : {63, 32, 0}) portOut(0x3C9, v);
        vram[1 * c.pitch + 1] = 5;
        vram[(c.height - 1u) * c.pitch + c.width - 1u] = 5;
        const emu::Picture p = r.vga->scanout();
        ASSERT_TRUE(p.graphics);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        EXPECT_EQ(p.rgb[p.width + 1], 0xFF8200u);
        EXPECT_EQ(p.rgb.back(), 0xFF8200u);
        // Exactly two pixels may have the colour; a line shown twice or memory wrapping within the
        // picture would add more.
        EXPECT_EQ(std::count(p.rgb.begin(), p.rgb.end(), 0xFF8200u), 2);
    }
}

// A mode that does not fit in the card's memory, or that its BIOS does not
// have, is refused and leaves the screen as it was.
TEST(Cards2Modes, ModesTheBoardCannotShowAreRefused) {
    // The first five do not fit: 1024x768 needs 768 KB of 512, and on the 256 KB boards 1024 * 480
    // needs 480 KB, 640x480 300 KB and 800x600 about 469 KB. The last four, with the usual memory,
    // are modes that the BIOS lacks for that call.
    const struct {
        const char* card;
        int vramKB;
        Call call;
        uint8_t mode;
    } cases[] = {
        {"ati", 512, AH00, 0x64},        {"video7", 512, VIDEO7_6F05, 0x6A}, {"compaq", 256, AH00, 0x2E},
        {"everex", 256, EVEREX70, 0x30}, {"oak", 256, AH00, 0x54},           {"video7", -1, AH00, 0x2E},
        {"everex", -1, EVEREX70, 0x13},  {"cirrus", -1, AH00, 0x5F},         {"acumos", -1, AH00, 0x5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.card << " " << c.vramKB << " mode " << std::hex << int(c.mode));
        Rig r(c.card, {false, c.vramKB});
        // Mode 13h and the marked byte are the state to be kept. A refused call must leave the
        // mode number, the memory and the 320-pixel picture alone.
        Rig::bios(0x0013);
        r.vga->vram[5] = 9;
        setBiosMode(c.call, c.mode);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
        EXPECT_EQ(r.vga->vram[5], 9);
        EXPECT_EQ(r.vga->scanout().width, 320);
    }
}

// The player's mode setting on each card: the mode it gets, the geometry
// it records and the picture the card then shows.
TEST(Cards2Modes, SetMode256RecordsWhatTheCardShows) {
    // The recorded size can be smaller than the one shown: Compaq request 1 records 640x400 within
    // a 640x480 picture, and OAK request 4 records 800x480 within 800x600.
    const struct {
        const char* card;
        int vramKB;
        int16_t request, result;
        uint16_t width, height, bytesPerLine;  // recorded
        uint16_t shownWidth, shownHeight;
    } cases[] = {
        {"ati", 1024, 4, 4, 1024, 768, 1024, 1024, 768}, {"ati", -1, 3, 3, 800, 600, 800, 800, 600},
        {"everex", -1, 2, 2, 640, 480, 640, 640, 480},   {"everex", -1, 1, 1, 640, 400, 640, 640, 400},
        {"everex", 256, 1, 0, 320, 200, 320, 320, 200},  // no SuperVGA chip found: the VGA mode
        {"compaq", -1, 1, 1, 640, 400, 1024, 640, 480},  {"compaq", -1, 2, 2, 640, 480, 1024, 640, 480},
        {"ncr", -1, 3, 3, 800, 600, 800, 800, 600},      {"video7", 1024, 4, 4, 1024, 768, 1024, 1024, 768},
        {"genoa", -1, 2, 2, 640, 480, 640, 640, 480},    {"chipstech", -1, 3, 3, 800, 600, 800, 800, 600},
        {"aheada", -1, 2, 2, 640, 480, 640, 640, 480},   {"aheadb", -1, 1, 1, 640, 400, 640, 640, 400},
        {"oak", -1, 1, 1, 640, 400, 640, 640, 480},      {"oak", 1024, 4, 4, 800, 480, 800, 800, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " " << c.vramKB << " mode " << c.request);
        std::unique_ptr<emu::Machine> pc = ztest::startPc(ztest::cardPc(c.card, c.vramKB));
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(setMode256(c.request), c.result);
        EXPECT_EQ(videoState.screenWidth, c.width);
        EXPECT_EQ(videoState.screenHeight, c.height);
        EXPECT_EQ(videoState.bytesPerLine, c.bytesPerLine);
        // The picture comes from the card's own registers and memory, so it checks the mode
        // independently of what videoState recorded.
        const emu::Picture p = pc->card()->scanout();
        EXPECT_TRUE(p.graphics);
        EXPECT_EQ(p.width, c.shownWidth);
        EXPECT_EQ(p.height, c.shownHeight);
        // The machine is destroyed at the end of each pass, so it must stop being the current one
        // first.
        emu::setCurrent(nullptr);
    }
}

}  // namespace
