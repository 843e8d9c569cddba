// Detection on every emulated adapter: each is found as itself with its
// report name, memory, bank unit and routine; a second detection touches
// nothing; the registers the tests leave changed are exactly the expected.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emu/machine.h"
#include "support.h"
#include "svga/bank.h"
#include "svga/detect.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace {

using Flag = uint16_t VideoState::*;

// Pointers to members let one loop check the flags, with the name kept for the failure message.
struct NamedFlag {
    Flag flag;
    const char* name;
};
// The loop in the test expects 0 in each flag listed here that the row does not name; a flag left
// out of this list goes unchecked.
const NamedFlag kAllFlags[] = {
    {&VideoState::isAcumos, "isAcumos"},       {&VideoState::isOak, "isOak"},
    {&VideoState::isAheadB, "isAheadB"},       {&VideoState::isAheadA, "isAheadA"},
    {&VideoState::isGenoa, "isGenoa"},         {&VideoState::isEverex, "isEverex"},
    {&VideoState::isAti, "isAti"},             {&VideoState::isChipsTech, "isChipsTech"},
    {&VideoState::isParadise, "isParadise"},   {&VideoState::isVideo7, "isVideo7"},
    {&VideoState::isVesa, "isVesa"},           {&VideoState::isCompaq, "isCompaq"},
    {&VideoState::isNcr, "isNcr"},             {&VideoState::isTrident8900, "isTrident8900"},
    {&VideoState::isTrident, "isTrident"},     {&VideoState::isTseng4000, "isTseng4000"},
    {&VideoState::isTseng, "isTseng"},         {&VideoState::isCirrus, "isCirrus"},
};

// One adapter and what detection must report for it. leftChanged is compared as one string, so the
// order and spacing of its entries count.
struct DetectRow {
    const char* card;
    int vramKB;  // -1: the card's own amount
    uint16_t result;
    const char* name;  // chipsetName()
    uint16_t granularityKB;
    BankRoutine routine;
    std::vector<Flag> flags;  // the flags set; every other one is 0
    const char* leftChanged;  // registers left changed, "NAME=value ..."
};

// gtest picks this up by its name and argument type and uses it to print a row as "vesa/1024"
// instead of raw bytes.
void PrintTo(const DetectRow& r, std::ostream* os) { *os << r.card << "/" << r.vramKB; }

class DetectOnCard : public ::testing::TestWithParam<DetectRow> {};

// Runs detection twice on one machine. The first run must find the card from spoiled starting
// values; the second must give the same answer without a port access or a ROM read.
TEST_P(DetectOnCard, FindsTheCardAsItselfOnceAndLeavesOnlyTheExpectedRegistersChanged) {
    const DetectRow& row = GetParam();
    REQUIRE_CARD(row.card);
    emu::CardOptions options{};
    options.vramKB = row.vramKB;
    // The counter wraps the card so that ROM reads can be counted. The machine takes ownership
    // below, so the raw pointer is kept beforehand and is good only as long as the machine lives.
    auto counter = std::make_unique<svgatest::RomCounter>(emu::makeCard(row.card, options));
    svgatest::RomCounter* card = counter.get();
    emu::Machine machine;
    ztest::plugTestCard(machine, std::move(counter));
    // Detection starts from its own defaults whatever stood before.
    videoState.currentBank = 0x1234;
    // These leftovers do not fit a plain VGA, whose row expects no flag, "256k" and bankNothing,
    // so a value that detection fails to reset makes that row fail.
    videoState.memoryKB = 4096;
    videoState.isCompaq = 1;
    bankRoutine = bankOak;

    machine.recording = true;
    EXPECT_EQ(detectChipset(), row.result);
    machine.recording = false;
    EXPECT_EQ(detectDone, kDetectDone);
    EXPECT_EQ(videoState.granularityKB, row.granularityKB);
    EXPECT_EQ(bankRoutine, row.routine);
    EXPECT_EQ(videoState.currentBank, 0);
    for (const NamedFlag& f : kAllFlags) {
        bool expected = false;
        // A row may name several flags, as Everex does with isEverex and isTrident, so the whole
        // list is searched for each one.
        for (Flag set : row.flags) expected = expected || set == f.flag;
        EXPECT_EQ(videoState.*f.flag, expected ? 1 : 0) << f.name;
    }
    // Has to come before the events are cleared for the second run, since the changed registers
    // are worked out from the recorded accesses.
    EXPECT_EQ(svgatest::describe(svgatest::registersLeftChanged(machine.events, videoState.atiPort)),
              row.leftChanged);

    // The second run answers from what the first found.
    const VideoState first = videoState;
    machine.events.clear();
    // ROM reads are counted apart from the recorded events, so both need resetting for the second
    // run.
    card->romReads = 0;
    machine.recording = true;
    EXPECT_EQ(detectChipset(), row.result);
    // Called while still recording, so building the name must not touch the hardware either.
    EXPECT_STREQ(chipsetName(), row.name);
    machine.recording = false;
    EXPECT_TRUE(machine.events.empty()) << machine.events.size() << " accesses";
    EXPECT_EQ(card->romReads, 0);
    // Compares the whole structure, which also covers fields that no line above names.
    EXPECT_EQ(std::memcmp(&first, &videoState, sizeof first), 0);
    EXPECT_EQ(bankRoutine, row.routine);
}

// The size in the name is what detection reports, not always what the board has: the Cirrus row
// has 1024 KB and reports 256k. Everex is reported as a Trident and switched by its routine, with
// both flags set. "none" and "vga" expect the same result, so detection alone does not tell them
// apart.
const DetectRow kRows[] = {
    {"vga", -1, 0, "UNKNOWN, 256k", 64, bankNothing, {}, "GR0F=20 SR06=12"},
    {"none", -1, 0, "UNKNOWN, 256k", 64, bankNothing, {}, "GR0F=20 SR06=12"},
    {"vesa", 1024, 1, "VESA, 1024k", 64, bankVesa, {&VideoState::isVesa}, ""},
    {"vesa", 768, 1, "VESA, 768k", 64, bankVesa, {&VideoState::isVesa}, ""},
    {"tseng3000", 512, 1, "Tseng 3000, 512k", 64, bankTseng3000, {&VideoState::isTseng}, "SR06=FF"},
    {"tseng4000", 1024, 1, "Tseng 4000, 1024k", 64, bankTseng4000,
     {&VideoState::isTseng, &VideoState::isTseng4000}, "3BF=03 3D8=A0 SR06=FF"},
    {"tseng4000", 512, 1, "Tseng 4000, 512k", 64, bankTseng4000,
     {&VideoState::isTseng, &VideoState::isTseng4000}, "3BF=03 3D8=A0 SR06=FF"},
    {"paradise", 512, 1, "Paradise, 512k", 4, bankParadise, {&VideoState::isParadise}, "GR0F=05 SR06=FF"},
    {"paradise", 256, 1, "Paradise, 256k", 4, bankParadise, {&VideoState::isParadise}, "GR0F=05 SR06=FF"},
    {"trident", -1, 1, "Trident, 512k", 64, bankTrident, {&VideoState::isTrident}, ""},
    {"trident8900", 1024, 1, "Trident 8900, 1024k", 64, bankTrident,
     {&VideoState::isTrident, &VideoState::isTrident8900}, ""},
    {"trident8900", 512, 1, "Trident 8900, 512k", 64, bankTrident,
     {&VideoState::isTrident, &VideoState::isTrident8900}, ""},
    {"ati", 1024, 1, "ATI, 1024k", 64, bankAti, {&VideoState::isAti}, ""},
    {"ati", 512, 1, "ATI, 512k", 64, bankAti, {&VideoState::isAti}, ""},
    {"atixl", 1024, 1, "ATI, 1024k", 64, bankAti, {&VideoState::isAti}, ""},
    {"atixl", 512, 1, "ATI, 512k", 64, bankAti, {&VideoState::isAti}, ""},
    {"everex", -1, 1, "Trident, 512k", 64, bankTrident, {&VideoState::isEverex, &VideoState::isTrident}, ""},
    {"compaq", -1, 1, "Compaq, 512k", 4, bankCompaq, {&VideoState::isCompaq}, ""},
    {"ncr", -1, 1, "NCR, 512k", 16, bankNcr, {&VideoState::isNcr}, "SR05=01"},
    {"video7", 1024, 1, "Video7, 1024k", 64, bankVideo7, {&VideoState::isVideo7}, ""},
    {"video7", 512, 1, "Video7, 512k", 64, bankVideo7, {&VideoState::isVideo7}, ""},
    {"genoa", -1, 1, "Genoa, 512k", 64, bankGenoa, {&VideoState::isGenoa}, ""},
    // The Cirrus probe leaves SR06 at what CR1F reads: the chip's key (ECh)
    // on a Cirrus, FFh on chips that have no CR1F (Tseng, Paradise, ...).
    {"cirrus", 1024, 1, "Cirrus, 256k", 64, bankNothing, {&VideoState::isCirrus}, "SR06=EC"},
    {"chipstech", 512, 1, "Chips&Tech., 512k", 16, bankChipsTech, {&VideoState::isChipsTech}, "SR06=FF"},
    {"aheada", -1, 1, "Ahead-A, 512k", 64, bankAheadA, {&VideoState::isAheadA}, "GR0F=20 SR06=FF"},
    {"aheadb", -1, 1, "Ahead-B, 512k", 64, bankAheadB, {&VideoState::isAheadB}, "GR0F=20 SR06=FF"},
    {"acumos", 1024, 1, "Acumos, 1024k", 4, bankAcumos, {&VideoState::isAcumos}, "GR0F=20 SR06=12"},
    {"acumos", 2048, 1, "Acumos, 2048k", 4, bankAcumos, {&VideoState::isAcumos}, "GR0F=20 SR06=12"},
    {"oak", 1024, 1, "OAK, 1024k", 64, bankOak, {&VideoState::isOak}, "GR0F=20 SR06=12"},
    {"oak", 512, 1, "OAK, 512k", 64, bankOak, {&VideoState::isOak}, "GR0F=20 SR06=12"},
};

INSTANTIATE_TEST_SUITE_P(Cards, DetectOnCard, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DetectRow>& info) {
                             // gtest needs a distinct name for each row, and several cards appear
                             // with more than one size, giving vesa_1024 and vesa_768. A size of
                             // -1 adds nothing, because a minus sign is not allowed in a test
                             // name.
                             std::string n = info.param.card;
                             if (info.param.vramKB > 0) n += "_" + std::to_string(info.param.vramKB);
                             return n;
                         });

}  // namespace
