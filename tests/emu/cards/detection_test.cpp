// How every emulated card answers detection.  The cards of the VGA, VESA,
// Tseng, Paradise and Trident chips first, then the other chips.
//
// Every card answers the chipset tests as its chip does: each test is done
// here by hand, with the port, BIOS and ROM accesses the player makes, on a
// freshly started card, and only the card's own test may pass.  Then the
// player's own detection names each card.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "card_rig.h"
#include "chipset_probes.h"
#include "emu/pc.h"
#include "hicolor/hicolor.h"
#include "support/test_pc.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/video_state.h"

namespace {


using namespace cardtest;

struct Expect {
    const char* card;
    int test;  // the one test that passes, or -1
    emu::CardOptions options;
};

const Expect kExpect[] = {
    {"none", -1, {}},          {"vga", -1, {}},          {"vesa", VESA, {}},
    {"tseng3000", TSENG, {}},  {"tseng4000", TSENG, {}}, {"tseng4000", TSENG, {true, -1}},
    {"paradise", PARADISE, {}}, {"trident", TRIDENT, {}}, {"trident8900", TRIDENT, {}},
};

TEST(Detection, EachCardPassesOnlyItsOwnTest) {
    for (const Expect& e : kExpect) {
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

TEST(Detection, Et4000ExtensionsNeedTheKey) {
    Rig r("tseng4000", {});
    portOut(0x3BF, 0x01);  // close the key
    portOut(0x3D8, 0x29);
    EXPECT_FALSE(regBits(0x3D4, 0x33, 0x0F));
    EXPECT_EQ(rd(0x3D4, 0x33), 0xFF);
    portOut(0x3BF, 0x03);
    portOut(0x3D8, 0xA0);
    EXPECT_TRUE(regBits(0x3D4, 0x33, 0x0F));
    // A mode set leaves the key open, as the chip's BIOS does.
    portOut(0x3BF, 0x01);
    Rig::bios(0x0013);
    EXPECT_TRUE(regBits(0x3D4, 0x33, 0x0F));
}

TEST(Detection, TridentVersionReadSwitchesToNewMode) {
    Rig r("trident", {});
    wr(0x3C4, 0x0B, 0x00);  // old mode
    wr(0x3C4, 0x0E, 0x55);  // old-mode control register, not the bank
    EXPECT_EQ(rd(0x3C4, 0x0E), 0x55);
    rd(0x3C4, 0x0B);  // new mode
    wr(0x3C4, 0x0E, 0x02 ^ 0x03);
    EXPECT_EQ(rd(0x3C4, 0x0E), 0x03);
    wr(0x3C4, 0x0B, 0x00);
    EXPECT_EQ(rd(0x3C4, 0x0E), 0x55);
}

TEST(Detection, ParadiseExtensionsAreLockedUntilUnlocked) {
    Rig r("paradise", {});
    wr(0x3CE, 0x09, 0x07);  // locked: lost
    EXPECT_EQ(rd(0x3CE, 0x09), 0x00);
    wr(0x3CE, 0x0F, 0x05);
    wr(0x3CE, 0x09, 0x07);
    EXPECT_EQ(rd(0x3CE, 0x09), 0x07);
    wr(0x3CE, 0x0F, 0x00);
    EXPECT_EQ(rd(0x3CE, 0x09), 0x00);
    wr(0x3CE, 0x0F, 0x05);
    EXPECT_EQ(rd(0x3CE, 0x09), 0x07);
}

// The player's own detection on each card.
TEST(Detection, PlayerNamesEachCard) {
    const struct {
        const char* card;
        emu::CardOptions options;
        const char* name;
        uint16_t result, granularity;
    } cases[] = {
        {"none", {}, "UNKNOWN, 256k", 0, 64},
        {"vga", {}, "UNKNOWN, 256k", 0, 64},
        {"vesa", {}, "VESA, 2048k", 1, 64},
        {"vesa", {false, 1024}, "VESA, 1024k", 1, 64},
        {"tseng3000", {}, "Tseng 3000, 512k", 1, 64},
        {"tseng4000", {}, "Tseng 4000, 1024k", 1, 64},
        {"tseng4000", {false, 512}, "Tseng 4000, 512k", 1, 64},
        {"paradise", {}, "Paradise, 512k", 1, 4},
        {"paradise", {false, 256}, "Paradise, 256k", 1, 4},
        {"trident", {}, "Trident, 512k", 1, 64},
        {"trident8900", {}, "Trident 8900, 1024k", 1, 64},
        {"trident8900", {false, 512}, "Trident 8900, 512k", 1, 64},
    };
    for (const auto& c : cases) {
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
    const struct {
        const char* card;
        bool dac;
        bool tseng, hicolor;
    } cases[] = {
        {"vga", false, false, false},      {"vesa", false, false, false},     {"tseng3000", false, false, false},
        {"tseng4000", false, true, false}, {"tseng4000", true, true, true},   {"paradise", false, false, false},
        {"trident", false, false, false},  {"trident8900", false, false, false},
    };
    for (const auto& c : cases) {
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

}  // namespace

// Detection on the ATI, Everex, Compaq, NCR, Video7, Genoa, Cirrus,
// Chips&Tech., Ahead, Acumos and OAK cards: the player's own detection
// names each card with its memory, bank unit and routine, at every memory
// size the card's chip can report; each card answers only its own chip's
// test when the tests are done one by one on a fresh card; none of them
// is taken for a HiColor card.
namespace {

using Flag = uint16_t VideoState::*;

const Flag kAllFlags[] = {
    &VideoState::isAcumos,   &VideoState::isOak,         &VideoState::isAheadB,  &VideoState::isAheadA,
    &VideoState::isGenoa,    &VideoState::isEverex,      &VideoState::isAti,     &VideoState::isChipsTech,
    &VideoState::isParadise, &VideoState::isVideo7,      &VideoState::isVesa,    &VideoState::isCompaq,
    &VideoState::isNcr,      &VideoState::isTrident8900, &VideoState::isTrident, &VideoState::isTseng4000,
    &VideoState::isTseng,    &VideoState::isCirrus,
};

struct Row {
    const char* card;
    int vramKB;  // -1: the card's usual amount
    uint16_t result;
    const char* name;
    uint16_t granularityKB;
    int16_t memoryKB;
    BankRoutine routine;
    std::vector<Flag> flags;  // set; all others clear
    uint16_t atiPort;         // 0: not read
};

const Row kRows[] = {
    // ATI: an 18800 (revision 2, register BBh) up to 512 KB, a 28800
    // (revision 4, register B0h bit 3) with 1 MB.
    {"ati", -1, 1, "ATI, 512k", 64, 512, bankAti, {&VideoState::isAti}, 0x1CE},
    {"ati", 256, 1, "ATI, 256k", 64, 256, bankAti, {&VideoState::isAti}, 0x1CE},
    {"ati", 1024, 1, "ATI, 1024k", 64, 1024, bankAti, {&VideoState::isAti}, 0x1CE},
    // Everex: its own chip, found by nothing after the BIOS, keeps the
    // Everex routine with result 0; on a Trident chip the Trident wins.
    {"everex", 256, 0, "Everex, 256k", 64, 256, bankEverex, {&VideoState::isEverex}, 0},
    {"everex",
     -1,
     1,
     "Trident, 512k",
     64,
     512,
     bankTrident,
     {&VideoState::isEverex, &VideoState::isTrident},
     0},
    {"everex",
     1024,
     1,
     "Trident 8900, 1024k",
     64,
     1024,
     bankTrident,
     {&VideoState::isEverex, &VideoState::isTrident, &VideoState::isTrident8900},
     0},
    {"compaq", -1, 1, "Compaq, 512k", 4, 512, bankCompaq, {&VideoState::isCompaq}, 0},
    {"ncr", -1, 1, "NCR, 512k", 16, 512, bankNcr, {&VideoState::isNcr}, 0},
    {"video7", -1, 1, "Video7, 512k", 64, 512, bankVideo7, {&VideoState::isVideo7}, 0},
    {"video7", 256, 1, "Video7, 256k", 64, 256, bankVideo7, {&VideoState::isVideo7}, 0},
    {"video7", 1024, 1, "Video7, 1024k", 64, 1024, bankVideo7, {&VideoState::isVideo7}, 0},
    {"video7", 2048, 1, "Video7, 1024k", 64, 1024, bankVideo7, {&VideoState::isVideo7}, 0},
    {"genoa", -1, 1, "Genoa, 512k", 64, 512, bankGenoa, {&VideoState::isGenoa}, 0},
    // Cirrus: the memory and unit that stood before, no bank routine.
    {"cirrus", -1, 1, "Cirrus, 256k", 64, 256, bankNothing, {&VideoState::isCirrus}, 0},
    {"cirrus", 1024, 1, "Cirrus, 256k", 64, 256, bankNothing, {&VideoState::isCirrus}, 0},
    {"chipstech", -1, 1, "Chips&Tech., 512k", 16, 512, bankChipsTech, {&VideoState::isChipsTech}, 0},
    {"chipstech", 256, 1, "Chips&Tech., 256k", 16, 256, bankChipsTech, {&VideoState::isChipsTech}, 0},
    {"aheada", -1, 1, "Ahead-A, 512k", 64, 512, bankAheadA, {&VideoState::isAheadA}, 0},
    {"aheadb", -1, 1, "Ahead-B, 512k", 64, 512, bankAheadB, {&VideoState::isAheadB}, 0},
    {"acumos", -1, 1, "Acumos, 512k", 4, 512, bankAcumos, {&VideoState::isAcumos}, 0},
    {"acumos", 256, 1, "Acumos, 256k", 4, 256, bankAcumos, {&VideoState::isAcumos}, 0},
    {"acumos", 1024, 1, "Acumos, 1024k", 4, 1024, bankAcumos, {&VideoState::isAcumos}, 0},
    {"acumos", 2048, 1, "Acumos, 2048k", 4, 2048, bankAcumos, {&VideoState::isAcumos}, 0},
    {"oak", -1, 1, "OAK, 512k", 64, 512, bankOak, {&VideoState::isOak}, 0},
    {"oak", 256, 1, "OAK, 256k", 64, 256, bankOak, {&VideoState::isOak}, 0},
    {"oak", 1024, 1, "OAK, 1024k", 64, 1024, bankOak, {&VideoState::isOak}, 0},
};

TEST(Detection, PlayerFindsEachCardWithItsMemoryUnitAndRoutine) {
    for (const Row& row : kRows) {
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
    const struct {
        const char* card;
        int vramKB;
        std::vector<int> pass;
    } cases[] = {
        {"ati", -1, {ATI}},
        {"ati", 1024, {ATI}},
        {"everex", 256, {EVEREX}},
        {"everex", -1, {EVEREX, TRIDENT}},
        {"everex", 1024, {EVEREX, TRIDENT}},
        {"compaq", -1, {COMPAQ}},
        {"ncr", -1, {NCR}},
        {"video7", -1, {VIDEO7}},
        {"genoa", -1, {GENOA}},
        {"cirrus", -1, {CIRRUS}},
        {"chipstech", -1, {CHIPS}},
        {"aheada", -1, {AHEAD}},
        {"aheadb", -1, {AHEAD}},
        {"acumos", -1, {ACUMOS}},
        {"acumos", 2048, {ACUMOS}},
        {"oak", -1, {OAK}},
        {"oak", 1024, {OAK}},
    };
    for (const auto& c : cases) {
        for (int t = 0; t < kTests; ++t) {
            Rig rig(c.card, {false, c.vramKB});
            bool own = false;
            for (int p : c.pass) own = own || p == t;
            EXPECT_EQ(runTest(Probe(t)), own)
                << c.card << " " << c.vramKB << " on the " << kTestNames[t] << " test";
        }
    }
}

// The Cirrus key shows in CR1F only while CR0C is 0; a probe that leaves
// CR0C alone writes the wrong key and finds no Cirrus.
TEST(Detection, CirrusKeyDependsOnTheStartAddress) {
    using namespace cardtest;
    Rig rig("cirrus");
    wr(0x3D4, 0x0C, 0x21);
    const uint8_t shown = rd(0x3D4, 0x1F);
    wr(0x3C4, 0x06, shown);
    EXPECT_EQ(rd(0x3C4, 0x06), 0x00);
    wr(0x3D4, 0x0C, 0x00);
    const uint8_t key = rd(0x3D4, 0x1F);
    EXPECT_NE(key, shown);
    wr(0x3C4, 0x06, key);
    EXPECT_EQ(rd(0x3C4, 0x06), 0x01);
    wr(0x3C4, 0x06, uint8_t((key << 4) | (key >> 4)));
    EXPECT_EQ(rd(0x3C4, 0x06), 0x00);
    wr(0x3D4, 0x1F, 0x00);  // read only
    EXPECT_EQ(rd(0x3D4, 0x1F), key);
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

}  // namespace
