// Detection on the ATI, Everex, Compaq, NCR, Video7, Genoa, Cirrus,
// Chips&Tech., Ahead, Acumos and OAK cards: the player's own detection
// names each card with its memory, bank unit and routine, at every memory
// size the card's chip can report; each card answers only its own chip's
// test when the tests are done one by one on a fresh card; none of them
// is taken for a HiColor card.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/card_rig.h"
#include "cards/chipset_probes.h"
#include "emu/pc.h"
#include "hicolor/hicolor.h"
#include "support/test_pc.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/video_state.h"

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

TEST(Cards2Detection, PlayerFindsEachCardWithItsMemoryUnitAndRoutine) {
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
TEST(Cards2Detection, EachCardPassesOnlyItsOwnChipsTest) {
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
TEST(Cards2Detection, CirrusKeyDependsOnTheStartAddress) {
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
TEST(Cards2Detection, BiosAndRomReportTheMemory) {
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
