// COLOR_256 and COLOR_64 chunks, seen at the DAC ports and in the VGA DAC.
#include "decode/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "bytes.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"
#include "support/test_pc.h"

namespace {

using decodetest::Bytes;
using Rgb = std::array<int, 3>;

// Runs palette payloads through loadPalette256 and loadPalette64 and checks the outcome in two
// places: the port writes the machine records, and the registers of the card's DAC. Most tests go
// through load(), which places a payload, decodes it while recording and folds the writes into a
// map from entry to colour. Tests that need the raw order of writes, or a run without recording,
// set up the reader themselves. The fixture's machine must be the current one before a loader or
// portOut runs, which SetUp sees to.
class Palette : public ::testing::Test {
protected:
    void SetUp() override {
        emu::setCurrent(&m);
        auto c = std::make_unique<emu::VgaCard>(256);
        // The raw pointer is taken before the move below, which leaves c empty; the tests look
        // into the DAC through it.
        card = c.get();
        ztest::plugTestCard(m, std::move(c));
        for (auto& e : card->dac.rgb) e[0] = e[1] = e[2] = 0x2A;
    }

    // Loads the payload with recording on and returns the colours the port
    // writes set, checking that they came as index, red, green, blue.
    std::map<int, Rgb> load(const Bytes& b, bool scale256, uint16_t length = 0xFFFF) {
        FarPtr p = decodetest::place(m, b);
        // 0xFFFF stands for the whole payload. With a shorter length the full payload still lies
        // in memory, so a loader reading past its end would find real colours and set extra
        // entries.
        if (length == 0xFFFF) length = b.size();
        // A test may load several times on one machine, so events of an earlier load must not be
        // counted again.
        m.events.clear();
        m.recording = true;
        decodetest::InMemory in(p, length);
        if (scale256)
            loadPalette256(in.reader);
        else
            loadPalette64(in.reader);
        m.recording = false;
        std::map<int, Rgb> set;
        std::vector<emu::Event> out;
        // Port reads are dropped so that they can't shift the groups of four that the loop below
        // relies on.
        for (const emu::Event& e : m.events)
            if (e.kind != emu::Event::PortIn) out.push_back(e);
        EXPECT_EQ(out.size() % 4, 0u);
        for (size_t i = 0; i + 3 < out.size(); i += 4) {
            EXPECT_EQ(out[i].port, 0x3C8);
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(out[i + k].port, 0x3C9);
            // Values are kept as sent to the port, before the DAC masks them. An entry written
            // twice keeps its later colour.
            set[out[i].value] = {out[i + 1].value, out[i + 2].value, out[i + 3].value};
        }
        return set;
    }

    emu::Machine m;
    emu::VgaCard* card = nullptr;
};

// Skips count from the entry after the last one set: 16 and 17 are set, then a skip of 4 from 18
// gives 22. In the wrapping case ten colours from 250 end at entry 3, and a skip of 2 from 4 gives
// 6.
TEST_F(Palette, PacketsSkipCountAndWrapAtTheDac) {
    struct Case {
        const char* name;
        Bytes payload;
        std::vector<int> entries;  // the entries changed, in order
    } cases[] = {
        {"no packets", Bytes().w({0}).b({0, 1, 9, 9, 9}), {}},
        {"skips add up", Bytes().w({2}).b({16, 2, 1, 1, 1, 2, 2, 2}).b({4, 1, 3, 3, 3}), {16, 17, 22}},
        {"the index wraps",
         Bytes().w({2}).b({250, 10}).fill(30, 1).b({2, 1, 5, 5, 5}),
         {250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, Rgb> set = load(c.payload, false);
        std::vector<int> got;
        for (auto& [i, rgb] : set) got.push_back(i);
        // The map yields its keys in ascending order, so the wrapped list, which starts at 250,
        // has to be sorted before the two can match.
        std::vector<int> want = c.entries;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(Palette, CountZeroSetsAll256AndReads768Bytes) {
    Bytes b = Bytes().w({2}).b({0, 0});
    // The three components differ within a colour and from one entry to the next, so a payload
    // read one byte off shows up.
    for (int i = 0; i < 256; ++i) b.b({i & 63, (i + 1) & 63, (i + 2) & 63});
    b.b({0, 1, 7, 8, 9});  // the next packet, which starts after the 768 bytes
    std::map<int, Rgb> set = load(b, false);
    // This has to stop the test on failure, because set[i] below would quietly insert black for a
    // missing entry.
    ASSERT_EQ(set.size(), 256u);
    EXPECT_EQ(set[0], (Rgb{7, 8, 9}));  // the second packet's skip 0 lands on entry 0 again
    for (int i = 1; i < 256; ++i) EXPECT_EQ(set[i], (Rgb{i & 63, (i + 1) & 63, (i + 2) & 63})) << i;
    EXPECT_EQ(card->dac.rgb[200][0], 200 & 63);
}

TEST_F(Palette, ComponentScales) {
    // 8-bit components are divided by four and the remainder dropped: 255 gives 63, 130 gives 32
    // and 3 gives 0.
    EXPECT_EQ(load(Bytes().w({1}).b({5, 1, 255, 130, 3}), true)[5], (Rgb{63, 32, 0}));
    EXPECT_EQ(load(Bytes().w({1}).b({5, 1, 40, 0, 63}), false)[5], (Rgb{40, 0, 63}));
    // Six-bit components go out as they stand; the DAC keeps its six bits.
    EXPECT_EQ(load(Bytes().w({1}).b({6, 1, 0x41, 0, 0}), false)[6], (Rgb{0x41, 0, 0}));
    EXPECT_EQ(card->dac.rgb[5][0], 40);
    // The port saw 0x41, but the DAC holds 0x41 & 63 = 1.
    EXPECT_EQ(card->dac.rgb[6][0], 1);
}

TEST_F(Palette, EveryColourSetsTheIndexAgain) {
    FarPtr p = decodetest::place(m, Bytes().w({1}).b({3, 2, 4, 8, 12, 16, 20, 24}));
    decodetest::InMemory in(p, 12);
    m.recording = true;
    loadPalette256(in.reader);
    m.recording = false;
    std::vector<std::pair<int, int>> writes;
    // Nothing is filtered here, so a port read between the writes would fail the comparison too.
    for (const emu::Event& e : m.events) writes.push_back({e.port, e.value});
    EXPECT_EQ(
        writes,
        (std::vector<std::pair<int, int>>{
            {0x3C8, 3}, {0x3C9, 1}, {0x3C9, 2}, {0x3C9, 3}, {0x3C8, 4}, {0x3C9, 4}, {0x3C9, 5}, {0x3C9, 6}}));
}

TEST_F(Palette, APayloadThatEndsEarlyKeepsTheColoursBeforeIt) {
    // The packet count and first packet header take 4 bytes, so colours are complete at lengths 7,
    // 10 and 13. Length 9 therefore sets one entry, and 15 holds the second packet's header
    // without any colour. The group check in load() also catches a colour sent in part.
    Bytes b = Bytes().w({2}).b({0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3}).b({0, 1, 4, 4, 4});
    struct Cut {
        uint16_t length;
        std::vector<int> entries;
    } cuts[] = {{1, {}}, {2, {}}, {9, {0}}, {10, {0, 1}}, {12, {0, 1}}, {13, {0, 1, 2}}, {15, {0, 1, 2}}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.length);
        std::vector<int> got;
        for (auto& [i, rgb] : load(b, false, c.length)) got.push_back(i);
        EXPECT_EQ(got, c.entries);
    }
}

// Without a port recorder the colours reach the DAC as runs; the DAC then
// holds what the colour-by-colour port writes leave: every entry, the write
// index, the component counter and the pending components.
TEST_F(Palette, RunsLeaveTheDacAsThePortWritesDo) {
    Bytes all = Bytes().w({1}).b({0, 0});
    for (int i = 0; i < 256; ++i) all.b({i, 255 - i, (i * 7) & 255});
    struct Case {
        const char* name;
        Bytes payload;
        bool scale256;
        uint16_t length;
    } cases[] = {
        {"two packets", Bytes().w({2}).b({16, 2, 1, 2, 3, 4, 5, 6}).b({4, 1, 0x41, 0x7F, 9}), false, 0xFFFF},
        {"the index wraps", Bytes().w({1}).b({250, 10}).fill(30, 200), true, 0xFFFF},
        {"all 256", all, true, 0xFFFF},
        {"six-bit values with high bits",
         Bytes().w({1}).b({0, 4}).b({0x41, 0x7F, 0xC3, 0x3F, 0x80, 0xFF, 1, 2, 0x40, 0x55, 0xAA, 0x3E}), false, 0xFFFF},
        {"cut inside a colour", Bytes().w({1}).b({7, 3, 10, 20, 30, 40, 50, 60, 70, 80, 90}), true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::VgaCard::Dac viaPorts;
        // The recorded pass must come first, as it fills viaPorts for the second to be compared
        // with. load() can't be used because it always records.
        for (bool recorded : {true, false}) {
            // Both passes share one card, so the colours and the port state are put back;
            // otherwise the second pass would start from the first one's result and could match
            // without writing anything.
            for (auto& e : card->dac.rgb) e[0] = e[1] = e[2] = 0x2A;
            portOut(0x3C7, 9);  // the read state and a component half written
            portOut(0x3C8, 3);
            portOut(0x3C9, 0x15);
            FarPtr p = decodetest::place(m, c.payload);
            decodetest::InMemory in(p, c.length == 0xFFFF ? uint16_t(c.payload.size()) : c.length);
            m.recording = recorded;
            if (c.scale256)
                loadPalette256(in.reader);
            else
                loadPalette64(in.reader);
            m.recording = false;
            if (recorded) {
                viaPorts = card->dac;
                continue;
            }
            const emu::VgaCard::Dac& d = card->dac;
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(d.rgb[i][k], viaPorts.rgb[i][k]) << i << " " << k;
            EXPECT_EQ(d.writeIndex, viaPorts.writeIndex);
            EXPECT_EQ(d.readIndex, viaPorts.readIndex);
            EXPECT_EQ(d.writeStep, viaPorts.writeStep);
            EXPECT_EQ(d.readStep, viaPorts.readStep);
            EXPECT_EQ(d.state, viaPorts.state);
            EXPECT_EQ(d.maskReads, viaPorts.maskReads);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(d.pending[k], viaPorts.pending[k]);
        }
    }
}

}  // namespace
