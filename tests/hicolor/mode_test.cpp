// Setting HiColor modes on the emulated cards, and bank selection reaching
// the memory the decoders mean.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/cards/vesa.h"
#include "hicolor/hicolor.h"
#include "hicolor_support.h"
#include "support/test_pc.h"

namespace {

using hicolortest::CardRig;

// One row is one call of setHiColorMode and the state it must leave behind. The height is looked
// at only when width is nonzero, so a row with width 0 makes no claim about the picture.
struct ModeCase {
    uint16_t mode;
    uint16_t result;
    uint16_t biosMode;      // the mode asked of the BIOS (0: none was asked for)
    uint16_t bytesPerLine;  // hiColorBytesPerLine afterwards
    uint16_t width, height; // the picture the card shows (0: not checked)
};

// The mode number of the last mode call: VESA 4F02h (BX), the Tseng HiColor
// call 10F0h (BL), the ATI mode set 0072h.
uint16_t modeAsked(const emu::Machine& m) {
    // Zero doubles as "no mode call seen", which is how ModeCase.biosMode uses it. The events are
    // there only if recording was switched on before the call under test.
    uint16_t asked = 0;
    for (const auto& e : m.events) {
        if (e.kind != emu::Event::Int || e.port != 0x10) continue;
        if (e.regs.ax == 0x4F02) asked = e.regs.bx;
        // Only BL is the mode number. BH carries over part of the DAC query's answer, so BX as a
        // whole could differ from the number in the table.
        if (e.regs.ax == 0x10F0) asked = lo(e.regs.bx);
        // This call carries its mode in AX itself, so the constant stands in for a number read
        // from another register.
        if (e.regs.ax == 0x0072) asked = 0x72;
    }
    return asked;
}

void checkModes(const char* card, bool dac, int vramKB, const std::vector<ModeCase>& cases) {
    for (const ModeCase& c : cases) {
        // A new machine for each row keeps the mode and the recorded events of one row out of the
        // next. Recording starts after the rig is built, so the events hold just what
        // setHiColorMode did.
        CardRig rig(card, dac, vramKB);
        rig.m.recording = true;
        EXPECT_EQ(setHiColorMode(c.mode, true), c.result) << card << " mode " << c.mode;
        EXPECT_EQ(modeAsked(rig.m), c.biosMode) << card << " mode " << c.mode;
        // With no mode call made, the card must still be in text mode 3. Rows that failed after a
        // mode call are not checked for this, since the ATI card does stay in its new mode.
        if (!c.biosMode) EXPECT_EQ(rig.card->currentMode, 3) << card << " mode " << c.mode;
        // This is a global that failed calls may also change, so it is compared in failing rows
        // too: VESA expects 0 for an unknown mode, the Tseng path 1280.
        EXPECT_EQ(hiColorBytesPerLine, c.bytesPerLine) << card << " mode " << c.mode;
        if (c.width) {
            emu::Picture p = rig.card->scanout();
            EXPECT_EQ(p.width, c.width) << card << " mode " << c.mode;
            EXPECT_EQ(p.height, c.height) << card << " mode " << c.mode;
        }
    }
}

TEST(HiColorMode, Vesa) {
    // At two bytes a pixel the pitch is twice the width, 640 * 2 = 1280 up to 1280 * 2 = 2560.
    // Mode 5 still expects 2560 although it fails, because the pitch is known from the mode
    // information before the mode call is refused.
    checkModes("vesa", false, -1,
               {{0, 1, 0x110, 1280, 640, 480},
                {1, 1, 0x110, 1280, 640, 480},
                {2, 1, 0x110, 1280, 640, 480},
                {3, 1, 0x113, 1600, 800, 600},
                {4, 1, 0x116, 2048, 1024, 768},
                {5, 0, 0x119, 2560, 0, 0},  // 2.5 MB of pixels on a 2 MB card: the BIOS refuses
                {6, 0, 0, 0, 0, 0},
                {0xFFFF, 0, 0, 0, 0, 0}});
    // 2560 * 1024 is 2,621,440 bytes, more than 2 MB (2,097,152) but well inside 4 MB, so the same
    // call now succeeds.
    checkModes("vesa", false, 4096, {{5, 1, 0x119, 2560, 1280, 1024}});
}

// The card is built by hand rather than through CardRig to give it a 4 KB granularity and a pitch
// wider than the 1280 bytes that 640 pixels need. A setter that computed the pitch from the width
// would fail here.
TEST(HiColorMode, VesaModeInformationGivesPitchAndGranularity) {
    emu::Machine m;
    auto owned = std::make_unique<emu::VesaCard>(2048, 4);
    // Taken before the move below. The machine owns the card from then on, and the pointer stays
    // good as long as the machine lives.
    emu::VesaCard* card = owned.get();
    card->setPitch(0x110, 2048);
    ztest::plugTestCard(m, std::move(owned));
    ASSERT_EQ(setHiColorMode(2, true), 1);
    EXPECT_EQ(hiColorBytesPerLine, 2048);
    EXPECT_EQ(hiColorWindowGranularityKB, 4);
    selectHiColorBank(3);
    // Window positions count in granules: bank 3 starts at 3 * 64 = 192 KB, and 192 / 4 = 48.
    EXPECT_EQ(card->windowPosition(), 48);
    pokeW(makeFar(0xA000, 0x0010), 0x7C1F);
    // The word is stored low byte first, so 7C1Fh shows up as 1Fh and then 7Ch, at offset 10h of
    // bank 3.
    EXPECT_EQ(card->vram[3 * 65536 + 0x10], 0x1F);
    EXPECT_EQ(card->vram[3 * 65536 + 0x11], 0x7C);
}

TEST(HiColorMode, VesaGranularityOfZeroMovesInWholeBanks) {
    CardRig rig("vesa");
    rig.hookVideo([](Regs& r, const emu::Machine::Service& bios) {
        // The function number and the buffer address are noted before the BIOS runs, because the
        // call returns its status in AX. The granularity word at offset 4 of the filled block is
        // then overwritten with 0.
        const bool info = r.ax == 0x4F01;
        uint32_t at = (uint32_t(r.es) << 4) + r.di;
        bios(r);
        if (info) emu::current().write16(at + 4, 0);
    });
    ASSERT_EQ(setHiColorMode(2, true), 1);
    EXPECT_EQ(hiColorWindowGranularityKB, 0);
    selectHiColorBank(3);
    // With no granularity to divide by, the bank number itself is the window position: 3 here,
    // where a granularity of 4 KB gives 48.
    EXPECT_EQ(static_cast<emu::VesaCard*>(rig.card)->windowPosition(), 3);
}

TEST(HiColorMode, VesaBiosRefusals) {
    struct Case {
        uint16_t failAx;  // the call that fails
        uint16_t bytesPerLine;
    };
    // When the information call fails the pitch ends up 0. When the mode call fails, the
    // information has already been read, and its 1280 stays although no mode was set.
    for (const Case& c : {Case{0x4F01, 0}, Case{0x4F02, 1280}}) {
        CardRig rig("vesa");
        rig.hookVideo([c](Regs& r, const emu::Machine::Service& bios) {
            if (r.ax == c.failAx) {
                // AL = 4Fh says that the function exists and AH = 01h that it failed. The call
                // never gets to the card's own BIOS, so the mode cannot change behind the refusal.
                r.ax = 0x014F;
                return;
            }
            bios(r);
        });
        // A value no mode produces, so that a pitch set to 0 can be told from one left untouched.
        hiColorBytesPerLine = 999;
        EXPECT_EQ(setHiColorMode(2, true), 0) << std::hex << c.failAx;
        EXPECT_EQ(hiColorBytesPerLine, c.bytesPerLine) << std::hex << c.failAx;
        EXPECT_EQ(rig.card->currentMode, 3);
    }
    // A mode information without bytes per line: no mode is set.
    CardRig rig("vesa");
    // Offset 10h of the mode information is the bytes per scan line. The call itself still reports
    // success, so the setter has to notice the 0 on its own.
    rig.hookVideo([](Regs& r, const emu::Machine::Service& bios) {
        const bool info = r.ax == 0x4F01;
        uint32_t at = (uint32_t(r.es) << 4) + r.di;
        bios(r);
        if (info) emu::current().write16(at + 0x10, 0);
    });
    rig.m.recording = true;
    EXPECT_EQ(setHiColorMode(2, true), 0);
    EXPECT_EQ(rig.videoCalls(0x4F02), 0);
}

TEST(HiColorMode, Tseng4000) {
    HICOLOR_NEED_CARD("tseng4000");
    // The BIOS numbers do not rise with the mode: 400 lines is 2Fh but 480 lines is 2Eh. Modes 3
    // and 4 share 30h, and the refused modes leave a pitch of 1280 without any mode call.
    checkModes("tseng4000", true, -1,
               {{0, 1, 0x2D, 1280, 640, 350},
                {1, 1, 0x2F, 1280, 640, 400},
                {2, 1, 0x2E, 1280, 640, 480},
                {3, 1, 0x30, 1600, 800, 600},
                {4, 1, 0x30, 1600, 800, 600},
                {5, 0, 0, 1280, 0, 0},
                {6, 0, 0, 1280, 0, 0},
                {0xFFFF, 0, 0, 1280, 0, 0}});
}

TEST(HiColorMode, Tseng4000FailsBeforeAnyModeIsSet) {
    HICOLOR_NEED_CARD("tseng4000");
    // Mode 5: after the DAC query, before the mode call.
    {
        CardRig rig("tseng4000", true);
        rig.m.recording = true;
        EXPECT_EQ(setHiColorMode(5, true), 0);
        EXPECT_EQ(rig.videoCalls(0x10F1), 1);
        EXPECT_EQ(rig.videoCalls(0x10F0), 0);
    }
    // A BIOS that reports an ordinary DAC (or does not answer): every mode fails.
    struct Case {
        uint16_t ax, bx;
    };
    // The first pair answers the query but gives 0 in BX. The second hands AX back as it was sent,
    // which means unanswered, with a nonzero BX, so a setter that looked at BX alone would wrongly
    // go on.
    for (const Case& c : {Case{0x0010, 0x0000}, Case{0x10F1, 0x0001}}) {
        for (uint16_t mode = 0; mode <= 5; ++mode) {
            CardRig rig("tseng4000", true);
            rig.answerDacQuery(c.ax, c.bx);
            rig.m.recording = true;
            EXPECT_EQ(setHiColorMode(mode, true), 0) << mode;
            EXPECT_EQ(rig.videoCalls(0x10F0), 0) << mode;
            EXPECT_EQ(rig.card->currentMode, 3) << mode;
        }
    }
}

TEST(HiColorMode, Tseng4000ModeCallKeepsTheDacAnswerInBh) {
    HICOLOR_NEED_CARD("tseng4000");
    CardRig rig("tseng4000", true);
    uint16_t seenBx = 0;
    rig.hookVideo([&seenBx](Regs& r, const emu::Machine::Service& bios) {
        if (r.ax == 0x10F1) {
            bios(r);
            // The real answer is kept except for BH, which gets a value that can be recognised
            // later. The mode call must then arrive as BH = 06h from the answer and BL = 2Eh for
            // mode 2, together 062Eh.
            r.bx = makeWord(0x06, lo(r.bx));
            return;
        }
        if (r.ax == 0x10F0) seenBx = r.bx;
        bios(r);
    });
    setHiColorMode(2, true);
    EXPECT_EQ(seenBx, 0x062E);
}

TEST(HiColorMode, AtiXl) {
    // Mode 72h is set whatever number is asked for, and a number above 4 is refused only
    // afterwards. That is why the failing rows still name a BIOS mode and a 640x480 picture.
    checkModes("atixl", false, -1,
               {{0, 1, 0x72, 1280, 640, 480},
                {1, 1, 0x72, 1280, 640, 480},
                {2, 1, 0x72, 1280, 640, 480},
                {3, 1, 0x72, 1280, 640, 480},
                {4, 1, 0x72, 1280, 640, 480},
                {5, 0, 0x72, 1280, 640, 480},  // mode 72h stays set
                {6, 0, 0x72, 1280, 640, 480},
                {0xFFFF, 0, 0x72, 1280, 640, 480}});
    CardRig rig("atixl");
    // Cleared first so that a write by the setter shows. The refused call must leave it at 0, and
    // the accepted one after it on the same card fills it in.
    atiExtendedPort = 0;
    setHiColorMode(5, true);
    EXPECT_EQ(atiExtendedPort, 0);  // not read when the call fails
    setHiColorMode(4, true);
    EXPECT_EQ(atiExtendedPort, 0x01CE);
}

TEST(HiColorMode, NoCardNoMode) {
    for (const char* name : {"vga", "none"}) {
        CardRig rig(name);
        for (uint16_t mode = 0; mode <= 6; ++mode) EXPECT_EQ(setHiColorMode(mode, true), 0) << name << mode;
        EXPECT_EQ(HiColorCard, HICOLOR_NONE);
    }
}

TEST(HiColorMode, CheckCardRepeatsTheCardsTestOnlyWhenOn) {
    struct Case {
        const char* card;
        bool dac;
        // A plain function pointer is enough, as the lambdas below capture nothing. Each picks out
        // one event that the card's detection test causes.
        bool (*counted)(const emu::Event&);
    };
    auto vesaCall = [](const emu::Event& e) { return e.kind == emu::Event::Int && e.regs.ax == 0x4F00; };
    auto atiCall = [](const emu::Event& e) { return e.kind == emu::Event::Int && e.regs.ax == 0x1272; };
    auto tsengKey = [](const emu::Event& e) { return e.kind == emu::Event::PortOut && e.port == 0x3BF; };
    const Case cases[] = {{"vesa", false, vesaCall}, {"atixl", false, atiCall}, {"tseng4000", true, tsengKey}};
    // Cards that are not built are collected and reported at the end, so one missing card does not
    // keep the others from being tested.
    std::string missing;
    for (const Case& c : cases) {
        if (!hicolortest::cardBuilt(c.card)) {
            missing += std::string(" ") + c.card;
            continue;
        }
        for (bool check : {true, false}) {
            CardRig rig(c.card, c.dac);
            rig.m.recording = true;
            EXPECT_EQ(setHiColorMode(2, check), 1) << c.card << check;
            int n = 0;
            for (const auto& e : rig.m.events) n += c.counted(e) ? 1 : 0;
            // One run of the card's test happens either way, and checkCard adds a second.
            EXPECT_EQ(n, check ? 2 : 1) << c.card << " checkCard " << check;
        }
    }
    if (!missing.empty()) FAIL() << "no such cards:" << missing;
}

TEST(HiColorMode, ASetterOnTheWrongCard) {
    // With the check, the setter stops before any mode call; without it,
    // the other card's BIOS does not answer the call.
    struct Case {
        const char* card;
        uint16_t (*setter)(uint16_t, bool);
        // The first BIOS call the setter makes once past its card test. For VESA this is the mode
        // information call and for Tseng the DAC query, not the call that sets the mode.
        uint16_t modeCall;
    };
    const Case cases[] = {
        {"vesa", setAtiHiColorMode, 0x0072},
        {"vesa", setTsengHiColorMode, 0x10F1},
        {"atixl", setVesaHiColorMode, 0x4F01},
        {"atixl", setTsengHiColorMode, 0x10F1},
        {"vga", setAtiHiColorMode, 0x0072},
    };
    for (const Case& c : cases) {
        for (bool check : {true, false}) {
            CardRig rig(c.card);
            rig.m.recording = true;
            // The setter is called directly, without setHiColorMode choosing it for the card. It
            // must return 0 both ways; the count below tells whether it stopped at its own check
            // or at the unanswered call.
            EXPECT_EQ(c.setter(2, check), 0) << c.card << std::hex << c.modeCall;
            EXPECT_EQ(rig.videoCalls(c.modeCall), check ? 0 : 1) << c.card << std::hex << c.modeCall;
            EXPECT_EQ(rig.card->currentMode, 3) << c.card;
        }
    }
}

TEST(HiColorMode, TsengCheckTestsTheDacFirst) {
    CardRig rig("vga");  // an ordinary DAC: the Tseng test is not reached
    rig.m.recording = true;
    EXPECT_EQ(setTsengHiColorMode(2, true), 0);
    // The DAC test reads or writes 3C6h, so accesses there show that it ran. None at 3BFh shows
    // that its failure ended the check before the Tseng key was written.
    EXPECT_GT(rig.portAccesses(0x3C6), 0);
    EXPECT_EQ(rig.portAccesses(0x3BF), 0);
    EXPECT_EQ(rig.videoCalls(0x10F1), 0);
}

// Each card's bank selection reaches the bank the decoders mean: a word
// written at A000:0000 after selecting bank b lands at b * 64 KB.
TEST(HiColorMode, BanksReachTheirMemory) {
    struct Case {
        const char* card;
        bool dac;
        std::vector<uint16_t> banks;
    };
    const Case cases[] = {
        {"vesa", false, {0, 1, 7, 9, 15, 31}},
        {"atixl", false, {0, 1, 7, 8, 9, 15}},
        {"tseng4000", true, {0, 1, 7, 9, 15}},
    };
    std::string missing;
    for (const Case& c : cases) {
        if (!hicolortest::cardBuilt(c.card)) {
            missing += std::string(" ") + c.card;
            continue;
        }
        CardRig rig(c.card, c.dac);
        ASSERT_EQ(setHiColorMode(2, true), 1) << c.card;
        for (uint16_t b : c.banks) {
            selectHiColorBank(b);
            // The last word of the window is used, and the value differs from bank to bank so that
            // a wrong bank cannot pass. Bank 9 gets 1009h at 9 * 65536 + FFFEh = 9FFFEh.
            pokeW(makeFar(0xA000, 0xFFFE), uint16_t(0x1000 + b));
            uint32_t a = uint32_t(b) * 65536 + 0xFFFE;
            EXPECT_EQ(rig.card->vram[a] | (rig.card->vram[a + 1] << 8), 0x1000 + b) << c.card << " bank " << b;
            // Read back through the window as well, since a card may select its read bank and its
            // write bank separately.
            EXPECT_EQ(peekW(makeFar(0xA000, 0xFFFE)), 0x1000 + b) << c.card << " bank " << b << " read back";
        }
    }
    if (!missing.empty()) FAIL() << "no such cards:" << missing;
}

}  // namespace
