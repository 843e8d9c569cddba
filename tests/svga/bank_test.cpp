// The bank-select routines, as the machine sees them: every port access,
// BIOS call and interrupt-flag change in order, and the bank recorded.
#include "svga/bank.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "svga/video_state.h"

namespace {

// A machine whose ports answer reads with fixed values, recording what the
// routine under test does.
class BankRoutines : public ::testing::Test {
protected:
    // The reset also puts bankRoutine back to bankNothing, so a test that wants a chip routine
    // behind BankSwitch has to set it itself.
    void SetUp() override {
        emu::setCurrent(&m);
        resetVideoState();
    }

    // Runs routine(n) with the given port read values and returns its
    // events, one text each.
    std::vector<std::string> run(BankRoutine routine, uint16_t n,
                                 const std::map<uint16_t, uint8_t>& reads = {}) {
        // Fixed answers show which bits a read-modify-write routine keeps. The mappings stay on m
        // after the run, and the ATI test maps 1CFh a second time and counts on the newer value
        // being read.
        for (const auto& [port, value] : reads) {
            uint8_t v = value;
            m.mapPorts(
                port, port, [v](uint16_t) { return v; }, nullptr);
        }
        // Events pile up on m over several runs in one test, so the old ones are dropped before
        // the routine is recorded.
        m.events.clear();
        m.recording = true;
        routine(n);
        m.recording = false;
        return describe(m.events);
    }

    // The texts use fixed-width hex so that the tables can be compared as plain strings, order
    // included.
    static std::vector<std::string> describe(const std::vector<emu::Event>& events) {
        std::vector<std::string> out;
        char text[64];
        for (const emu::Event& e : events) {
            switch (e.kind) {
                case emu::Event::PortOut:
                    snprintf(text, sizeof text, "out %03X %02X", e.port, e.value);
                    break;
                case emu::Event::PortOutW:
                    snprintf(text, sizeof text, "outw %03X %04X", e.port, e.value);
                    break;
                case emu::Event::PortIn:
                    snprintf(text, sizeof text, "in %03X", e.port);
                    break;
                case emu::Event::Int:
                    // For an interrupt event the port field holds the interrupt number.
                    snprintf(text, sizeof text, "int %02X ax %04X bx %04X dx %04X", e.port, e.regs.ax,
                             e.regs.bx, e.regs.dx);
                    break;
                case emu::Event::IrqOff:
                    snprintf(text, sizeof text, "cli");
                    break;
                case emu::Event::IrqOn:
                    snprintf(text, sizeof text, "sti");
                    break;
                default:
                    // This continues the for loop and so skips the push_back below; a break would
                    // push the text left over from the event before.
                    continue;  // interrupt returns and the rest say nothing new here
            }
            out.push_back(text);
        }
        return out;
    }

    // gtest builds a new fixture for each test, so mapped ports and events do not pass from one
    // test to the next.
    emu::Machine m;
};

// One call of one routine: the bank asked for, what the ports answer, and the accesses expected in
// return.
struct Case {
    const char* name;
    BankRoutine routine;
    uint16_t n;
    std::map<uint16_t, uint8_t> reads;
    std::vector<std::string> events;  // between cli and sti
};

TEST_F(BankRoutines, ProgramTheirChipsInOrderBetweenCliAndSti) {
    // A word write carries the register index in its low byte and the value in its high byte:
    // "outw 3CE 1009" puts 10h in index 09h. Several chips take the bank twice in one register:
    // Tseng 4000 bank 3 gives 33h, and Tseng 3000 bank 3 gives 5Bh, which is 01 011 011 in binary.
    // Trident flips bit 1, so bank 0 sends 02h and bank 2 sends 00h. Everex puts bit 0 of the bank
    // in bit 7 of the value read at 3C5h, and bit 1 inverted in bit 5 of the value read at 3CCh.
    const std::vector<Case> cases = {
        {"nothing", bankNothing, 7, {}, {}},
        {"tseng4000 3", bankTseng4000, 3, {}, {"out 3BF 03", "out 3D8 A0", "out 3CD 33"}},
        {"tseng4000 0x1F keeps the low nibble",
         bankTseng4000,
         0x1F,
         {},
         {"out 3BF 03", "out 3D8 A0", "out 3CD FF"}},
        {"tseng3000 3", bankTseng3000, 3, {}, {"out 3CD 5B"}},
        {"tseng3000 9 is bank 1", bankTseng3000, 9, {}, {"out 3CD 49"}},
        {"paradise 16", bankParadise, 16, {}, {"outw 3CE 050F", "outw 3CE 1009"}},
        {"compaq 0x123 sends the low byte", bankCompaq, 0x123, {}, {"outw 3CE 050F", "outw 3CE 2345"}},
        {"acumos 5", bankAcumos, 5, {}, {"outw 3C4 1206", "outw 3CE 0509"}},
        {"ncr 9", bankNcr, 9, {}, {"outw 3C4 0918", "outw 3C4 0019"}},
        {"genoa 3", bankGenoa, 3, {}, {"outw 3C4 5B06"}},
        {"genoa 0x25 drops the high bits", bankGenoa, 0x25, {}, {"outw 3C4 6D06"}},
        {"aheadb 3", bankAheadB, 3, {}, {"outw 3CE 200F", "outw 3CE 330D"}},
        {"oak 0x12", bankOak, 0x12, {}, {"outw 3DE 2211"}},
        {"chipstech 7",
         bankChipsTech,
         7,
         {},
         {"outw 46E8 001E", "outw 103 0080", "outw 46E8 000E", "outw 3D6 0710"}},
        {"trident 0",
         bankTrident,
         0,
         {{0x3CF, 0x01}},
         {"out 3CE 06", "in 3CF", "out 3CF 05", "out 3C4 0B", "out 3C5 00", "in 3C5", "outw 3C4 020E"}},
        {"trident 2",
         bankTrident,
         2,
         {{0x3CF, 0x04}},
         {"out 3CE 06", "in 3CF", "out 3CF 04", "out 3C4 0B", "out 3C5 00", "in 3C5", "outw 3C4 000E"}},
        {"everex 1",
         bankEverex,
         1,
         {{0x3C5, 0x15}, {0x3CC, 0x43}},
         {"out 3C4 08", "in 3C5", "outw 3C4 9508", "in 3CC", "out 3C2 63"}},
        {"everex 2",
         bankEverex,
         2,
         {{0x3C5, 0x95}, {0x3CC, 0x63}},
         {"out 3C4 08", "in 3C5", "outw 3C4 1508", "in 3CC", "out 3C2 43"}},
        {"everex 4 is bank 0",
         bankEverex,
         4,
         {{0x3C5, 0x95}, {0x3CC, 0x43}},
         {"out 3C4 08", "in 3C5", "outw 3C4 1508", "in 3CC", "out 3C2 63"}},
        {"video7 5",
         bankVideo7,
         5,
         {{0x3C5, 0xAB}, {0x3CC, 0x63}},
         {"outw 3C4 EA06", "outw 3C4 01F9", "out 3C4 F6", "in 3C5", "outw 3C4 A5F6", "in 3CC", "out 3C2 43"}},
        {"video7 0x1A uses the low nibble",
         bankVideo7,
         0x1A,
         {{0x3C5, 0x00}, {0x3CC, 0x43}},
         {"outw 3C4 EA06", "outw 3C4 00F9", "out 3C4 F6", "in 3C5", "outw 3C4 0AF6", "in 3CC", "out 3C2 63"}},
        {"aheada 5",
         bankAheadA,
         5,
         {{0x3CC, 0x43}, {0x3D0, 0xFF}},
         {"outw 3CE 200F", "in 3CC", "out 3C2 63", "out 3CF 00", "in 3D0", "outw 3CF FA00"}},
        {"aheada 0x12",
         bankAheadA,
         0x12,
         {{0x3CC, 0x63}, {0x3D0, 0x00}},
         {"outw 3CE 200F", "in 3CC", "out 3C2 43", "out 3CF 00", "in 3D0", "outw 3CF 0100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table lists only the chip accesses; the cli and sti that surround them in each case
        // are added here.
        std::vector<std::string> want = {"cli"};
        want.insert(want.end(), c.events.begin(), c.events.end());
        want.push_back("sti");
        EXPECT_EQ(run(c.routine, c.n, c.reads), want);
        // The record keeps the whole number asked for, even where the chip gets part of it: Tseng
        // 4000 bank 1Fh sends FFh but records 1Fh. bankNothing records its number too.
        EXPECT_EQ(videoState.currentBank, c.n);
    }
}

// The bank goes in bits 1 to 4 of register B2h. With FFh read back, bank 5 gives (FFh & E1h) | 0Ah
// = EBh.
TEST_F(BankRoutines, AtiReadsTheOldB2hAndKeepsItsOtherBits) {
    videoState.atiPort = 0x1CE;
    EXPECT_EQ(run(bankAti, 5, {{0x1CF, 0xFF}}),
              (std::vector<std::string>{"cli", "out 1CE B2", "in 1CF", "outw 1CE EBB2", "sti"}));
    EXPECT_EQ(videoState.currentBank, 5);
    // Bank bits above the fourth are dropped: 83h keeps only 3, which shifted left by one is 06h.
    EXPECT_EQ(run(bankAti, 0x83, {{0x1CF, 0x00}}),
              (std::vector<std::string>{"cli", "out 1CE B2", "in 1CF", "outw 1CE 06B2", "sti"}));
}

// The position is the bank's 64 KB offset counted in granules, so bank 3 at 4 KB is 3 * 64 / 4 =
// 48. A granularity of 0 counts as 64 KB. Bank 400h at 16 KB gives 1000h, although 400h * 64 =
// 10000h no longer fits 16 bits. Unlike the chip routines, this one records the position and not
// the bank number.
TEST_F(BankRoutines, VesaSetsWindowAInItsGranularityAndRecordsThePosition) {
    struct VesaCase {
        uint16_t granularityKB, n, position;
    } cases[] = {{4, 3, 48}, {64, 3, 3}, {0, 3, 3}, {16, 0x0400, 0x1000}};
    for (const VesaCase& c : cases) {
        SCOPED_TRACE(c.granularityKB);
        videoState.vesaGranularityKB = c.granularityKB;
        char call[64];
        snprintf(call, sizeof call, "int 10 ax 4F05 bx 0000 dx %04X", c.position);
        EXPECT_EQ(run(bankVesa, c.n), (std::vector<std::string>{"cli", call, "sti"}));
        EXPECT_EQ(videoState.currentBank, c.position);
    }
}

// BankSwitch does not skip a switch to the bank already recorded, so the second call must repeat
// the same port writes.
TEST_F(BankRoutines, TheSameBankTwiceProgramsTheChipTwice) {
    std::vector<std::string> once = run(bankTseng4000, 2);
    // run() left its own events on m; from here the recording is done by hand because it spans
    // three switches.
    m.events.clear();
    m.recording = true;
    BankSwitch(0);  // the select-nothing routine after reset: only cli, sti
    bankRoutine = bankTseng4000;
    BankSwitch(2);
    BankSwitch(2);
    m.recording = false;
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    std::vector<std::string> got = describe(m.events);
    // The first two events belong to BankSwitch(0), and everything after them must be two full
    // copies of the single run.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2),
              (std::vector<std::string>{"cli", "sti"}));
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), twice);
}

// The routines end with interrupts on rather than restoring the caller's flag, so code that calls
// one with interrupts off gets them back on.
TEST_F(BankRoutines, LeaveInterruptsEnabledWhateverTheyWere) {
    const BankRoutine all[] = {bankNothing,   bankVesa,      bankAti,       bankEverex, bankCompaq,
                               bankNcr,       bankTrident,   bankVideo7,    bankGenoa,  bankParadise,
                               bankChipsTech, bankTseng3000, bankTseng4000, bankAheadA, bankAheadB,
                               bankAcumos,    bankOak};
    for (BankRoutine r : all) {
        // Cleared again for each routine, since the one before it has just turned interrupts on.
        m.interruptsEnabled = false;
        r(1);
        EXPECT_TRUE(m.interruptsEnabled);
    }
}

TEST_F(BankRoutines, ResetStateSelectsNothingAndClearsTheRecord) {
    // Values other than zero, and a routine other than bankNothing, so that anything the reset
    // leaves out shows up below.
    videoState.bytesPerLine = 640;
    videoState.screenWidth = 640;
    videoState.screenHeight = 480;
    videoState.granularityKB = 4;
    videoState.isCirrus = 1;
    bankRoutine = bankTseng4000;
    resetVideoState();
    EXPECT_EQ(bankRoutine, &bankNothing);
    EXPECT_EQ(videoState.bytesPerLine, 0);
    EXPECT_EQ(videoState.screenWidth, 0);
    EXPECT_EQ(videoState.screenHeight, 0);
    EXPECT_EQ(videoState.granularityKB, 0);
    EXPECT_EQ(videoState.isCirrus, 0);
    // Goes through BankSwitch to show that the reset routine touches no port but still records the
    // bank.
    EXPECT_EQ(run([](uint16_t n) { BankSwitch(n); }, 9), (std::vector<std::string>{"cli", "sti"}));
    EXPECT_EQ(videoState.currentBank, 9);
}

}  // namespace
