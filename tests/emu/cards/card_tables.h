// The row types of the tables the card tests share, and each card's rows.
// Every card's file (<card>_test.cpp) defines its rows of each table it has
// a part in; all_cards_test.cpp lists them, card by card, and runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "emu/cards/registry.h"
#include "svga/bank.h"
#include "svga/video_state.h"

namespace cardtables {

// The rows of one card in one table.
template <typename T>
struct Rows {
    const T* rows;
    size_t count;
    template <size_t N>
    constexpr Rows(const T (&a)[N]) : rows(a), count(N) {}
    const T* begin() const { return rows; }
    const T* end() const { return rows + count; }
};

// Detection.EachCardPassesOnlyItsOwnTest
struct Expect {
    const char* card;
    int test;  // the one test that passes, or -1
    emu::CardOptions options;
};

// Detection.PlayerNamesEachCard
struct NameCase {
    const char* card;
    emu::CardOptions options;
    const char* name;
    uint16_t result, granularity;
};

// Detection.OnlyTheEt4000AnswersTheHiColorTestsAndOnlyWithTheDac
struct HiColorCase {
    const char* card;
    bool dac;
    bool tseng, hicolor;
};

using Flag = uint16_t VideoState::*;

// Detection.PlayerFindsEachCardWithItsMemoryUnitAndRoutine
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

// Detection.EachCardPassesOnlyItsOwnChipsTest
struct ChipTestCase {
    const char* card;
    int vramKB;
    std::vector<int> pass;
};

// Banks.RegistersPlaceTheReadAndWriteWindows
struct BankCase {
    const char* card;
    int vramKB;
    std::function<void()> select;
    int64_t readBase, writeBase;  // -1: the window shows no memory there
};

// Modes.GeometryBiosDataAndClearedMemory
struct ModeCase {
    const char* card;
    int vramKB;
    uint16_t mode;  // 100h and up: VESA 4F02h, else AH=00h
    uint16_t width, height;
    uint32_t pitch;
    uint8_t rows, charHeight;
    bool hicolor;  // 15-bit pixels
};

// Modes.RefusedModesChangeNothing
struct RefusedCase {
    const char* card;
    int vramKB;
    uint16_t mode;
};

// How a card's BIOS sets one of its modes.
enum Call : uint8_t { AH00, EVEREX70, VIDEO7_6F05 };

// Banks.TheRoutineMovesTheWindowInTheChipsUnit
struct BankRow {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;  // the mode the window is tried in
    BankRoutine routine;
    uint32_t unitKB;
    std::vector<uint16_t> banks;
};

// Banks.LockedBankRegistersTakeNoWrites
struct LockedCase {
    const char* card;
    Call call;
    uint8_t mode;
    void (*lockedWrite)();
};

// Banks.HighBankBitsFoldAsTheRegistersHoldThem
struct FoldCase {
    const char* card;
    Call call;
    uint8_t mode;
    BankRoutine routine;
    uint16_t bank, sameAs;
};

// Modes.GeometryBiosDataAndLinearScanout
struct ModeRow {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;
    uint16_t width, height;
    uint32_t pitch;
    uint8_t rows, charHeight;
};

// Modes.ModesTheBoardCannotShowAreRefused
struct BiosRefusedCase {
    const char* card;
    int vramKB;
    Call call;
    uint8_t mode;
};

// Modes.SetMode256RecordsWhatTheCardShows
struct SetModeCase {
    const char* card;
    int vramKB;
    int16_t request, result;
    uint16_t width, height, bytesPerLine;  // recorded
    uint16_t shownWidth, shownHeight;
};

// Each card's rows, by table.
extern const Rows<Expect> kNoneOwnTest, kVgaOwnTest, kVesaOwnTest, kTsengOwnTest, kParadiseOwnTest,
    kTridentOwnTest;
extern const Rows<NameCase> kNoneNames, kVgaNames, kVesaNames, kTsengNames, kParadiseNames, kTridentNames;
extern const Rows<HiColorCase> kVgaHiColor, kVesaHiColor, kTsengHiColor, kParadiseHiColor, kTridentHiColor;
extern const Rows<Row> kAtiFinds, kEverexFinds, kCompaqFinds, kNcrFinds, kVideo7Finds, kGenoaFinds,
    kCirrusFinds, kChipsTechFinds, kAheadFinds, kAcumosFinds, kOakFinds;
extern const Rows<ChipTestCase> kAtiChipTests, kEverexChipTests, kCompaqChipTests, kNcrChipTests,
    kVideo7ChipTests, kGenoaChipTests, kCirrusChipTests, kChipsTechChipTests, kAheadChipTests,
    kAcumosChipTests, kOakChipTests;
extern const Rows<BankCase> kTsengWindows, kParadiseWindows, kTridentWindows, kVesaWindows;
extern const Rows<ModeCase> kVgaModes, kTsengModes, kParadiseModes, kTridentModes, kVesaModes;
extern const Rows<RefusedCase> kTsengRefused, kTridentRefused, kVgaRefused, kParadiseRefused, kVesaRefused;
extern const Rows<BankRow> kAtiBanks, kEverexBanks, kCompaqBanks, kNcrBanks, kVideo7Banks, kGenoaBanks,
    kChipsTechBanks, kAheadBanks, kAcumosBanks, kOakBanks;
extern const Rows<LockedCase> kCompaqLocked, kNcrLocked, kVideo7Locked, kChipsTechLocked, kAheadLocked,
    kAcumosLocked;
extern const Rows<FoldCase> kEverexFolds, kGenoaFolds, kOakFolds, kVideo7Folds;
extern const Rows<ModeRow> kAtiModeRows, kEverexModeRows, kCompaqModeRows, kNcrModeRows, kVideo7ModeRows,
    kGenoaModeRows, kChipsTechModeRows, kAheadModeRows, kOakModeRows;
extern const Rows<BiosRefusedCase> kAtiBiosRefused, kVideo7BiosRefused, kCompaqBiosRefused,
    kEverexBiosRefused, kOakBiosRefused, kCirrusBiosRefused, kAcumosBiosRefused;
extern const Rows<SetModeCase> kAtiSetMode, kEverexSetMode, kCompaqSetMode, kNcrSetMode, kVideo7SetMode,
    kGenoaSetMode, kChipsTechSetMode, kAheadSetMode, kOakSetMode;

}  // namespace cardtables
