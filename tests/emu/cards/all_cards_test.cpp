// The tests every emulated card takes part in.  Each card's rows are in
// its own file (<card>_test.cpp); the lists below name them, card by card.
//
// Detection: every card answers the chipset tests as its chip does: each
// test is done here by hand, with the port, BIOS and ROM accesses the
// player makes, on a freshly started card, and only the card's own test may
// pass.  Then the player's own detection names each card with its memory,
// bank unit and routine, at every memory size the card's chip can report;
// none of the cards of the other chips is taken for a HiColor card.
//
// Banks and modes: bank registers programmed by hand, and the player's bank
// routines, move the window where each chip puts it, in the chip's unit;
// each card's BIOS modes have their real geometry, leave the rows and
// character height of the BIOS data area as the chip's BIOS does, clear
// video memory, scan out as drawn, and are what the player's mode setting
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "card_rig.h"
#include "card_tables.h"
#include "chipset_probes.h"
#include "emu/pc.h"
#include "hicolor/hicolor.h"
#include "support/test_pc.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"

namespace {

using namespace cardtables;
using namespace cardtest;

// Each table's rows, card by card.
const Rows<Expect>* const kExpect[] = {&kNoneOwnTest,  &kVgaOwnTest,      &kVesaOwnTest,
                                       &kTsengOwnTest, &kParadiseOwnTest, &kTridentOwnTest};
const Rows<NameCase>* const kNameCases[] = {&kNoneNames,  &kVgaNames,      &kVesaNames,
                                            &kTsengNames, &kParadiseNames, &kTridentNames};
const Rows<HiColorCase>* const kHiColorCases[] = {&kVgaHiColor, &kVesaHiColor, &kTsengHiColor,
                                                  &kParadiseHiColor, &kTridentHiColor};
const Rows<Row>* const kRows[] = {&kAtiFinds,    &kEverexFinds, &kCompaqFinds, &kNcrFinds,
                                  &kVideo7Finds, &kGenoaFinds,  &kCirrusFinds, &kChipsTechFinds,
                                  &kAheadFinds,  &kAcumosFinds, &kOakFinds};
const Rows<ChipTestCase>* const kChipTestCases[] = {
    &kAtiChipTests,    &kEverexChipTests, &kCompaqChipTests, &kNcrChipTests,
    &kVideo7ChipTests, &kGenoaChipTests,  &kCirrusChipTests, &kChipsTechChipTests,
    &kAheadChipTests,  &kAcumosChipTests, &kOakChipTests};
const Rows<BankCase>* const kBankCases[] = {&kTsengWindows, &kParadiseWindows, &kTridentWindows,
                                            &kVesaWindows};
const Rows<ModeCase>* const kModes[] = {&kVgaModes, &kTsengModes, &kParadiseModes, &kTridentModes,
                                        &kVesaModes};
const Rows<RefusedCase>* const kRefusedCases[] = {&kTsengRefused, &kTridentRefused, &kVgaRefused,
                                                  &kParadiseRefused, &kVesaRefused};
const Rows<BankRow>* const kBankRows[] = {&kAtiBanks,    &kEverexBanks, &kCompaqBanks,    &kNcrBanks,
                                          &kVideo7Banks, &kGenoaBanks,  &kChipsTechBanks, &kAheadBanks,
                                          &kAcumosBanks, &kOakBanks};
const Rows<LockedCase>* const kLockedCases[] = {&kCompaqLocked,    &kNcrLocked,   &kVideo7Locked,
                                                &kChipsTechLocked, &kAheadLocked, &kAcumosLocked};
const Rows<FoldCase>* const kFoldCases[] = {&kEverexFolds, &kGenoaFolds, &kOakFolds, &kVideo7Folds};
const Rows<ModeRow>* const kModeRows[] = {&kAtiModeRows,       &kEverexModeRows, &kCompaqModeRows,
                                          &kNcrModeRows,       &kVideo7ModeRows, &kGenoaModeRows,
                                          &kChipsTechModeRows, &kAheadModeRows,  &kOakModeRows};
const Rows<BiosRefusedCase>* const kBiosRefusedCases[] = {
    &kAtiBiosRefused, &kVideo7BiosRefused, &kCompaqBiosRefused, &kEverexBiosRefused,
    &kOakBiosRefused, &kCirrusBiosRefused, &kAcumosBiosRefused};
const Rows<SetModeCase>* const kSetModeCases[] = {&kAtiSetMode,       &kEverexSetMode, &kCompaqSetMode,
                                                  &kNcrSetMode,       &kVideo7SetMode, &kGenoaSetMode,
                                                  &kChipsTechSetMode, &kAheadSetMode,  &kOakSetMode};

TEST(Detection, EachCardPassesOnlyItsOwnTest) {
    for (const auto* card : kExpect) for (const Expect& e : *card) {
        for (int t = 0; t < kTests; ++t) {
            Rig rig(e.card, e.options);
            EXPECT_EQ(runTest(Probe(t)), t == e.test) << e.card << " on the " << kTestNames[t] << " test";
        }
    }
}

// What the tests read besides pass or fail: the Tseng kind and memory bits,
// the Trident version and memory bits, the Paradise memory bit, the VESA
// block count.
TEST(Detection, CardsReportTheirKindAndMemory) {
    {
        Rig r("tseng4000", {false, 512});
        EXPECT_TRUE(regBits(0x3D4, 0x33, 0x0F));
        EXPECT_EQ(rd(0x3D4, 0x37), 0x0A);
    }
    {
        Rig r("tseng4000", {});
        EXPECT_EQ(rd(0x3D4, 0x37) & 0x0B, 0x0B);
    }
    {
        Rig r("tseng3000", {});
        EXPECT_FALSE(regBits(0x3D4, 0x33, 0x0F));
        EXPECT_TRUE(regBits(0x3D4, 0x25, 0x1F));
        EXPECT_TRUE(portBits(0x3CD, 0x3F));
    }
    {
        Rig r("trident", {});
        EXPECT_EQ(rd(0x3C4, 0x0B) & 0x0F, 2);
    }
    const struct {
        int kb;
        uint8_t cr1f;
    } tridents[] = {{256, 0}, {512, 1}, {1024, 2}};
    for (auto t : tridents) {
        Rig r("trident8900", {false, t.kb});
        EXPECT_EQ(rd(0x3C4, 0x0B) & 0x0F, 3);
        EXPECT_EQ(rd(0x3D4, 0x1F) & 0x03, t.cr1f) << t.kb;
    }
    const struct {
        int kb;
        bool bit7;
    } paradises[] = {{256, false}, {512, true}, {1024, true}};
    for (auto p : paradises) {
        Rig r("paradise", {false, p.kb});
        wr(0x3CE, 0x0F, 0x05);
        EXPECT_EQ(bool(rd(0x3CE, 0x0B) & 0x80), p.bit7) << p.kb;
    }
    for (int kb : {768, 1024, 2048}) {
        Rig r("vesa", {false, kb});
        ASSERT_EQ(Rig::biosBuffer(0x4F00).ax, 0x004F);
        EXPECT_EQ(r.buf8(0x12) * 64, kb);
    }
}

// The player's own detection on each card.
TEST(Detection, PlayerNamesEachCard) {
    for (const auto* card : kNameCases) for (const auto& c : *card) {
        Rig r(c.card, c.options);
        resetVideoState();
        resetChipsetDetection();
        EXPECT_EQ(detectChipset(), c.result) << c.card;
        EXPECT_STREQ(chipsetName(), c.name) << c.card;
        EXPECT_EQ(videoState.granularityKB, c.granularity) << c.card;
        EXPECT_EQ(vgaMissing(), std::string(c.card) == "none" ? 1 : 0) << c.card;
    }
}

// The HiColor tests of the player, by hand: the Tseng attribute and CRTC
// test and the DAC command register test.
bool tsengHiColorProbe() {
    portOut(0x3BF, 0x03);
    portOut(0x3D8, 0xA0);
    portIn(0x3DA);
    portOut(0x3C0, 0x36);
    uint8_t old = portIn(0x3C1);
    portOut(0x3C0, uint8_t(old | 0x10));
    uint8_t b = portIn(0x3C1);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, uint8_t(portIn(0x3C1) & ~0x10));
    uint8_t c = portIn(0x3C1);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, old);
    if ((c & 0x10) || !(b & 0x10)) return false;
    portOut(0x3D4, 0x33);
    uint8_t was = portIn(0x3D5);
    portOut(0x3D5, 0x0A);
    uint8_t e = portIn(0x3D5);
    portOut(0x3D5, 0x05);
    uint8_t f = portIn(0x3D5);
    portOut(0x3D5, was);
    return e == 0x0A && f == 0x05;
}

bool hiColorDacProbe() {
    portIn(0x3C8);
    for (int i = 0; i < 4; ++i) portIn(0x3C6);
    portOut(0x3C6, 0x00);
    portOut(0x3C6, 0xFF);
    for (int i = 0; i < 4; ++i) portIn(0x3C6);
    uint8_t v = portIn(0x3C6);
    portIn(0x3C8);
    return v != 0xFF;
}

TEST(Detection, OnlyTheEt4000AnswersTheHiColorTestsAndOnlyWithTheDac) {
    for (const auto* card : kHiColorCases) for (const auto& c : *card) {
        Rig r(c.card, {c.dac, -1});
        EXPECT_EQ(tsengHiColorProbe(), c.tseng) << c.card;
        EXPECT_EQ(hiColorDacProbe(), c.hicolor) << c.card << " dac " << c.dac;
        EXPECT_EQ(portIn(0x3C6), 0xFF) << c.card;  // the mask is FFh again
        if (c.hicolor) {
            // The command register holds the 00h the test wrote.
            portIn(0x3C8);
            for (int i = 0; i < 4; ++i) portIn(0x3C6);
            EXPECT_EQ(portIn(0x3C6), 0x00);
        }
        resetHiColor();
        EXPECT_EQ(detectHiColorCard(), std::string(c.card) == "vesa" ? 1 : c.hicolor ? 2 : 0) << c.card;
    }
}

const Flag kAllFlags[] = {
    &VideoState::isAcumos,   &VideoState::isOak,         &VideoState::isAheadB,  &VideoState::isAheadA,
    &VideoState::isGenoa,    &VideoState::isEverex,      &VideoState::isAti,     &VideoState::isChipsTech,
    &VideoState::isParadise, &VideoState::isVideo7,      &VideoState::isVesa,    &VideoState::isCompaq,
    &VideoState::isNcr,      &VideoState::isTrident8900, &VideoState::isTrident, &VideoState::isTseng4000,
    &VideoState::isTseng,    &VideoState::isCirrus,
};

TEST(Detection, PlayerFindsEachCardWithItsMemoryUnitAndRoutine) {
    for (const auto* card : kRows) for (const Row& row : *card) {
        SCOPED_TRACE(std::string(row.card) + " " + std::to_string(row.vramKB));
        std::unique_ptr<emu::Machine> pc = ztest::startPc(ztest::cardPc(row.card, row.vramKB));
        ASSERT_NE(pc, nullptr);

        EXPECT_EQ(detectChipset(), row.result);
        EXPECT_STREQ(chipsetName(), row.name);
        EXPECT_EQ(videoState.granularityKB, row.granularityKB);
        EXPECT_EQ(videoState.memoryKB, row.memoryKB);
        EXPECT_EQ(bankRoutine, row.routine);
        for (size_t i = 0; i < sizeof kAllFlags / sizeof kAllFlags[0]; ++i) {
            bool set = false;
            for (Flag g : row.flags) set = set || kAllFlags[i] == g;
            EXPECT_EQ(videoState.*kAllFlags[i], set ? 1 : 0) << "flag " << i << " in the record's order";
        }
        if (row.atiPort) EXPECT_EQ(videoState.atiPort, row.atiPort);
        EXPECT_EQ(detectHiColorCard(), HICOLOR_NONE);
        emu::setCurrent(nullptr);
    }
}

// The chipset tests one by one, each on a freshly started card: a card
// passes its own chip's test (the Everex BIOS on a Trident chip passes
// both) and fails every other, before and after its own in the order.
TEST(Detection, EachCardPassesOnlyItsOwnChipsTest) {
    using namespace cardtest;
    for (const auto* card : kChipTestCases) for (const auto& c : *card) {
        for (int t = 0; t < kTests; ++t) {
            Rig rig(c.card, {false, c.vramKB});
            bool own = false;
            for (int p : c.pass) own = own || p == t;
            EXPECT_EQ(runTest(Probe(t)), own)
                << c.card << " " << c.vramKB << " on the " << kTestNames[t] << " test";
        }
    }
}

// The BIOS answers that detection reads: the Everex memory bits, the
// Video7 memory count, the Chips&Tech. memory code, and each ATI chip's
// memory register.
TEST(Detection, BiosAndRomReportTheMemory) {
    using namespace cardtest;
    const struct {
        int kb;
        uint8_t everexCh, video7Ah, chipsBh;
    } sizes[] = {{256, 0x00, 0x81, 0}, {512, 0x40, 0x82, 1}, {1024, 0x80, 0x84, 2}, {2048, 0xC0, 0x88, 2}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.kb);
        {
            Rig r("everex", {false, s.kb});
            Regs out = Rig::bios(0x7000, 0, 0x1234);
            EXPECT_EQ(lo(out.ax), 0x70);
            EXPECT_EQ(hi(out.cx), 0x12 | s.everexCh);
            EXPECT_EQ(lo(out.cx), 0x34);
        }
        {
            Rig r("video7", {false, s.kb});
            EXPECT_EQ(Rig::bios(0x6F00).bx, 0x5637);
            EXPECT_EQ(hi(Rig::bios(0x6F07).ax), s.video7Ah);
        }
        {
            Rig r("chipstech", {false, s.kb});
            Regs out = Rig::bios(0x5F00);
            EXPECT_EQ(lo(out.ax), 0x5F);
            EXPECT_EQ(hi(out.bx), s.chipsBh);
        }
    }
    {
        Rig r("compaq");
        Regs out = Rig::bios(0xBF03);
        EXPECT_EQ(out.ax, 0xBF03);
        EXPECT_TRUE(out.cx & 0x40);
    }
    const struct {
        int kb;
        uint8_t revision, bb, b0;
    } atis[] = {{256, '2', 0x00, 0x00}, {512, '2', 0x20, 0x00}, {1024, '4', 0x00, 0x08}};
    for (const auto& a : atis) {
        SCOPED_TRACE(a.kb);
        Rig r("ati", {false, a.kb});
        EXPECT_EQ(peekW(makeFar(0xC000, 0x10)), 0x01CE);
        EXPECT_EQ(peekB(makeFar(0xC000, 0x43)), a.revision);
        EXPECT_EQ(rd(0x1CE, 0xBB) & 0x20, a.bb);
        EXPECT_EQ(rd(0x1CE, 0xB0) & 0x18, a.b0);
        // The memory bits are straps: writes keep them.
        wr(0x1CE, 0xBB, uint8_t(~a.bb));
        wr(0x1CE, 0xB0, uint8_t(~a.b0));
        EXPECT_EQ(rd(0x1CE, 0xBB) & 0x20, a.bb);
        EXPECT_EQ(rd(0x1CE, 0xB0) & 0x18, a.b0);
    }
}

TEST(Banks, RegistersPlaceTheReadAndWriteWindows) {
    for (const auto* card : kBankCases) for (const BankCase& c : *card) {
        Rig r(c.card, {false, c.vramKB});
        SCOPED_TRACE(c.card);
        Rig::bios(0x0013);
        auto& vram = r.vga->vram;
        for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t((i >> 16) * 16 + (i & 0x0F));
        c.select();
        const uint32_t off = 0x1234;
        uint8_t expectRead = c.readBase < 0 ? 0xFF : vram[c.readBase + off];
        EXPECT_EQ(r.peek(0xA0000 + off), expectRead);
        emu::VideoMemory before = vram;
        r.poke(0xA0000 + off, 0xEE);
        if (c.writeBase < 0) {
            EXPECT_EQ(vram, before);  // lost, nothing outside memory touched
        } else {
            EXPECT_EQ(vram[c.writeBase + off], 0xEE);
            before[c.writeBase + off] = 0xEE;
            EXPECT_EQ(vram, before);  // nowhere else
        }
    }
}

// A mode set through the card's BIOS as the player asks for it.
void setMode(uint16_t mode) {
    if (mode >= 0x100)
        Rig::bios(0x4F02, mode);
    else
        Rig::bios(mode);
}

TEST(Modes, GeometryBiosDataAndClearedMemory) {
    for (const auto* card : kModes) for (const ModeCase& c : *card) {
        SCOPED_TRACE(::testing::Message() << c.card << " mode " << std::hex << c.mode);
        Rig r(c.card, {false, c.vramKB});
        auto& vram = r.vga->vram;
        std::fill(vram.begin(), vram.end(), 0x77);
        setMode(c.mode);
        EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
        EXPECT_EQ(r.m.read8(0x485), c.charHeight);
        if (c.mode < 0x100) EXPECT_EQ(r.m.read8(0x449), c.mode);
        if (!c.hicolor) {
            // The BIOS's 256-colour palette: text colours, greys, the hues
            // of three intensities in three saturations, blacks.
            const struct {
                int entry;
                uint8_t rgb[3];
            } kDefault[] = {{1, {0, 0, 42}},    {6, {42, 21, 0}},    {15, {63, 63, 63}}, {16, {0, 0, 0}},
                            {23, {24, 24, 24}}, {31, {63, 63, 63}},  {32, {0, 0, 63}},   {37, {63, 0, 47}},
                            {43, {63, 47, 0}},  {70, {47, 63, 31}},  {80, {45, 45, 63}}, {128, {14, 14, 28}},
                            {200, {8, 8, 16}},  {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}}};
            for (const auto& d : kDefault)
                for (int k = 0; k < 3; ++k) EXPECT_EQ(r.vga->dac.rgb[d.entry][k], d.rgb[k]) << "entry " << d.entry;
        }

        // Colour 5 at (1, 1) and at the last pixel shows where the pitch says.
        portOut(0x3C8, 5);
        for (uint8_t v : {63, 32, 0}) portOut(0x3C9, v);
        auto put = [&](uint32_t x, uint32_t y) {
            if (c.hicolor) {
                vram[y * c.pitch + x * 2] = 0x1F;  // blue 31
                vram[y * c.pitch + x * 2 + 1] = 0x00;
            } else {
                vram[y * c.pitch + x] = 5;
            }
        };
        put(1, 1);
        put(c.width - 1u, c.height - 1u);
        emu::Picture p = r.vga->scanout();
        ASSERT_TRUE(p.graphics);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        const uint32_t colour = c.hicolor ? 0x0000FFu : 0xFF8200u;
        EXPECT_EQ(p.rgb[p.width + 1], colour);
        EXPECT_EQ(p.rgb[p.width + 2], 0u);
        EXPECT_EQ(p.rgb.back(), colour);
    }
}

TEST(Modes, RefusedModesChangeNothing) {
    for (const auto* card : kRefusedCases) for (const auto& c : *card) {
        Rig r(c.card, {false, c.vramKB});
        SCOPED_TRACE(c.card);
        Rig::bios(0x0013);
        r.vga->vram[5] = 9;
        Regs out = c.mode >= 0x100 ? Rig::bios(0x4F02, c.mode) : Rig::bios(c.mode);
        if (c.mode >= 0x100) EXPECT_EQ(out.ax, 0x014F);
        EXPECT_EQ(r.m.read8(0x449), 0x13);
        EXPECT_EQ(r.vga->vram[5], 9);
        EXPECT_EQ(r.vga->scanout().width, 320);
    }
}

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

TEST(Banks, TheRoutineMovesTheWindowInTheChipsUnit) {
    for (const auto* card : kBankRows) for (const BankRow& row : *card) {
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
            for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t((i >> 12) * 3 + (i & 0x0F));

            row.routine(n);
            const uint32_t base = uint32_t(n) * row.unitKB * 1024;
            for (uint32_t off : {0x0000u, 0x0ABCu}) {
                ASSERT_LT(base + off, vram.size());
                EXPECT_EQ(r.peek(0xA0000 + off), vram[base + off]) << "read at " << off;
                emu::VideoMemory before = vram;
                r.poke(0xA0000 + off, uint8_t(~vram[base + off]));
                before[base + off] = uint8_t(~before[base + off]);
                EXPECT_TRUE(vram == before) << "the write at " << off << " landed elsewhere";
            }
            // The whole 64 KB window reaches on where memory does.
            if (base + 0xFFFF < vram.size()) EXPECT_EQ(r.peek(0xAFFFF), vram[base + 0xFFFF]);

            // A mode set of the BIOS brings the window back to the start.
            setBiosMode(row.call, row.mode);
            vram[0x0ABC] = 0x5A;
            EXPECT_EQ(r.peek(0xA0ABC), 0x5A);
        }
    }
}

// While a chip's extensions are locked its bank register takes no writes:
// the window stays on the first 64 KB.
TEST(Banks, LockedBankRegistersTakeNoWrites) {
    for (const auto* card : kLockedCases) for (const auto& c : *card) {
        SCOPED_TRACE(c.card);
        Rig r(c.card, {false, -1});
        setBiosMode(c.call, c.mode);
        c.lockedWrite();
        r.poke(0xA0123, 0x99);
        EXPECT_EQ(r.vga->vram[0x123], 0x99);
    }
}

// Banks past what a routine's fields can hold fold back onto the low ones.
TEST(Banks, HighBankBitsFoldAsTheRegistersHoldThem) {
    for (const auto* card : kFoldCases) for (const auto& c : *card) {
        SCOPED_TRACE(::testing::Message() << c.card << " bank " << c.bank);
        Rig r(c.card, {false, c.card == std::string("everex") ? 256 : 2048});
        resetVideoState();
        setBiosMode(c.call, c.mode);
        c.routine(c.sameAs);
        r.poke(0xA0123, 0x99);
        c.routine(c.bank);
        EXPECT_EQ(r.peek(0xA0123), 0x99);
    }
}

TEST(Modes, GeometryBiosDataAndLinearScanout) {
    for (const auto* card : kModeRows) for (const ModeRow& c : *card) {
        SCOPED_TRACE(::testing::Message() << c.card << " mode " << std::hex << int(c.mode));
        Rig r(c.card, {false, c.vramKB});
        auto& vram = r.vga->vram;
        std::fill(vram.begin(), vram.end(), 0x77);
        setBiosMode(c.call, c.mode);
        EXPECT_TRUE(std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(r.m.read8(0x449), c.mode);
        EXPECT_EQ(r.m.read8(0x484) + 1, c.rows);
        EXPECT_EQ(r.m.read8(0x485), c.charHeight);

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
        EXPECT_EQ(std::count(p.rgb.begin(), p.rgb.end(), 0xFF8200u), 2);
    }
}

// A mode that does not fit in the card's memory, or that its BIOS does not
// have, is refused and leaves the screen as it was.
TEST(Modes, ModesTheBoardCannotShowAreRefused) {
    for (const auto* card : kBiosRefusedCases) for (const auto& c : *card) {
        SCOPED_TRACE(::testing::Message()
                     << c.card << " " << c.vramKB << " mode " << std::hex << int(c.mode));
        Rig r(c.card, {false, c.vramKB});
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
TEST(Modes, SetMode256RecordsWhatTheCardShows) {
    for (const auto* card : kSetModeCases) for (const auto& c : *card) {
        SCOPED_TRACE(::testing::Message() << c.card << " " << c.vramKB << " mode " << c.request);
        std::unique_ptr<emu::Machine> pc = ztest::startPc(ztest::cardPc(c.card, c.vramKB));
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(setMode256(c.request), c.result);
        EXPECT_EQ(videoState.screenWidth, c.width);
        EXPECT_EQ(videoState.screenHeight, c.height);
        EXPECT_EQ(videoState.bytesPerLine, c.bytesPerLine);
        const emu::Picture p = pc->card()->scanout();
        EXPECT_TRUE(p.graphics);
        EXPECT_EQ(p.width, c.shownWidth);
        EXPECT_EQ(p.height, c.shownHeight);
        emu::setCurrent(nullptr);
    }
}

}  // namespace
