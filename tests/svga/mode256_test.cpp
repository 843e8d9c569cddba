// 256-colour mode setting on the emulated adapters: the memory limits, the
// VGA fall-back, the height rules, the geometry each chipset's BIOS mode
// gets, the clear of all banks, and the requests that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "emu/pc.h"
#include "emu/cards/vesa.h"
#include "emu/vga/vga_card.h"
#include "support.h"
#include "support/test_pc.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"

namespace {

// Owns the machine and gives short access to it. vram() throws std::bad_cast when the plugged card
// is not a VgaCard.
struct Pc {
    std::unique_ptr<emu::Machine> machine;
    emu::Machine& m() { return *machine; }
    emu::VideoMemory& vram() { return dynamic_cast<emu::VgaCard&>(*machine->card()).vram; }
};

// The pointer inside is null when the PC cannot be built, and m() does not check for that, which
// is why tests ask for the card before calling this.
Pc startPc(const std::string& card, int vramKB = -1) { return Pc{ztest::startPc(ztest::cardPc(card, vramKB))}; }

// The mode-set calls (INT 10h AH=00h, AX=4F02h, AX=0070h, AX=6F05h) of a
// recorded run, as "ax/bx".
std::vector<std::string> modeCalls(const std::vector<emu::Event>& events) {
    std::vector<std::string> calls;
    for (const emu::Event& e : events) {
        // For an interrupt event the port field holds the interrupt number, here the video BIOS.
        if (e.kind != emu::Event::Int || e.port != 0x10) continue;
        const uint16_t ax = e.regs.ax;
        if (hi(ax) == 0x00 || ax == 0x4F02 || ax == 0x0070 || ax == 0x6F05) {
            char b[16];
            // BX is printed only for the calls that carry the mode in it, as in "4F02/105". For a
            // plain AH=00h set it is whatever the caller left there, so a 0 stands in its place:
            // "0038/0".
            std::snprintf(b, sizeof b, "%04X/%X", ax, ax == 0x4F02 || ax == 0x0070 || ax == 0x6F05 ? e.regs.bx : 0);
            calls.push_back(b);
        }
    }
    return calls;
}

// The size and pitch as the player records them, which can differ from the picture the card shows.
struct Geometry {
    uint16_t width, height, bytesPerLine;
    bool operator==(const Geometry& o) const {
        return width == o.width && height == o.height && bytesPerLine == o.bytesPerLine;
    }
};
// Lets gtest print a mismatch as 640x480/1024.
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << g.width << "x" << g.height << "/" << g.bytesPerLine;
}
Geometry geometry() { return {videoState.screenWidth, videoState.screenHeight, videoState.bytesPerLine}; }

// One request and what must come of it. A shown size of 0 means that the card shows just the
// recorded geometry.
struct ModeRow {
    const char* card;
    int vramKB;
    int16_t request;
    int16_t result;
    const char* call;  // the mode set, "ax/bx"
    Geometry geometry;
    uint16_t shownWidth = 0, shownHeight = 0;  // the BIOS mode's own picture where it differs
};

// The request is lowered to what the memory holds, and the mode the BIOS
// then sets is the one recorded.
TEST(SetMode256, LowersTheRequestToTheMemoryAndRecordsTheModeSet) {
    // A mode steps down until the memory limit allows it: VESA with 512 KB turns request 5 into 3.
    // The limit for mode 4 lies above 768 KB, although 1024 * 768 is exactly that many bytes, so
    // the 768 KB row also ends at 3. The result is the player's mode number and not a promise of
    // size: Paradise answers 3 and shows 640x480.
    const ModeRow rows[] = {
        {"vesa", 1024, 5, 4, "4F02/105", {1024, 768, 1024}},
        {"vesa", 512, 5, 3, "4F02/103", {800, 600, 800}},
        {"vesa", 256, 2, 1, "4F02/100", {640, 400, 640}},
        {"vesa", 768, 4, 3, "4F02/103", {800, 600, 800}},
        {"vesa", 2048, 5, 5, "4F02/107", {1280, 1024, 1280}},
        {"tseng4000", 1024, 5, 4, "0038/0", {1024, 768, 1024}},
        {"tseng4000", 1024, 2, 2, "002E/0", {640, 480, 640}},
        {"tseng3000", 512, 3, 3, "0030/0", {800, 600, 800}},
        {"paradise", 512, 3, 3, "005F/0", {640, 480, 640}},  // 640x480 stands in for 800x600
        {"paradise", 512, 5, 3, "005F/0", {640, 480, 640}},
        {"paradise", 512, 1, 1, "005E/0", {640, 400, 640}},
        {"trident8900", 1024, 4, 4, "0062/0", {1024, 768, 1024}},
        {"trident", -1, 4, 3, "005E/0", {800, 600, 800}},
        {"ati", 1024, 4, 4, "0064/0", {1024, 768, 1024}},
        {"video7", 1024, 4, 4, "6F05/6A", {1024, 768, 1024}},
        {"oak", 1024, 4, 4, "0054/0", {800, 480, 800}, 800, 600},  // 800x600 stands in
        {"everex", 512, 3, 3, "0070/31", {800, 600, 800}},
        {"compaq", 512, 3, 3, "002E/0", {640, 480, 1024}},  // one pitch for the one BIOS mode
        {"compaq", 512, 1, 1, "002E/0", {640, 400, 1024}, 640, 480},
        {"ncr", 512, 3, 3, "005C/0", {800, 600, 800}},
        {"genoa", 512, 3, 3, "005E/0", {800, 600, 800}},
        {"chipstech", 512, 3, 3, "007B/0", {800, 600, 800}},
        {"aheada", 512, 3, 3, "0062/0", {800, 600, 800}},
        {"aheadb", 512, 2, 2, "0061/0", {640, 480, 640}},
    };
    svgatest::MissingCards missing;
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(std::string(row.card) + " " + std::to_string(row.vramKB) + " mode " +
                     std::to_string(row.request));
        // A card that is not there is noted and passed over, so the other rows still run before
        // the list is handed on after the loop.
        if (missing.missing(row.card)) continue;
        // A new PC for each row resets the player's records, so detection runs afresh on that
        // card.
        Pc pc = startPc(row.card, row.vramKB);
        pc.m().recording = true;
        EXPECT_EQ(setMode256(row.request), row.result);
        pc.m().recording = false;
        EXPECT_EQ(videoState.modeNumber, row.result);
        EXPECT_EQ(modeCalls(pc.m().events), std::vector<std::string>{row.call});
        EXPECT_EQ(geometry(), row.geometry);
        // The scanout is the card's own view of the mode, checked apart from what the player
        // recorded.
        const emu::Picture pic = pc.m().card()->scanout();
        EXPECT_TRUE(pic.graphics);
        // Oak is such a case: 800x480 is recorded while the card shows 800x600.
        EXPECT_EQ(pic.width, row.shownWidth ? row.shownWidth : row.geometry.width);
        EXPECT_EQ(pic.height, row.shownHeight ? row.shownHeight : row.geometry.height);
    }
    REQUIRE_CARDS(missing);
}

TEST(SetMode256, WithoutSuperVgaFallsBackToTheVgaModes) {
    REQUIRE_CARD("vga");
    struct Case {
        int16_t request, result;
        Geometry geometry;
    };
    // Only request 6 keeps its number; its pitch of 90 is 360 / 4, as four pixels share one
    // address. The others fall to mode 0, even 7 and -1, which are refused once a SuperVGA is
    // found.
    const Case cases[] = {
        {3, 0, {320, 200, 320}}, {6, 6, {360, 480, 90}}, {7, 0, {320, 200, 320}},
        {-1, 0, {320, 200, 320}}, {0, 0, {320, 200, 320}}, {1, 0, {320, 200, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Pc pc = startPc("vga");
        EXPECT_EQ(setMode256(c.request), c.result);
        EXPECT_EQ(videoState.modeNumber, c.result);
        EXPECT_EQ(geometry(), c.geometry);
        EXPECT_EQ(videoState.granularityKB, 64);
        const emu::Picture pic = pc.m().card()->scanout();
        EXPECT_EQ(pic.width, c.geometry.width);
        EXPECT_EQ(pic.height, c.geometry.height);
    }
}

// With no VGA even the plain modes 0 and 6 are refused. The geometry must stay at the zeros of a
// fresh start, and no mode call may reach the BIOS.
TEST(SetMode256, WithoutVgaRefusesEveryRequestAndSetsNothing) {
    REQUIRE_CARD("none");
    for (int16_t request : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
        Pc pc = startPc("none");
        pc.m().recording = true;
        EXPECT_EQ(setMode256(request), -1) << request;
        pc.m().recording = false;
        EXPECT_EQ(videoState.modeNumber, -1);
        EXPECT_TRUE(modeCalls(pc.m().events).empty()) << request;
        EXPECT_EQ(geometry(), (Geometry{0, 0, 0}));
    }
}

// The valid numbers are 0 to 6. 7 and -1 lie just outside, while 100 and -32768 test the range far
// from its ends.
TEST(SetMode256, WithSuperVgaRefusesNumbersOutsideTheTable) {
        for (int16_t request : {7, -1, 100, -32768}) {
        Pc pc = startPc("vesa", 1024);
        pc.m().recording = true;
        EXPECT_EQ(setMode256(request), -1) << request;
        pc.m().recording = false;
        EXPECT_EQ(videoState.modeNumber, -1);
        EXPECT_TRUE(modeCalls(pc.m().events).empty());
    }
}

// A BIOS whose mode sets leave the given rows and character height in the
// BIOS data area (put in front of the card's own).
void biosLeaves(emu::Machine& m, uint8_t rowsMinusOne, uint8_t charHeight) {
    // The new handler has to call the old one, but hookInterrupt hands that back only after the
    // handler has been built. Both therefore share this slot, which the assignment fills;
    // capturing the service by value would copy an empty one.
    auto prev = std::make_shared<emu::Machine::Service>();
    *prev = m.hookInterrupt(0x10, [&m, prev, rowsMinusOne, charHeight](Regs& r) {
        // Read before the old handler runs, because a BIOS call may return its status in AX: a
        // VESA call answers with 004Fh.
        const bool modeSet = hi(r.ax) == 0x00 || r.ax == 0x4F02;
        if (*prev) (*prev)(r);
        if (modeSet) {
            // Written after the old handler, so that the values it stored for the mode do not
            // replace these. 484h holds the number of rows less one, 485h the height of a
            // character.
            m.write8(0x484, rowsMinusOne);
            m.write8(0x485, charHeight);
        }
    });
}

TEST(SetMode256, HeightComesFromTheBiosDataAreaSnappedToTheMode) {
    struct Case {
        const char* card;
        int16_t mode;
        uint8_t rowsMinusOne, charHeight;
        uint16_t height;
    };
    // The height is rows times character height, snapped to one the mode allows. Mode 1 takes 25 *
    // 14 = 350 as it is and turns 30 * 16 = 480 into 400. Mode 3 turns 37 * 16 = 592 into 600 but
    // keeps 480. Mode 4 turns 350 into 480, and mode 5 gives 1024 even for 25 * 16 = 400.
    const Case cases[] = {
        {"vesa", 1, 24, 14, 350},      {"vesa", 1, 24, 16, 400},      {"vesa", 1, 29, 16, 400},
        {"tseng4000", 1, 24, 14, 350},
        {"vesa", 3, 36, 16, 600},      {"vesa", 3, 29, 16, 480},      {"vesa", 4, 47, 16, 768},
        {"vesa", 4, 24, 14, 480},      {"vesa", 2, 24, 14, 480},      {"vesa", 5, 24, 16, 1024},
    };
    svgatest::MissingCards missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " mode " + std::to_string(c.mode) + " rows " +
                     std::to_string(c.rowsMinusOne + 1) + "x" + std::to_string(c.charHeight));
        if (missing.missing(c.card)) continue;
        // 2048 KB leaves room for mode 5, which would otherwise be lowered and stop the test at
        // the ASSERT below.
        Pc pc = startPc(c.card, 2048);
        biosLeaves(pc.m(), c.rowsMinusOne, c.charHeight);
        ASSERT_EQ(setMode256(c.mode), c.mode);
        EXPECT_EQ(videoState.screenHeight, c.height);
    }
    REQUIRE_CARDS(missing);
}

TEST(SetMode256, TridentWithoutThe8900FlagSetsMode5EhForMode4) {
    REQUIRE_CARD("trident");
    for (bool biosSays768 : {false, true}) {
        Pc pc = startPc("trident");
        // Detection has to be done before memoryKB is changed by hand, as it sets that field
        // itself.
        ASSERT_EQ(detectChipset(), 1);
        ASSERT_EQ(videoState.isTrident8900, 0);
        videoState.memoryKB = 1024;  // a board with more memory than its version tells
        // 48 rows of 16 lines make 768, the height mode 4 would have.
        if (biosSays768) biosLeaves(pc.m(), 47, 16);
        pc.m().recording = true;
        EXPECT_EQ(setMode256(4), 4);
        pc.m().recording = false;
        EXPECT_EQ(modeCalls(pc.m().events), std::vector<std::string>{"005E/0"});
        // Width and pitch are those of mode 5Eh in both passes; only the height follows the BIOS
        // data area.
        EXPECT_EQ(geometry(), (Geometry{800, uint16_t(biosSays768 ? 768 : 480), 800}));
    }
}

// Fills video memory with a colour the clear must overwrite, right after
// the BIOS has set the mode (which clears it itself).
void dirtyAfterModeSet(Pc& pc) {
    // The same shared slot for the old handler as in biosLeaves.
    auto prev = std::make_shared<emu::Machine::Service>();
    // The handler keeps the machine's address and not the Pc, which is only a wrapper that may
    // move.
    emu::Machine* m = pc.machine.get();
    *prev = m->hookInterrupt(0x10, [m, prev](Regs& r) {
        const bool modeSet = hi(r.ax) == 0x00 || r.ax == 0x4F02;
        if (*prev) (*prev)(r);
        if (modeSet) {
            auto& v = dynamic_cast<emu::VgaCard&>(*m->card()).vram;
            // Done after the old handler, so the zeros found later can come only from the player's
            // own clear and not from the BIOS.
            std::fill(v.begin(), v.end(), 0xEE);
        }
    });
}

TEST(SetMode256, VesaModeInformationGivesPitchAndGranularity) {
    REQUIRE_CARD("vesa");
    struct Case {
        int16_t mode;
        uint16_t vesaMode;
        uint32_t pitch;
        uint16_t granularityKB;
        Geometry geometry;
    };
    // The pitch may exceed the width, as with 640 pixels on lines of 1024 bytes, and the recorded
    // bytesPerLine must follow the BIOS and not the width.
    const Case cases[] = {
        {4, 0x105, 1024, 4, {1024, 768, 1024}},
        {2, 0x101, 1024, 16, {640, 480, 1024}},
        {3, 0x103, 832, 64, {800, 600, 832}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Pc pc = startPc("vesa", 1024);
        auto& card = dynamic_cast<emu::VesaCard&>(*pc.m().card());
        card.granularityKB = c.granularityKB;
        card.setPitch(c.vesaMode, c.pitch);
        // The card's values and the hook must be in place before setMode256, which sets the mode
        // and clears the memory in one call.
        dirtyAfterModeSet(pc);
        ASSERT_EQ(setMode256(c.mode), c.mode);
        EXPECT_EQ(geometry(), c.geometry);
        EXPECT_EQ(videoState.vesaGranularityKB, c.granularityKB);
        // The player goes on counting banks of 64 KB whatever the card's unit is; bankVesa
        // converts, so bank 1 at 4 KB becomes position 16.
        EXPECT_EQ(videoState.granularityKB, 64);
        // The clear moves the window in the BIOS's own unit.
        const auto& v = pc.vram();
        // A bank converted with another unit would leave some bytes at EEh, and the count would
        // fall short of the memory size.
        EXPECT_EQ(std::count(v.begin(), v.end(), 0), long(v.size()));
    }
}

TEST(SetMode256, ClearsEveryBankOfVideoMemory) {
    struct Case {
        const char* card;
        int vramKB;
        int16_t mode;
        uint16_t banks;
        uint16_t granularityKB;  // after the mode set
    };
    // The number of banks is the memory divided by the bank unit: 512 / 4 = 128 for Paradise in
    // mode 2, but 512 / 64 = 8 in mode 6, where its unit is 64 KB.
    const Case cases[] = {
        {"tseng3000", 512, 0, 8, 64},    {"tseng4000", 1024, 2, 16, 64}, {"paradise", 512, 2, 128, 4},
        {"paradise", 512, 6, 8, 64},     {"vesa", 2048, 5, 32, 64},      {"trident8900", 1024, 4, 16, 64},
    };
    svgatest::MissingCards missing;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " mode " + std::to_string(c.mode));
        if (missing.missing(c.card)) continue;
        Pc pc = startPc(c.card, c.vramKB);
        dirtyAfterModeSet(pc);
        // Detection chooses bankRoutine, so it comes before the call recorder is installed;
        // setMode256 then uses the finished detection and does not choose again.
        detectChipset();
        svgatest::BankCalls::install();
        ASSERT_EQ(setMode256(c.mode), c.mode);
        EXPECT_EQ(videoState.granularityKB, c.granularityKB);
        std::vector<uint16_t> expected(c.banks);
        // Each bank must be selected once, in rising order from 0.
        for (uint16_t n = 0; n < c.banks; ++n) expected[n] = n;
        EXPECT_EQ(svgatest::BankCalls::calls(), expected);
        // The clear does not go back to bank 0, so code that draws afterwards has to select its
        // own bank.
        EXPECT_EQ(videoState.currentBank, c.banks - 1);
        // Modes 0 and 6 are checked by their bank calls only; for the SuperVGA modes the bytes
        // must be zero as well.
        if (c.mode >= 1 && c.mode <= 5) {
            const auto& v = pc.vram();
            EXPECT_EQ(std::count(v.begin(), v.begin() + c.vramKB * 1024, 0), c.vramKB * 1024);
        }
    }
    REQUIRE_CARDS(missing);
}

// On a 512 KB Paradise (G = 4) every bank gets one fill of exactly 4 KB.
TEST(ClearAllBanks, FillsOneGranuleAfterEachBankSwitch) {
    REQUIRE_CARD("paradise");
    Pc pc = startPc("paradise", 512);
    ASSERT_EQ(setMode256(2), 2);
    // A lambda can serve as a BankRoutine only if it captures nothing, so what it needs is held in
    // statics.
    static emu::VideoMemory* vram;
    static std::vector<size_t> filledBefore;
    static BankRoutine real;
    vram = &pc.vram();
    // Statics outlive the test, so a repeated run in the same process would otherwise start with
    // old counts.
    filledBefore.clear();
    real = bankRoutine;
    bankRoutine = [](uint16_t n) {
        // Counted before the real switch, so entry n tells how much the n banks before it have
        // filled.
        filledBefore.push_back(size_t(std::count(vram->begin(), vram->end(), 0x77)));
        real(n);
    };
    std::fill(vram->begin(), vram->end(), 0);
    clearAllBanks(0x77);
    // The last bank has no switch after it, so its fill is counted here, which makes 128 + 1 = 129
    // entries.
    filledBefore.push_back(size_t(std::count(vram->begin(), vram->end(), 0x77)));
    ASSERT_EQ(filledBefore.size(), 129u);
    // Entry 1 must be 4096 and entry 128 must be 524288, the full 512 KB. A fill longer than one
    // granule would show as a larger count at the next switch.
    for (size_t n = 0; n < filledBefore.size(); ++n) EXPECT_EQ(filledBefore[n], n * 4096) << n;
}

// Cirrus and Acumos boards have no BIOS mode of their own for the
// SuperVGA modes, and 1280x1024 needs a VESA BIOS: such requests fail and
// set nothing, while the VGA modes still work.
TEST(SetMode256, RefusesSuperVgaModesTheChipsetHasNoBiosModeFor) {
    struct Case {
        const char* card;
        int vramKB;
        int16_t forceMemoryKB;  // 0: as detected
        std::vector<int16_t> refused;
    };
    // The memory is raised where the detected amount would only lower the request: Cirrus reports
    // 256 KB, and a Tseng 4000 with 1024 KB turns 5 into 4 instead of refusing it.
    const Case cases[] = {
        {"cirrus", 1024, 2048, {1, 2, 3, 4, 5}},
        {"acumos", 2048, 0, {1, 2, 3, 4, 5}},
        {"tseng4000", 1024, 2048, {5}},
    };
    svgatest::MissingCards missing;
    for (const Case& c : cases) {
        if (missing.missing(c.card)) continue;
        for (int16_t request : c.refused) {
            SCOPED_TRACE(std::string(c.card) + " mode " + std::to_string(request));
            Pc pc = startPc(c.card, c.vramKB);
            detectChipset();
            if (c.forceMemoryKB) videoState.memoryKB = c.forceMemoryKB;
            svgatest::BankCalls::install();
            // Taken after detection and the forced memory size, so the comparison below sees only
            // what setMode256 changes.
            const VideoState before = videoState;
            pc.m().recording = true;
            EXPECT_EQ(setMode256(request), -1);
            pc.m().recording = false;
            EXPECT_EQ(videoState.modeNumber, -1);
            EXPECT_TRUE(modeCalls(pc.m().events).empty());
            EXPECT_TRUE(svgatest::BankCalls::calls().empty());
            VideoState after = videoState;
            // modeNumber becomes -1 on a refusal and is the one field allowed to change; it is put
            // back before the rest is compared byte by byte.
            after.modeNumber = before.modeNumber;
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        }
        // Runs on a new PC with its memory as detected, so the refusals above have no part in the
        // result.
        for (int16_t request : {0, 6}) {
            Pc pc = startPc(c.card, c.vramKB);
            EXPECT_EQ(setMode256(request), request) << c.card;
        }
    }
    REQUIRE_CARDS(missing);
}

}  // namespace

namespace {

// Writes a pattern through the window and returns the picture shown.
emu::Picture pattern320x200(Pc& pc) {
    // Without i / 320 the rows would repeat every four, since 4 * 320 * 7 = 8960 is a multiple of
    // 256. With it each row starts 193 further on, modulo 256, so no two of the 200 rows are alike
    // and a shifted picture cannot pass.
    for (uint32_t i = 0; i < 64000; ++i) pokeB(makeFar(0xA000, uint16_t(i)), uint8_t(i * 7 + i / 320));
    return pc.m().card()->scanout();
}

// After setMode256(0) the clear has left the window on the last bank; the
// play sequence then sets mode 13h once more, and the bytes written at
// A000h must be the picture shown, as on a plain VGA.
TEST(SetMode256, Mode0FollowedByTheVgaModeShowsTheWindow) {
    REQUIRE_CARD("vga");
    Pc vga = startPc("vga");
    ASSERT_EQ(setMode256(0), 0);
    // The plain VGA picture is the measure for the other cards, which get the same bytes through
    // the same window.
    const emu::Picture reference = pattern320x200(vga);
    ASSERT_EQ(reference.rgb.size(), 64000u);

    svgatest::MissingCards missing;
    for (const char* card : {"vesa", "tseng3000", "tseng4000", "paradise", "trident", "trident8900", "ati", "everex",
                             "compaq", "ncr", "video7", "genoa", "cirrus", "chipstech", "aheada", "aheadb",
                             "acumos", "oak"}) {
        SCOPED_TRACE(card);
        if (missing.missing(card)) continue;
        Pc pc = startPc(card);
        ASSERT_EQ(setMode256(0), 0);
        // Must bring the window back to bank 0; otherwise the pattern would land in the last bank,
        // outside the part of memory being shown.
        setVga320x200();
        EXPECT_EQ(videoState.currentBank, 0);
        const emu::Picture pic = pattern320x200(pc);
        // Compared inside EXPECT_TRUE so that a failure prints the chipset's name and not 64000
        // pixels.
        EXPECT_TRUE(pic.rgb == reference.rgb) << chipsetName();
    }
    REQUIRE_CARDS(missing);
}

}  // namespace
