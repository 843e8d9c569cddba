// HiColor card detection and the DAC type text, on the emulated cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hicolor/hicolor.h"
#include "hicolor_support.h"

namespace {

using hicolortest::CardRig;

// Gives the card an ATI BIOS signature and a BIOS that answers the mode 72h
// query, on top of whatever it is.
void addAtiBios(CardRig& rig) {
    const char sig[] = "761295520";
    // Copies the nine digits without the terminating zero, so the ROM byte after them keeps its
    // value.
    for (int i = 0; i < 9; ++i) rig.card->rom[0x31 + i] = uint8_t(sig[i]);
    // The hook gets the service it replaces as bios and passes on what it does not answer, so the
    // card's other video calls work as before.
    rig.hookVideo([](Regs& r, const emu::Machine::Service& bios) {
        if (r.ax == 0x1272 && r.bx == 0x5506) {
            r.bp = 0x0400;
            return;
        }
        bios(r);
    });
}

// A VESA BIOS in front of the card's own.
void addVesaBios(CardRig& rig) {
    rig.hookVideo([](Regs& r, const emu::Machine::Service& bios) {
        if (r.ax == 0x4F00) {
            // AX = 004Fh is the VESA answer for a supported call that succeeded. Just this one
            // query is answered; the rest goes to the card's BIOS.
            r.ax = 0x004F;
            return;
        }
        bios(r);
    });
}

// Takes mode 72h out of the card's BIOS: neither the query nor the mode set
// answer.
void removeMode72(CardRig& rig) {
    rig.hookVideo([](Regs& r, const emu::Machine::Service& bios) {
        // Returning with the registers untouched is how a BIOS looks that does not know the
        // function.
        if (r.ax == 0x1272 || r.ax == 0x0072) return;
        bios(r);
    });
}

TEST(HiColorDetect, EachCardIsFoundAsItsKind) {
    struct Case {
        const char* card;
        bool dac;
        void (*extra)(CardRig&);
        uint16_t expect;
        const char* what;
    };
    // The cases with two matches fix the order of the search: VESA, then Tseng, then ATI. An
    // ET4000 with an ordinary DAC does not end it, so the ATI test still gets its turn.
    const Case cases[] = {
        {"vesa", false, nullptr, HICOLOR_VESA, "VESA BIOS"},
        {"atixl", false, nullptr, HICOLOR_ATIXL, "ATI with mode 72h"},
        {"vga", false, nullptr, HICOLOR_NONE, "plain VGA"},
        {"none", false, nullptr, HICOLOR_NONE, "no VGA BIOS"},
        {"atixl", false, removeMode72, HICOLOR_NONE, "ATI signature without mode 72h"},
        {"vga", false, addAtiBios, HICOLOR_ATIXL, "ATI test alone"},
        {"tseng4000", true, nullptr, HICOLOR_TSENG4000, "ET4000 with a HiColor DAC"},
        {"tseng4000", false, nullptr, HICOLOR_NONE, "ET4000 with an ordinary DAC"},
        {"tseng4000", false, addAtiBios, HICOLOR_ATIXL, "ET4000 with an ordinary DAC and the ATI test"},
        {"tseng4000", true, addVesaBios, HICOLOR_VESA, "VESA BIOS on an ET4000 with a HiColor DAC"},
        {"tseng4000", true, addAtiBios, HICOLOR_TSENG4000, "ET4000 with a HiColor DAC before the ATI test"},
    };
    std::string missing;
    for (const Case& c : cases) {
        // A card that is not built is noted and passed over, so the others are still tested; the
        // test then fails at the end with the names.
        if (!hicolortest::cardBuilt(c.card)) {
            missing += std::string(" ") + c.card;
            continue;
        }
        // A new rig for each case, since extra changes the ROM or the BIOS hooks.
        CardRig rig(c.card, c.dac);
        if (c.extra) c.extra(rig);
        // A leftover value, so that a search that finds nothing must also store its result and not
        // merely return it.
        HiColorCard = 77;
        EXPECT_EQ(detectHiColorCard(), c.expect) << c.what;
        EXPECT_EQ(HiColorCard, c.expect) << c.what;
    }
    if (!missing.empty()) FAIL() << "no such cards:" << missing;
}

TEST(HiColorDetect, AVesaBiosEndsTheSearch) {
    CardRig rig("vesa");
    rig.m.recording = true;
    EXPECT_EQ(detectHiColorCard(), HICOLOR_VESA);
    // One call with AH = 4Fh settles the search.
    EXPECT_EQ(rig.videoCallsAh(0x4F), 1);
    EXPECT_EQ(rig.m.events.size(), 2u);  // the call and its return: no port touched
}

TEST(HiColorDetect, TheDacIsTestedOnlyOnATseng) {
    CardRig rig("vga");
    // A HiColor DAC on a plain VGA: it would be noticed if the DAC were tested without a Tseng.
    rig.card->dac.hicolor = true;
    rig.m.recording = true;
    EXPECT_EQ(detectHiColorCard(), HICOLOR_NONE);
    // Accesses to 3BFh show that the Tseng test did run, so the untouched 3C6h below follows from
    // its result.
    EXPECT_GT(rig.portAccesses(0x3BF), 0);
    EXPECT_EQ(rig.portAccesses(0x3C6), 0);
    EXPECT_EQ(rig.videoCalls(0x1272), 0);  // no ATI signature: the BIOS is not asked
}

TEST(HiColorDetect, TsengProbeRestoresTheAttributeAndCrtcRegisters) {
    HICOLOR_NEED_CARD("tseng4000");
    CardRig rig("tseng4000", true);
    // The registers get known values before the probe. It must find the card, and so go all the
    // way through, and still leave both values in place.
    rig.card->attr.write(0x16, 0x25);
    rig.card->crtc.write(0x33, 0x03);
    EXPECT_EQ(probeTseng4000(), 1);
    EXPECT_EQ(rig.card->attr[0x16], 0x25);
    EXPECT_EQ(rig.card->crtc[0x33], 0x03);
}

TEST(HiColorDetect, DacProbeLeavesTheMaskAtFF) {
    struct Case {
        bool hicolor;
        uint16_t expect;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        CardRig rig("vga");
        rig.card->dac.hicolor = c.hicolor;
        // The mask starts at something other than FFh, which shows that the probe sets it to FFh
        // and does not put the old value back.
        rig.card->dac.mask = 0x3F;
        rig.card->dac.command = 0xA0;
        EXPECT_EQ(probeHiColorDac(), c.expect) << c.hicolor;
        EXPECT_EQ(rig.card->dac.mask, 0xFF) << c.hicolor;
        // Only a HiColor DAC is held to a cleared command register, which started at A0h.
        if (c.hicolor) EXPECT_EQ(rig.card->dac.command, 0x00);
    }
}

TEST(HiColorDetect, ProbesOneByOne) {
    CardRig vga("vga");
    EXPECT_EQ(probeVesaBios(), 0);
    EXPECT_EQ(probeTseng4000(), 0);
    EXPECT_EQ(probeAtiXl(), 0);
    // The earlier rig is still alive here; the probes work on the one built last.
    CardRig ati("atixl");
    EXPECT_EQ(probeVesaBios(), 0);
    EXPECT_EQ(probeTseng4000(), 0);
    EXPECT_EQ(probeAtiXl(), 1);
    CardRig vesa("vesa");
    EXPECT_EQ(probeVesaBios(), 1);
    EXPECT_EQ(probeAtiXl(), 0);
}

TEST(HiColorDacName, TextForEachAnswerOfTheBios) {
    HICOLOR_NEED_CARD("tseng4000");
    struct Case {
        uint16_t ax, bx;
        const char* text;  // null: no text
    };
    // AX = 0010h marks an answered query; with other values there is no text at all. The whole of
    // BX picks the text: 0002h, 0602h and 0802h share their low byte but differ in text. A BX
    // without a text is shown in hex without leading zeros, 0123h as 0x123.
    const Case cases[] = {
        {0x0010, 0x0000, "Ordinary (non-HiColor)"},
        {0x0010, 0x0001, "15bit (HiColor)"},
        {0x0010, 0x0002, "15/16bit (HiColor)"},
        {0x0010, 0x0602, "15/18bit (HiColor) (Genoa 7900sx)"},
        {0x0010, 0x0802, "15/24bit (HiColor) (Genoa 7900)"},
        {0x0010, 0x2401, "15bit (HiColor) (Speedstar)"},
        {0x0010, 0x0123, "UNKNOWN. BIOS returned: 0x123"},
        {0x0010, 0xFFFF, "UNKNOWN. BIOS returned: 0xffff"},
        {0x0010, 0x0003, "UNKNOWN. BIOS returned: 0x3"},
        {0x10F1, 0x0001, nullptr},  // not answered
        {0x0000, 0x0001, nullptr},
    };
    for (const Case& c : cases) {
        CardRig rig("tseng4000", true);
        rig.answerDacQuery(c.ax, c.bx);
        const char* text = dacTypeName();
        if (c.text)
            EXPECT_STREQ(text, c.text) << std::hex << c.bx;
        else
            EXPECT_EQ(text, nullptr) << std::hex << c.ax;
    }
}

TEST(HiColorDacName, UnknownWithoutATsengAndWithoutAskingTheBios) {
    for (const char* name : {"vesa", "atixl", "vga"}) {
        CardRig rig(name);
        rig.m.recording = true;
        // A text and not null, unlike a Tseng whose BIOS does not answer, and with no BIOS value
        // after it.
        EXPECT_STREQ(dacTypeName(), "UNKNOWN.") << name;
        // No interrupt of any number may be recorded, so the text comes without a BIOS call.
        for (const auto& e : rig.m.events) EXPECT_NE(e.kind, emu::Event::Int) << name;
    }
}

}  // namespace
