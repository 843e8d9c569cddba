// The detection probes and the answers that need a hand-made adapter: a
// register with stuck or read-only bits, a window whose banks alias, ATI
// ROM revisions, an Everex BIOS on a chip nothing else recognises.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "emu/card.h"
#include "emu/machine.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace {

// An adapter made for one test: banked memory behind A000h-BFFFh whose
// banks can alias, a ROM image, and nothing else.
class HandCard : public emu::Card {
public:
    uint16_t distinctBanks = 2;  // banks n and n + distinctBanks show the same memory
    bool windowHolds = true;     // false: writes are lost, reads give FFh
    uint16_t bank = 0;
    std::vector<uint16_t> bankCalls;
    std::vector<uint8_t> mem = std::vector<uint8_t>(4 * 0x20000, 0);
    std::array<uint8_t, 0x8000> rom{};

    void attach(emu::Machine&) override {}
    uint8_t memRead(uint32_t linear) override { return windowHolds ? mem[at(linear)] : 0xFF; }
    void memWrite(uint32_t linear, uint8_t v) override {
        if (windowHolds) mem[at(linear)] = v;
    }
    uint8_t romRead(uint32_t off) override { return rom[off]; }
    emu::Picture scanout() override { return {}; }
    std::string name() const override { return "hand"; }

private:
    size_t at(uint32_t linear) const { return (bank % distinctBanks) * 0x20000 + (linear - 0xA0000); }
};

HandCard* g_card = nullptr;
void handBank(uint16_t n) {
    g_card->bank = n;
    g_card->bankCalls.push_back(n);
}

// An indexed register pair at 3C4h/3C5h: each register holds the bits of
// its writable mask and reads the fixed bits elsewhere.
struct RegisterFile {
    uint8_t index = 0;
    uint8_t value[256] = {};
    uint8_t writable[256] = {};
    uint8_t fixed[256] = {};
    uint8_t read(uint8_t i) const { return uint8_t((value[i] & writable[i]) | (fixed[i] & ~writable[i])); }
};

class Probe : public ::testing::Test {
protected:
    void SetUp() override {
        emu::setCurrent(&machine);
        auto c = std::make_unique<HandCard>();
        card = c.get();
        g_card = card;
        ztest::plugTestCard(machine, std::move(c));
    }

    void mapRegisterFile(uint16_t port, RegisterFile& rf) {
        machine.mapPorts(
            port, uint16_t(port + 1),
            [&rf, port](uint16_t p) -> uint8_t { return p == port ? rf.index : rf.read(rf.index); },
            [&rf, port](uint16_t p, uint8_t v) {
                if (p == port)
                    rf.index = v;
                else
                    rf.value[rf.index] = v;
            });
    }

    // A video BIOS that answers only the calls of answers (by AX in).
    void videoBios(std::function<void(Regs&)> answer) { machine.hookInterrupt(0x10, std::move(answer)); }

    emu::Machine machine;
    HandCard* card = nullptr;
};

TEST_F(Probe, RegisterBitsWritableRestoresTheOldValue) {
    RegisterFile rf;
    mapRegisterFile(0x3C4, rf);
    struct Case {
        uint8_t writable, fixed, mask;
        bool expected;
    };
    const Case cases[] = {
        {0xFF, 0x00, 0xFF, true},   // a full register
        {0x00, 0x00, 0xFF, false},  // reads 0 whatever is written
        {0x00, 0xFF, 0xFF, false},  // reads FFh whatever is written: the clear step fails
        {0x3F, 0xC0, 0x3F, true},   // only the bits of the mask need to hold
        {0x3F, 0x00, 0xFF, false},  // two bits of the mask do not hold
    };
    for (const Case& c : cases) {
        rf.writable[0x10] = c.writable;
        rf.fixed[0x10] = c.fixed;
        rf.value[0x10] = 0x5A;
        const uint8_t before = rf.read(0x10);
        EXPECT_EQ(regBitsWritable(0x3C4, 0x10, c.mask), c.expected) << int(c.writable) << "/" << int(c.mask);
        EXPECT_EQ(rf.read(0x10), before);
        EXPECT_EQ(rf.value[0x10] & c.writable, 0x5A & c.writable);
    }
}

TEST_F(Probe, PortBitsWritableRestoresTheOldValue) {
    struct Case {
        uint8_t writable, fixed, mask;
        bool expected;
    };
    const Case cases[] = {
        {0xFF, 0x00, 0xFF, true},
        {0x3F, 0x00, 0x3F, true},
        {0x3F, 0x00, 0xFF, false},
        {0x00, 0xFF, 0x0F, false},
    };
    for (const Case& c : cases) {
        uint8_t value = 0x42;
        machine.mapPorts(
            0x3CD, 0x3CD, [&](uint16_t) -> uint8_t { return uint8_t((value & c.writable) | (c.fixed & ~c.writable)); },
            [&](uint16_t, uint8_t v) { value = v; });
        EXPECT_EQ(portBitsWritable(0x3CD, c.mask), c.expected) << int(c.writable) << "/" << int(c.mask);
        EXPECT_EQ(value & c.writable, 0x42 & c.writable);
    }
}

TEST_F(Probe, BanksDistinctTellsAliasedBanksAndPutsEverythingBack) {
    struct Case {
        uint16_t distinctBanks;
        bool windowHolds;
        bool expected;
    };
    for (const Case& c : {Case{2, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        card->distinctBanks = c.distinctBanks;
        card->windowHolds = c.windowHolds;
        card->bankCalls.clear();
        const size_t probe = 0x18000;  // B800:0000 in the window
        card->mem[probe] = 0x11;
        card->mem[0x20000 + probe] = 0x22;
        EXPECT_EQ(banksDistinct(handBank, 1, 0), c.expected) << c.distinctBanks << c.windowHolds;
        EXPECT_EQ(card->mem[probe], 0x11);
        EXPECT_EQ(card->mem[0x20000 + probe], 0x22);
        ASSERT_FALSE(card->bankCalls.empty());
        EXPECT_EQ(card->bankCalls.back(), 0);  // bank 0 left selected
        // Both patterns are tried only while the first one held.
        EXPECT_EQ(card->bankCalls.size(), c.expected ? 14u : 7u);
    }
}

TEST_F(Probe, AtiMemoryFollowsTheRevisionDigit) {
    RegisterFile ati;
    for (int i = 0; i < 256; ++i) ati.writable[i] = 0xFF;
    struct Case {
        uint8_t revision, regBB, regB0;
        int16_t memoryKB;
    };
    const Case cases[] = {
        {'2', 0x20, 0x00, 512}, {'2', 0x00, 0x18, 256}, {'3', 0x20, 0x10, 512}, {'3', 0x00, 0x08, 256},
        {'4', 0x00, 0x08, 1024},  // bit 3 with digit 4 or above, bit 4 clear
        {'4', 0x00, 0x10, 512},  {'5', 0x00, 0x18, 1024},
    };
    for (const Case& c : cases) {
        resetVideoState();
        resetChipsetDetection();
        card->rom.fill(0);
        card->rom[0x40] = '3';  // "31", the word 3133h
        card->rom[0x41] = '1';
        card->rom[0x43] = c.revision;
        card->rom[0x10] = 0xCE;  // extended registers at 1CEh
        card->rom[0x11] = 0x01;
        ati.value[0xBB] = c.regBB;
        ati.value[0xB0] = c.regB0;
        mapRegisterFile(0x1CE, ati);
        machine.events.clear();
        machine.recording = true;
        ASSERT_EQ(detectChipset(), 1);
        machine.recording = false;
        EXPECT_EQ(videoState.memoryKB, c.memoryKB) << c.revision << int(c.regBB) << int(c.regB0);
        EXPECT_EQ(videoState.isAti, 1);
        EXPECT_EQ(videoState.atiPort, 0x1CE);
        EXPECT_EQ(bankRoutine, bankAti);
        EXPECT_EQ(videoState.granularityKB, 64);
        // The register is read as index write and data read with interrupts off.
        std::vector<emu::Event::Kind> kinds;
        for (const emu::Event& e : machine.events)
            if (e.kind != emu::Event::Int && e.kind != emu::Event::IntReturn) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, (std::vector<emu::Event::Kind>{emu::Event::IrqOff, emu::Event::PortOut, emu::Event::PortIn,
                                                         emu::Event::IrqOn}));
        EXPECT_STREQ(chipsetName(), (std::string("ATI, ") + std::to_string(c.memoryKB) + "k").c_str());
    }
}

TEST_F(Probe, EverexBiosOnAnUnknownChipKeepsItsFlagRoutineAndMemory) {
    for (uint8_t ch : {uint8_t(0x00), uint8_t(0x40), uint8_t(0x80)}) {
        resetVideoState();
        resetChipsetDetection();
        videoBios([ch](Regs& r) {
            if (r.ax == 0x7000) {
                r.ax = 0x7070;
                r.cx = uint16_t(ch << 8);
            } else if (r.ax == 0x1A00) {
                r.ax = 0x001A;
            }
        });
        const int16_t memory = ch ? 512 : 256;
        EXPECT_EQ(detectChipset(), 0);
        EXPECT_EQ(videoState.isEverex, 1);
        EXPECT_EQ(bankRoutine, bankEverex);
        EXPECT_EQ(videoState.memoryKB, memory);
        EXPECT_STREQ(chipsetName(), ch ? "Everex, 512k" : "Everex, 256k");
        // Without a chipset to set its modes the request falls back to VGA.
        EXPECT_EQ(setMode256(2), 0);
        EXPECT_EQ(videoState.modeNumber, 0);
    }
}

TEST_F(Probe, VesaMemoryTakesOnlyTheLowByteOfTheBlockCount) {
    videoBios([this](Regs& r) {
        if (r.ax != 0x4F00) return;
        const uint32_t at = farLinear(makeFar(r.es, r.di));
        machine.write16(at + 0x12, 0x010C);  // 268 blocks; the high byte is not taken
        r.ax = 0x004F;
    });
    EXPECT_EQ(detectChipset(), 1);
    EXPECT_EQ(videoState.memoryKB, 768);
    EXPECT_STREQ(chipsetName(), "VESA, 768k");
}

TEST_F(Probe, VgaMissingAsksTheDisplayCombinationWithInterruptsOff) {
    machine.recording = true;
    EXPECT_EQ(vgaMissing(), 1);  // nothing answers
    videoBios([](Regs& r) {
        if (r.ax == 0x1A00) r.ax = 0x001A;
    });
    EXPECT_EQ(vgaMissing(), 0);
    machine.recording = false;
    ASSERT_EQ(machine.events.size(), 8u);
    for (size_t i = 0; i < 8; i += 4) {
        EXPECT_EQ(machine.events[i].kind, emu::Event::IrqOff);
        EXPECT_EQ(machine.events[i + 1].kind, emu::Event::Int);
        EXPECT_EQ(machine.events[i + 1].regs.ax, 0x1A00);
        EXPECT_EQ(machine.events[i + 3].kind, emu::Event::IrqOn);
    }
}

// An Everex BIOS on a Paradise chip: the Everex BIOS sets the mode, and
// the geometry is that of the Everex mode, not of the Paradise stand-in.
TEST_F(Probe, EverexBiosOnAParadiseChipGetsTheEverexModeGeometry) {
    std::vector<uint16_t> everexModes;
    videoBios([&](Regs& r) {
        if (r.ax == 0x0070) everexModes.push_back(r.bx);
    });
    videoState.isEverex = 1;
    videoState.isParadise = 1;
    struct Case {
        void (*routine)();
        uint16_t everexMode, width, bytesPerLine;
    };
    for (const Case& c : {Case{setSvga640x480, 0x30, 640, 640}, Case{setSvga800x600, 0x31, 800, 800},
                          Case{setSvga1024x768, 0x31, 800, 800}}) {
        everexModes.clear();
        c.routine();
        EXPECT_EQ(everexModes, std::vector<uint16_t>{c.everexMode});
        EXPECT_EQ(videoState.screenWidth, c.width);
        EXPECT_EQ(videoState.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(videoState.currentBank, 0xFFFF);
    }
}

TEST_F(Probe, ClearAllBanksBeforeDetectionDoesNothing) {
    machine.recording = true;
    clearAllBanks(0);
    machine.recording = false;
    EXPECT_TRUE(machine.events.empty());
}


// An Everex BIOS in front of each chip it can be found with: which of the
// two names the board in the report, and whose BIOS sets the modes (the
// call that sets 640x480).
TEST_F(Probe, BehindAnEverexBiosTheNameAndTheModeCallFollowTheChip) {
    std::vector<Regs> calls;
    videoBios([&](Regs& r) { calls.push_back(r); });
    using Flag = uint16_t VideoState::*;
    struct Case {
        std::vector<Flag> flags;
        const char* name;
        uint16_t ax, bx;  // the mode call
    };
    const Case cases[] = {
        {{}, "Everex, 512k", 0x0070, 0x30},
        {{&VideoState::isCompaq}, "Compaq, 512k", 0x002E, 0},
        {{&VideoState::isNcr}, "NCR, 512k", 0x005F, 0},
        {{&VideoState::isTrident}, "Trident, 512k", 0x0070, 0x30},
        {{&VideoState::isTrident, &VideoState::isTrident8900}, "Trident 8900, 512k", 0x0070, 0x30},
        {{&VideoState::isVideo7}, "Video7, 512k", 0x0070, 0x30},
        {{&VideoState::isGenoa}, "Everex, 512k", 0x005C, 0},
        {{&VideoState::isCirrus}, "Cirrus, 512k", 0x0070, 0x30},
        {{&VideoState::isParadise}, "Paradise, 512k", 0x0070, 0x30},
        {{&VideoState::isChipsTech}, "Chips&Tech., 512k", 0x0070, 0x30},
        {{&VideoState::isTseng}, "Tseng 3000, 512k", 0x0070, 0x30},
        {{&VideoState::isTseng, &VideoState::isTseng4000}, "Tseng 4000, 512k", 0x0070, 0x30},
        {{&VideoState::isAheadA}, "Everex, 512k", 0x0061, 0},
        {{&VideoState::isAheadB}, "Everex, 512k", 0x0061, 0},
        {{&VideoState::isAcumos}, "Everex, 512k", 0x0070, 0x30},
        {{&VideoState::isOak}, "Everex, 512k", 0x0053, 0},
    };
    for (const Case& c : cases) {
        resetVideoState();
        detectDone = kDetectDone;
        detectResult = 1;
        videoState.memoryKB = 512;
        videoState.isEverex = 1;
        for (Flag f : c.flags) videoState.*f = 1;
        EXPECT_STREQ(chipsetName(), c.name);
        calls.clear();
        setSvga640x480();
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls[0].ax, c.ax) << c.name;
        EXPECT_EQ(calls[0].bx, c.bx) << c.name;
    }
}

}  // namespace
