// Saving and restoring the text screen on the emulated video BIOS: the
// saved value, and every BIOS call and data-area write of a restore in
// the order made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "emu/machine.h"
#include "emu/pc.h"
#include "emu/host_run.h"
#include "support/test_pc.h"

namespace {

// A PC with a VGA card and no extended memory. Passing false takes away the BIOS font information
// call, on which the row count depends.
std::unique_ptr<emu::Machine> makePc(bool fontCall = true) {
    emu::PcOptions o;
    o.card = "vga";
    o.xmsKB = 0;
    o.fontInfo = fontCall;
    auto m = ztest::startPc(o);
    // An ASSERT cannot stand in a function that returns a value, hence EXPECT.
    EXPECT_NE(m, nullptr);
    return m;
}

// Calls the video BIOS directly, not through the player, to prepare the screen a test starts from.
void bios(emu::Machine& m, uint16_t ax, uint16_t bx = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    m.interrupt(0x10, r);
}

// What the player itself did: its video BIOS calls and its writes to the
// BIOS data area (the BIOS's own writes inside a call are left out).
std::vector<std::string> playerActions(const emu::Machine& m) {
    std::vector<std::string> out;
    int depth = 0;
    char buf[64];
    for (const emu::Event& e : m.events) {
        if (e.kind == emu::Event::Int) {
            // The depth rises for every interrupt, not just 10h, because each return lowers it
            // again. Only a call made at depth 0 is the player's; one that the BIOS makes inside
            // it finds depth 1 and is skipped.
            if (depth++ == 0 && e.port == 0x10) {
                snprintf(buf, sizeof buf, "int10 ax=%04X bx=%04X cx=%04X", e.regs.ax, e.regs.bx, e.regs.cx);
                out.push_back(buf);
            }
        } else if (e.kind == emu::Event::IntReturn) {
            --depth;
        } else if (e.kind == emu::Event::MemWrite && depth == 0) {
            snprintf(buf, sizeof buf, "bda %04X=%02X", unsigned(e.addr), e.value);
            out.push_back(buf);
        }
    }
    return out;
}

// Plays the player's start-up on the screen as it stands, so the screen must be prepared before
// this call. The reset clears what an earlier case saved.
uint16_t savedAfterStart(emu::Machine& m) {
    resetTextScreen();
    hostrun::runGuarded(m, [] { saveTextMode(); });
    return savedTextMode;
}

TEST(TextScreen, SavedValueOfTheStartingScreen) {
    struct Case {
        const char* what;
        bool fontCall;
        std::vector<uint16_t> setup;  // INT 10h AX values made before the start
        uint16_t saved;
        uint16_t rows;
    };
    // The saved value has the mode in its low byte and 1 in its high byte for 50 rows. The last
    // case makes the same 50-row screen as the second, but without the font call it is taken for
    // 25 rows.
    for (const Case& c : {Case{"80x25 colour", true, {}, 0x0003, 25},
                          Case{"80x50 colour", true, {0x0003, 0x1112}, 0x0103, 50},
                          Case{"monochrome", true, {0x0007}, 0x0007, 25},
                          Case{"no font information call", false, {0x0003, 0x1112}, 0x0003, 25}}) {
        auto m = makePc(c.fontCall);
        for (uint16_t ax : c.setup) bios(*m, ax);
        EXPECT_EQ(savedAfterStart(*m), c.saved) << c.what;
        uint16_t rows = 0;
        hostrun::runGuarded(*m, [&] { rows = textRows(); });
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

TEST(TextScreen, RestoreOf25RowsSetsTheModeOnly) {
    auto m = makePc();
    ASSERT_EQ(savedAfterStart(*m), 0x0003);
    bios(*m, 0x0003);
    bios(*m, 0x1112);  // a 50-row screen that the restore must undo
    // Both bit groups are set beforehand so that the restore has something to clear.
    m->write8(0x410, uint8_t(m->read8(0x410) | 0x30));
    m->write8(0x487, uint8_t(m->read8(0x487) | 0x01));
    uint8_t equipment = m->read8(0x410), control = m->read8(0x487);
    // Switched on only now, which keeps the preparing calls out of the list.
    m->recording = true;
    hostrun::runGuarded(*m, [] { restoreTextMode(); });
    char eq[16], ctl[16];
    // Bits 4 and 5 of the equipment byte become 10, 80-column colour. The BIOS looks at them
    // during the mode set, so this write has to come first.
    snprintf(eq, sizeof eq, "bda 0410=%02X", (equipment & ~0x30) | 0x20);
    snprintf(ctl, sizeof ctl, "bda 0487=%02X", control & ~1);
    std::vector<std::string> expected = {eq, ctl, "int10 ax=0003 bx=0000 cx=0000"};
    EXPECT_EQ(playerActions(*m), expected);
    // This byte holds the number of rows less one.
    EXPECT_EQ(m->read8(0x484), 24);  // the mode set gave back 25 rows
}

TEST(TextScreen, RestoreOf50RowsLoadsTheFontAndSetsTheCursor) {
    auto m = makePc();
    bios(*m, 0x0003);
    bios(*m, 0x1112);
    ASSERT_EQ(savedAfterStart(*m), 0x0103);
    bios(*m, 0x0003);  // as a graphics play would have left it, in text
    uint8_t equipment = m->read8(0x410);
    m->recording = true;
    hostrun::runGuarded(*m, [] { restoreTextMode(); });
    char eq[16], ctl[16], ctlOn[16];
    snprintf(eq, sizeof eq, "bda 0410=%02X", (equipment & ~0x30) | 0x20);
    // Read after the restore, when bit 0 is on again. The other bits do not change, so both
    // expected writes can be built from it: off before the mode set, on after the font.
    uint8_t control = m->read8(0x487);
    snprintf(ctl, sizeof ctl, "bda 0487=%02X", control & ~1);
    snprintf(ctlOn, sizeof ctlOn, "bda 0487=%02X", control | 1);
    // The font information call comes after the font load, and the cursor steps follow only when
    // it reports more rows, as the last test shows.
    std::vector<std::string> expected = {eq,
                                         ctl,
                                         "int10 ax=0003 bx=0000 cx=0000",
                                         "int10 ax=1112 bx=0000 cx=0000",
                                         "int10 ax=1130 bx=0000 cx=0000",
                                         ctlOn,
                                         "int10 ax=0100 bx=0000 cx=0607",
                                         "int10 ax=1200 bx=0020 cx=0000"};
    EXPECT_EQ(playerActions(*m), expected);
    EXPECT_EQ(control & 1, 1);
    EXPECT_EQ(m->read8(0x484), 49);
}

TEST(TextScreen, MonochromeSetsTheEquipmentBitsBeforeTheMode) {
    auto m = makePc();
    bios(*m, 0x0007);
    ASSERT_EQ(savedAfterStart(*m), 0x0007);
    // Leaves the monochrome mode, so that the restore has to bring it back.
    bios(*m, 0x0003);
    m->recording = true;
    hostrun::runGuarded(*m, [] { restoreTextMode(); });
    std::vector<std::string> actions = playerActions(*m);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].substr(0, 9), "bda 0410=");
    // The value follows the nine characters "bda 0410=". Monochrome needs both bits set.
    EXPECT_EQ(std::stoi(actions[0].substr(9), nullptr, 16) & 0x30, 0x30);
    EXPECT_EQ(actions[2], "int10 ax=0007 bx=0000 cx=0000");
    EXPECT_EQ(m->read8(0x449), 7);
}

TEST(TextScreen, ManyRowsAskedButTheBiosStaysAt25) {
    auto m = makePc(false);
    m->write8(0x487, 0x61);
    m->recording = true;
    // Asks for 50 rows directly, since saving on this machine would give 0003h.
    hostrun::runGuarded(*m, [] { setTextMode(0x0103); });
    std::vector<std::string> actions = playerActions(*m);
    // The list ends with the font information call: no cursor shape is set, and bit 0, cleared
    // from 61h to 60h, stays off.
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[1], "bda 0487=60");
    EXPECT_EQ(actions[3], "int10 ax=1112 bx=0000 cx=0000");
    EXPECT_EQ(actions[4], "int10 ax=1130 bx=0000 cx=0000");
    EXPECT_EQ(m->read8(0x487) & 1, 0);
}

}  // namespace
