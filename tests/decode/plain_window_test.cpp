// The decoders' own stores into a window of plain memory, with one look at
// the reader's end a packet, against the same payloads written through the
// machine byte by byte: every byte of video memory must come out alike.
// The payloads are drawn from the edges where the two ways part: packets
// of every length class, a packet ending exactly at the payload's end or
// cut one byte short, a line cut at the screen's right edge, odd widths,
// skips past the line, packet counts of 0 and 255, lines across the end of
// a bank or of the 64 KB window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "banked_card.h"
#include "bytes.h"
#include "decode/pixels.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"
#include "support/test_pc.h"
#include "support/two_ways.h"
#include "svga/video_state.h"

namespace {

using decodetest::BankedCard;
using decodetest::Bytes;
using ztest::Draw;
using ztest::kPayloadMost;

constexpr uint32_t kVideoKB = 512;
constexpr uint8_t kInk = 0xCC;

// The VGA core in its chained 256-colour mode, its window moved by the
// bank routine below: the window is plain memory to the decoders.
class PlainBankedCard : public emu::VgaCard {
public:
    PlainBankedCard() : VgaCard(kVideoKB) {}
    uint32_t base = 0;

protected:
    Banks banks() const override { return {base, base}; }
};

PlainBankedCard*& plainCard() {
    static PlainBankedCard* card = nullptr;
    return card;
}
void plainBank(uint16_t n) {
    videoState.currentBank = n;
    plainCard()->base = uint32_t(n) * videoState.granularityKB * 1024u;
}

struct Geometry {
    const char* name;
    uint16_t granularityKB, pitch, width, height, screenWidth;
};

// BYTE_RUN: lines of packets up to the width, some past it.
Bytes byteRunPayload(Draw& d, const Geometry& g) {
    Bytes b;
    for (uint32_t y = 0; y < g.height && b.v.size() < kPayloadMost; ++y) {
        const uint32_t count = d.below(4) == 0 ? 0 : d.below(4) == 0 ? 255 : d.below(256);
        b.b({int(count)});
        for (uint32_t x = 0; x < g.width;) {
            if (d.below(2)) {
                const uint32_t n = d.length(0, 127);
                b.b({int(n), int(d.next() & 0xFF)});
                x += n;
            } else {
                const uint32_t n = d.length(1, 128);
                b.b({int(256 - n)});
                d.bytes(b, n);
                x += n;
            }
        }
    }
    return b;
}

// DELTA_FLI: a run of lines from a skip that may take them to the end of
// the window or of video memory, packets that may pass the line.
Bytes deltaFliPayload(Draw& d, const Geometry& g) {
    const uint32_t lines = 1 + d.below(g.height);
    Bytes b;
    b.w({int(d.below(g.height)), int(lines)});
    for (uint32_t y = 0; y < lines && b.v.size() < kPayloadMost; ++y) {
        const uint32_t packets = d.below(5) == 0 ? 255 : d.below(5) == 0 ? 0 : d.below(12);
        b.b({int(packets)});
        for (uint32_t k = 0; k < packets; ++k) {
            b.b({int(d.below(3) ? d.below(16) : d.below(256))});
            if (d.below(2)) {
                const uint32_t n = d.length(0, 127);
                b.b({int(n)});
                d.bytes(b, n);
            } else {
                b.b({int(256 - d.length(1, 128)), int(d.next() & 0xFF)});
            }
        }
    }
    return b;
}

// DELTA_FLC: line records with line skips, the last pixel of an odd line,
// packets of pixel pairs that may run past the screen's edge and the line.
Bytes deltaFlcPayload(Draw& d, const Geometry& g) {
    const uint32_t lines = 1 + d.below(g.height / 2);
    Bytes b;
    b.w({int(lines)});
    for (uint32_t y = 0; y < lines && b.v.size() < kPayloadMost; ++y) {
        if (d.below(4) == 0) b.w({int(0x10000 - 1 - d.below(8))});
        if (d.below(4) == 0) b.w({int(0x8000 | (d.next() & 0xFF))});
        const uint32_t packets = d.below(8) == 0 ? 1 + d.below(300) : d.below(12);
        b.w({int(packets)});
        for (uint32_t k = 0; k < packets; ++k) {
            b.b({int(d.below(3) ? d.below(24) : d.below(256))});
            if (d.below(2)) {
                const uint32_t n = d.length(0, 127);
                b.b({int(n)});
                d.bytes(b, 2 * n);
            } else {
                b.b({int(256 - d.length(1, 128))});
                d.bytes(b, 2);
            }
        }
    }
    return b;
}

class PlainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto p = std::make_unique<PlainBankedCard>();
        plain = p.get();
        plainCard() = plain;
        ztest::plugTestCard(plainMachine, std::move(p));
        ASSERT_TRUE(plain->setMode(0x13));  // chained 256 colours: the window is bytes of video memory

        auto c = std::make_unique<BankedCard>(kVideoKB, kInk);
        bytewise = c.get();
        decodetest::testCard() = bytewise;
        ztest::plugTestCard(byteMachine, std::move(c));
    }

    using Decoder = std::function<void(Reader&, Surface&)>;

    // The payload's first length bytes decoded on the card of machine m.
    void decodeOn(emu::Machine& m, bool plainWindow, const Geometry& g, bool banked, const Bytes& payload,
                  uint32_t length, const Decoder& decoder) {
        emu::setCurrent(&m);
        bankRoutine = plainWindow ? plainBank : decodetest::testBank;
        videoState.granularityKB = g.granularityKB;
        videoState.currentBank = 0;
        plain->base = 0;
        bytewise->base = 0;
        Surface s =
            decodetest::surface(banked, g.pitch, g.width, g.height, g.screenWidth, kVideoKB, g.granularityKB);
        // The window decoders are handed the window as plain memory by the
        // play; the banked ones find it themselves after the first bank
        // selection.
        if (!banked) s.direct = directBytes(s.window, 0x10000u);
        ASSERT_EQ(s.direct != nullptr, plainWindow && !banked);
        decodetest::InMemory in(decodetest::place(m, payload), length);
        decoder(in.reader, s);
    }

    // Both ways over every payload, whole and cut short; the first byte
    // where they part is named.
    void compare(const Geometry& g, bool banked, Bytes (*make)(Draw&, const Geometry&),
                 const Decoder& decoder) {
        SCOPED_TRACE(g.name);
        size_t drawn = 0;  // bytes the whole payloads drew, so that the two ways are seen to draw
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            Draw d{seed * 2654435761u};
            const Bytes payload = make(d, g);
            const uint32_t size = payload.v.size();
            for (uint32_t length : {size, size - 1, size - 2, d.below(size)}) {
                std::fill(plain->vram.begin(), plain->vram.end(), kInk);
                std::fill(bytewise->vram.begin(), bytewise->vram.end(), kInk);
                decodeOn(byteMachine, false, g, banked, payload, length, decoder);
                decodeOn(plainMachine, true, g, banked, payload, length, decoder);
                const std::string parted =
                    ztest::partedAt(bytewise->vram.data(), plain->vram.data(), kVideoKB * 1024u);
                ASSERT_EQ(parted, "") << "seed " << seed << ", " << length << " of " << size << " bytes";
                if (length == size) drawn += ztest::drawnOf(bytewise->vram.data(), kVideoKB * 1024u, kInk);
            }
        }
        EXPECT_GT(drawn, 0u);
    }

    emu::Machine plainMachine, byteMachine;
    PlainBankedCard* plain = nullptr;
    BankedCard* bytewise = nullptr;
};

// FLI animations in the 320x200 window, and some that wrap in it.
const Geometry kWindow[] = {
    {"320 x 200", 64, 320, 320, 200, 320},
    {"320 x 210, past the window's end", 64, 320, 320, 210, 320},
    {"odd 317 in a pitch of 317", 64, 317, 317, 220, 317},
};

// FLC animations through the banks.
const Geometry kBanked[] = {
    {"641 wide in a pitch of 1024, 64 KB banks", 64, 1024, 641, 90, 640},
    {"800 wide on a 640 screen", 64, 640, 800, 120, 640},
    {"1000 wide: lines across bank ends", 64, 1000, 1000, 100, 1000},
    {"odd 323 on a 321 screen, 4 KB banks", 4, 321, 323, 200, 321},
    {"1600 wide, 16 KB banks", 16, 1600, 1600, 60, 1600},
};

TEST_F(PlainWindow, ByteRunInTheWindow) {
    for (const Geometry& g : kWindow) compare(g, false, byteRunPayload, decodeByteRun);
}

TEST_F(PlainWindow, DeltaFliInTheWindow) {
    for (const Geometry& g : kWindow) compare(g, false, deltaFliPayload, decodeDeltaFli);
}

TEST_F(PlainWindow, ByteRunThroughTheBanks) {
    for (const Geometry& g : kBanked) compare(g, true, byteRunPayload, decodeByteRunBanked);
}

TEST_F(PlainWindow, DeltaFliThroughTheBanks) {
    for (const Geometry& g : kBanked) compare(g, true, deltaFliPayload, decodeDeltaFliBanked);
}

TEST_F(PlainWindow, DeltaFlcThroughTheBanks) {
    for (const Geometry& g : kBanked) compare(g, true, deltaFlcPayload, decodeDeltaFlc);
}

}  // namespace
