// Every card answers the chipset tests as its chip does: each test is done
// here by hand, with the port, BIOS and ROM accesses the player makes, on a
// freshly started card, and only the card's own test may pass.  Then the
// player's own detection names each card.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "card_rig.h"
#include "chipset_probes.h"
#include "hicolor/hicolor.h"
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
