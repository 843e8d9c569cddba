// HiColor bank selection, the indexed-register helper and the card and
// mode names; checked against what reaches the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "hicolor/hicolor.h"

namespace {

// The hardware accesses of a recording: ports and video BIOS calls.
std::vector<std::string> accesses(const emu::Machine& m) {
    // Gives one line of text per access, in the order of the recording, so that a test can compare
    // whole sequences.
    std::vector<std::string> out;
    char text[64];
    for (const auto& e : m.events) {
        switch (e.kind) {
            case emu::Event::PortOut: snprintf(text, sizeof text, "out %X %02X", e.port, e.value); break;
            case emu::Event::PortIn: snprintf(text, sizeof text, "in %X", e.port); break;
            // For an interrupt the port field holds the interrupt number.
            case emu::Event::Int:
                snprintf(text, sizeof text, "int %02X ax=%04X bx=%04X dx=%04X", e.port, e.regs.ax, e.regs.bx,
                         e.regs.dx);
                break;
            // This continues the loop over events, so other kinds, such as the return from a call,
            // add no line and the old text is not pushed twice.
            default: continue;
        }
        out.push_back(text);
    }
    return out;
}

// A machine with just the ATI register pair mapped. b2 stands for the register behind the data
// port whatever index was written; the index shows only in the recorded events.
class HiColorBank : public ::testing::Test {
protected:
    void SetUp() override {
        emu::setCurrent(&m);
        resetHiColor();
        // The ATI extended registers answer at 1CEh/1CFh with 11h in B2h.
        m.mapPorts(0x1CE, 0x1CF, [this](uint16_t p) { return uint8_t(p == 0x1CF ? b2 : 0xFF); },
                   [this](uint16_t p, uint8_t v) {
                       if (p == 0x1CF) b2 = v;
                   });
        // Switched on last, so the setup itself leaves no events.
        m.recording = true;
    }
    emu::Machine m;
    uint8_t b2 = 0x11;
};

TEST_F(HiColorBank, EachCardProgramsItsBankRegister) {
    struct Case {
        uint16_t card, granularity, bank;
        std::vector<std::string> expect;
    };
    // VESA counts in granules: bank 3 at 4 KB is 3 x 64 / 4 = 48 (30h). Tseng takes the bank in
    // both halves of the byte, 5 as 55h. ATI puts the low three bank bits at bits 1 to 3 and again
    // at 5 to 7, so 7 gives EEh; bank 17 loses its bit 4 and gives the 22h of bank 1.
    const Case cases[] = {
        {HICOLOR_VESA, 4, 3, {"int 10 ax=4F05 bx=0000 dx=0030"}},
        {HICOLOR_VESA, 64, 3, {"int 10 ax=4F05 bx=0000 dx=0003"}},
        {HICOLOR_VESA, 16, 255, {"int 10 ax=4F05 bx=0000 dx=03FC"}},
        // A mode information that gives no granularity: 64 KB steps.
        {HICOLOR_VESA, 0, 3, {"int 10 ax=4F05 bx=0000 dx=0003"}},
        {HICOLOR_TSENG4000, 0, 5, {"out 3CD 55"}},
        {HICOLOR_TSENG4000, 0, 0, {"out 3CD 00"}},
        {HICOLOR_TSENG4000, 0, 15, {"out 3CD FF"}},
        {HICOLOR_ATIXL, 0, 1, {"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF 22"}},
        {HICOLOR_ATIXL, 0, 7, {"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF EE"}},
        // Bank bit 3 goes to bits 4 and 0: the second half of 1 MB.
        {HICOLOR_ATIXL, 0, 8, {"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF 11"}},
        {HICOLOR_ATIXL, 0, 9, {"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF 33"}},
        {HICOLOR_ATIXL, 0, 15, {"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF FF"}},
        {HICOLOR_ATIXL, 0, 17, {"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF 22"}},
        {HICOLOR_NONE, 0, 4, {}},
        {7, 0, 4, {}},
    };
    for (const Case& c : cases) {
        // Forgets the mapped bank. Without this the second case, bank 3 again, would reach no
        // hardware.
        resetHiColor();
        m.events.clear();
        HiColorCard = c.card;
        hiColorWindowGranularityKB = c.granularity;
        atiExtendedPort = 0x1CE;
        selectHiColorBank(c.bank);
        EXPECT_EQ(accesses(m), c.expect) << "card " << c.card << " bank " << c.bank;
        // The bank is remembered even for the cards that get no access at all.
        EXPECT_EQ(mappedHiColorBank, c.bank);
    }
}

TEST_F(HiColorBank, OnlyAChangeOfBankReachesTheHardware) {
    HiColorCard = HICOLOR_TSENG4000;
    // 200 stands for no bank mapped yet. If it were 0, the first selection of bank 0 would be
    // taken for no change and skipped.
    EXPECT_EQ(mappedHiColorBank, 200);
    selectHiColorBank(0);  // the first selection after start
    selectHiColorBank(0);
    selectHiColorBank(2);
    selectHiColorBank(2);
    selectHiColorBank(0);
    EXPECT_EQ(accesses(m), (std::vector<std::string>{"out 3CD 00", "out 3CD 22", "out 3CD 00"}));
}

TEST_F(HiColorBank, ModifyIndexedRegisterKeepsTheBitsOutsideTheMask) {
    b2 = 0x5A;
    // The mask marks the bits to replace: 5Ah keeps 0Ah, 3Ch gives 30h, and together they make
    // 3Ah.
    modifyIndexedRegister(0x1CE, 0xB2, 0xF0, 0x3C);
    EXPECT_EQ(b2, 0x3A);
    EXPECT_EQ(accesses(m), (std::vector<std::string>{"out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF 3A"}));
    b2 = 0x11;
    // Bits 0 and 4 stay from 11h and the mask lets EEh through, which makes FFh.
    modifyIndexedRegister(0x1CE, 0xB2, 0xEE, 0xFF);
    EXPECT_EQ(b2, 0xFF);
    // An empty mask must leave the register as it was.
    modifyIndexedRegister(0x1CE, 0xB2, 0x00, 0x00);
    EXPECT_EQ(b2, 0xFF);
}

TEST(HiColorNames, CardsAndModes) {
    EXPECT_STREQ(hiColorCardName(0), "Unknown");
    EXPECT_STREQ(hiColorCardName(1), "VESA");
    EXPECT_STREQ(hiColorCardName(2), "Tseng 4000");
    EXPECT_STREQ(hiColorCardName(3), "ATI XL");
    EXPECT_STREQ(hiColorCardName(4), "Unknown");
    EXPECT_STREQ(hiColorCardName(0xFFFF), "Unknown");

    // Rows are cards 1 to 3, columns modes 0 to 6. Mode 6 is the first one past the names, and ATI
    // has one name for all of its modes.
    const char* const names[3][7] = {
        {"640x480x32k", "640x480x32k", "640x480x32k", "800x600x32k", "1024x768x32k", "1280x1024x32k", "Unknown"},
        {"640x350x32k", "640x400x32k", "640x480x32k", "800x600x32k", "1024x768x32k", "1280x1024x32k", "Unknown"},
        {"640x480x32k", "640x480x32k", "640x480x32k", "640x480x32k", "640x480x32k", "640x480x32k", "Unknown"},
    };
    for (uint16_t card = 1; card <= 3; ++card) {
        for (uint16_t mode = 0; mode <= 6; ++mode)
            EXPECT_STREQ(hiColorModeName(card, mode), names[card - 1][mode]) << card << " " << mode;
        EXPECT_STREQ(hiColorModeName(card, 0xFFFF), "Unknown");
    }
    // Mode 2 has a name on all three known cards, so the answer here depends on the card alone.
    for (uint16_t card : {0, 4}) EXPECT_STREQ(hiColorModeName(card, 2), "Unknown");
}

}  // namespace
