// The host's far-memory operations take plain memory directly (RAM, the
// linear window of a chain-4 mode) and go byte by byte everywhere else.
// Every case runs on two machines: one with the VESA card as it is, one
// with the same card seen through a plain card of its own (which keeps the
// host on the byte path); video memory and RAM must come out the same.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/cards/vesa.h"
#include "emu/machine.h"
#include "platform/platform.h"
#include "support/test_pc.h"

namespace {

// The VESA card behind a card that is not built on the VGA core: the host
// cannot see through it and must use memRead / memWrite for every byte.
class ByteVesa : public emu::Card {
public:
    explicit ByteVesa(std::unique_ptr<emu::VesaCard> c) : inner(std::move(c)) {}
    void attach(emu::Machine& m) override { inner->attach(m); }
    uint8_t memRead(uint32_t a) override { return inner->memRead(a); }
    void memWrite(uint32_t a, uint8_t v) override {
        ++writes;
        inner->memWrite(a, v);
    }
    uint8_t romRead(uint32_t off) override { return inner->romRead(off); }
    emu::Picture scanout() override { return inner->scanout(); }
    std::string name() const override { return inner->name(); }

    std::unique_ptr<emu::VesaCard> inner;
    uint32_t writes = 0;
};

struct Rig {
    emu::Machine m;
    emu::VesaCard* card = nullptr;
    ByteVesa* byte = nullptr;  // the wrapper, when there is one
    explicit Rig(bool byteCard) {
        auto c = std::make_unique<emu::VesaCard>();
        card = c.get();
        if (byteCard) {
            auto wrapper = std::make_unique<ByteVesa>(std::move(c));
            byte = wrapper.get();
            ztest::plugTestCard(m, std::move(wrapper));
        } else {
            ztest::plugTestCard(m, std::move(c));
        }
    }
    void window(uint16_t position) {
        Regs r{};
        r.ax = 0x4F05;
        r.dx = position;
        m.interrupt(0x10, r);
    }
};

// RAM bytes that differ from one position to the next.
void pattern(emu::Machine& m, uint32_t from, uint32_t count, uint8_t seed) {
    for (uint32_t i = 0; i < count; ++i) m.ram()[from + i] = uint8_t(seed + i * 7 + (i >> 8));
}

struct Case {
    const char* name;
    uint16_t mode;
    std::function<void(Rig&)> run;
};

const FarPtr kVideo = makeFar(0xA000, 0);

const Case kCases[] = {
    // A window found by one fill must not outlive a change of the
    // registers it depends on (the memory mode, map mask, memory map).
    {"fill, chain-4 turned off, fill again", 0x13,
     [](Rig& r) {
         blockFill(kVideo, 0x21, 64);
         portOut(0x3C4, 4);
         portOut(0x3C5, 0x06);
         blockFill(makeFar(0xA000, 8), 0x22, 64);
     }},
    {"fill, planes masked, fill again", 0x13,
     [](Rig& r) {
         blockFill(kVideo, 0x31, 64);
         portOut(0x3C4, 2);
         portOut(0x3C5, 0x05);
         blockFill(makeFar(0xA000, 8), 0x32, 64);
     }},
    {"fill, memory map moved to 128 KB at A000h, fill at B000h", 0x13,
     [](Rig& r) {
         blockFill(makeFar(0xB000, 0), 0x41, 64);
         portOut(0x3CE, 6);
         portOut(0x3CF, 0x01);
         blockFill(makeFar(0xB000, 0), 0x42, 64);
     }},
    {"fill that wraps at the segment end", 0x13,
     [](Rig& r) { blockFill(makeFar(0xA000, 0xFFF0), 0x5A, 0x30); }},
    {"fill of a whole window", 0x101, [](Rig& r) { blockFill(kVideo, 0x11, 65536); }},
    {"word fill from an odd offset across the wrap", 0x13,
     [](Rig& r) { blockFillWord(makeFar(0xA000, 0xFFF5), 0x1234, 9); }},
    {"copy from RAM whose source offset wraps", 0x13,
     [](Rig& r) {
         pattern(r.m, 0x20000, 0x10000, 3);
         blockCopy(makeFar(0xA000, 100), makeFar(0x2000, 0xFFF8), 40);
     }},
    {"copy inside video memory onto itself one byte on (repeats the first byte)", 0x13,
     [](Rig& r) {
         pattern(r.m, 0x20000, 300, 9);
         blockCopy(kVideo, makeFar(0x2000, 0), 300);
         blockCopy(makeFar(0xA000, 1), kVideo, 200);
     }},
    {"copy inside video memory one byte back", 0x13,
     [](Rig& r) {
         pattern(r.m, 0x20000, 300, 21);
         blockCopy(kVideo, makeFar(0x2000, 0), 300);
         blockCopy(kVideo, makeFar(0xA000, 1), 200);
     }},
    {"copy from video memory to RAM", 0x101,
     [](Rig& r) {
         r.window(3);
         blockFill(makeFar(0xA000, 500), 0x77, 600);
         blockCopy(makeFar(0x3000, 0), makeFar(0xA000, 400), 1000);
     }},
    {"fills in different banks", 0x101,
     [](Rig& r) {
         for (uint16_t w = 0; w < 5; ++w) {
             r.window(w);
             blockFill(makeFar(0xA000, uint16_t(w * 1000)), uint8_t(w + 1), 3000);
         }
     }},
    {"text mode: odd/even planes", 0x03,
     [](Rig& r) {
         blockFill(makeFar(0xB800, 0), 0x41, 50);
         blockFillWord(makeFar(0xB800, 160), 0x1E42, 40);
     }},
    {"chain-4 with planes masked off", 0x13,
     [](Rig& r) {
         r.m.out8(0x3C4, 0x02);
         r.m.out8(0x3C5, 0x05);
         blockFill(kVideo, 0xEE, 64);
     }},
    {"window past the end of video memory", 0x101,
     [](Rig& r) {
         r.window(31);  // the last 64 KB of 2 MB
         blockFill(kVideo, 0x99, 65536);
         r.window(32);  // beyond: nothing is there
         blockFill(kVideo, 0x98, 100);
     }},
    {"RAM fill that wraps at 1 MB", 0x13,
     [](Rig& r) { blockFill(makeFar(0xFFFF, 0x0008), 0x3C, 16); }},
};

class BlockOps : public ::testing::TestWithParam<size_t> {};

TEST_P(BlockOps, DirectAndBytePathsAgree) {
    const Case& c = kCases[GetParam()];
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> vram[2], ram[2];
    for (int byteCard = 0; byteCard < 2; ++byteCard) {
        Rig r(byteCard == 1);
        ASSERT_TRUE(r.card->setMode(c.mode));
        c.run(r);
        vram[byteCard].assign(r.card->vram.begin(), r.card->vram.end());
        ram[byteCard].assign(r.m.ram(), r.m.ram() + 0x100000);
    }
    EXPECT_TRUE(vram[0] == vram[1]);
    EXPECT_TRUE(ram[0] == ram[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockOps, ::testing::Range<size_t>(0, sizeof kCases / sizeof kCases[0]));

TEST(BlockOps, OverlappingCopyRepeatsAsAStringMoveDoes) {
    Rig r(false);
    ASSERT_TRUE(r.card->setMode(0x13));
    pokeB(kVideo, 0xAB);
    pokeB(makeFar(0xA000, 1), 0xCD);
    blockCopy(makeFar(0xA000, 2), kVideo, 6);
    EXPECT_EQ(std::vector<uint8_t>(r.card->vram.begin(), r.card->vram.begin() + 8),
              (std::vector<uint8_t>{0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD}));
}

TEST(BlockOps, DirectWindowOnlyWhereTheMappingIsLinear) {
    Rig r(false);
    ASSERT_TRUE(r.card->setMode(0x13));
    EXPECT_EQ(r.card->directSpan(0xA0000, 65536, true), r.card->vram.data());
    EXPECT_EQ(r.card->directSpan(0xA0010, 65536, true), nullptr) << "past the window's end";
    EXPECT_EQ(r.card->directSpan(0xB0000, 16, false), nullptr) << "outside the window";
    r.window(2);
    EXPECT_EQ(r.card->directSpan(0xA0000, 16, true), r.card->vram.data() + 2 * 65536) << "the bank moved";
    ASSERT_TRUE(r.card->setMode(0x03));
    EXPECT_EQ(r.card->directSpan(0xB8000, 16, true), nullptr) << "text mode is planar";

    Rig byteRig(true);
    ASSERT_TRUE(byteRig.card->setMode(0x13));
    EXPECT_EQ(byteRig.m.span(0xA0000, 16, true), nullptr) << "the card handles memory itself";
    blockFill(kVideo, 1, 10);
    EXPECT_EQ(byteRig.byte->writes, 10u);
}

TEST(BlockOps, BiosDataAreaWritesAreRecordedWhileRecording) {
    Rig r(false);
    r.m.recording = true;
    blockFill(makeFar(0x0040, 0x10), 0x5A, 3);
    size_t writes = 0;
    for (const emu::Event& e : r.m.events)
        if (e.kind == emu::Event::MemWrite) ++writes;
    EXPECT_EQ(writes, 3u);
}

}  // namespace
