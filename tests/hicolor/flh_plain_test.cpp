// FLH_BYTE_RUN and FLH_DELTA stored into a bank's window of plain memory
// against the same payloads written through the machine byte by byte (the
// segment test card): every byte of video memory must come out alike.  The
// payloads run spans into the window's end and past it (where the position
// wraps), at odd and even offsets, with packets of every length class and
// payloads cut short inside a packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/format.h"
#include "decode/flh.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"
#include "hicolor/hicolor.h"
#include "play/frame_target.h"
#include "segment_card.h"
#include "support/bytes.h"
#include "support/test_pc.h"
#include "support/two_ways.h"

namespace {

using hicolortest::SegmentCard;
using ztest::Bytes;
using ztest::Draw;
using ztest::kPayloadMost;

constexpr uint16_t kDataSeg = 0x2000;
constexpr uint8_t kInk = 0xCC;

// The VGA core in its chained mode, its window moved by port 3CDh as the
// segment test card's: the decoders find the window as plain memory.
class PlainSegmentCard : public emu::VgaCard {
public:
    PlainSegmentCard() : VgaCard(1024) {}
    uint8_t segment = 0;

protected:
    void attachPorts(emu::Machine& m) override {
        m.mapPorts(
            0x3CD, 0x3CD, [this](uint16_t) { return segment; }, [this](uint16_t, uint8_t v) { segment = v; });
    }
    Banks banks() const override {
        const uint32_t base = uint32_t(segment & 0x0F) << 16;
        return {base, base};
    }
};

struct Geometry {
    const char* name;
    uint16_t width, pitch, lines;
};

// FLH_BYTE_RUN: a bank, then lines of runs and literals of pixels.
Bytes byteRunPayload(Draw& d, const Geometry& g) {
    Bytes b;
    b.b({int(d.below(16))});
    for (uint32_t y = 0; y < g.lines && b.v.size() < kPayloadMost; ++y) {
        const uint32_t packets = d.below(8) == 0 ? 0 : 1 + d.below(12);
        b.w({int(packets)});
        for (uint32_t k = 0; k < packets; ++k) {
            if (d.below(2)) {
                b.b({int(d.length(1, 127))});
                d.words(b, 1);
            } else {
                const uint32_t n = d.length(0, 128);
                b.b({int(256 - n) & 0xFF});
                d.words(b, n);
            }
        }
    }
    return b;
}

// FLH_DELTA: a bank, then records of a pixel skip or packets of a skip and
// a run or literal.
Bytes deltaPayload(Draw& d, uint16_t& records) {
    Bytes b;
    b.b({int(d.below(16))});
    const uint32_t most = 1 + d.below(60);
    for (records = 0; records < most && b.v.size() < kPayloadMost; ++records) {
        if (d.below(4) == 0) {
            b.w({int(0x8000 | d.below(0x8000))});
            continue;
        }
        const uint32_t packets = d.below(8) == 0 ? 0 : 1 + d.below(16);
        b.w({int(packets)});
        for (uint32_t k = 0; k < packets; ++k) {
            b.b({int(d.below(256))});
            if (d.below(2)) {
                b.b({int(d.length(0, 127))});
                d.words(b, 1);
            } else {
                const uint32_t n = d.length(1, 128);
                b.b({int(256 - n)});
                d.words(b, n);
            }
        }
    }
    return b;
}

class FlhPlainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto p = std::make_unique<PlainSegmentCard>();
        plain = p.get();
        ztest::plugTestCard(plainMachine, std::move(p));
        ASSERT_TRUE(plain->setMode(0x13));  // chained: the window is bytes of video memory

        auto c = std::make_unique<SegmentCard>();
        bytewise = c.get();
        ztest::plugTestCard(byteMachine, std::move(c));
    }

    // The first length bytes of the payload decoded on machine m.
    template <class F>
    void decodeOn(emu::Machine& m, const Geometry& g, const Bytes& payload, uint32_t length, F decoder) {
        emu::setCurrent(&m);
        HiColorCard = HICOLOR_TSENG4000;
        mappedHiColorBank = 200;  // nothing known mapped
        hiColorBytesPerLine = g.pitch;
        frameTarget.pixels = makeFar(0xA000, 0);
        frameTarget.width = g.width;
        animHeader.magic = MAGIC_FLH;
        for (size_t i = 0; i < payload.v.size(); ++i) m.write8(kDataSeg * 16u + uint32_t(i), payload.v[i]);
        FrameWindow w;
        windowInMemory(w, makeFar(kDataSeg, 0), length);
        Reader in = readerOf(w);
        decoder(in, frameSurface());
    }

    template <class Make, class F>
    void compare(const Geometry& g, Make make, F decoder) {
        SCOPED_TRACE(g.name);
        size_t drawn = 0;
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            Draw d{seed * 2654435761u};
            uint16_t count = g.lines;
            const Bytes payload = make(d, g, count);
            const uint32_t size = payload.v.size();
            for (uint32_t length : {size, size - 1, size - 2, d.below(size)}) {
                std::fill(plain->vram.begin(), plain->vram.end(), kInk);
                std::fill(bytewise->vram.begin(), bytewise->vram.end(), kInk);
                const auto run = [&](Reader& in, const Surface& s) { decoder(in, s, count); };
                decodeOn(byteMachine, g, payload, length, run);
                decodeOn(plainMachine, g, payload, length, run);
                const std::string parted =
                    ztest::partedAt(bytewise->vram.data(), plain->vram.data(), bytewise->vram.size());
                ASSERT_EQ(parted, "") << "seed " << seed << ", " << length << " of " << size << " bytes";
                if (length == size)
                    drawn += ztest::drawnOf(bytewise->vram.data(), bytewise->vram.size(), kInk);
            }
        }
        EXPECT_GT(drawn, 0u);
    }

    emu::Machine plainMachine, byteMachine;
    PlainSegmentCard* plain = nullptr;
    SegmentCard* bytewise = nullptr;
};

const Geometry kGeometries[] = {
    {"640 in a pitch of 1280: line 51 wraps in the bank", 640, 1280, 60},
    {"320 in a pitch of 1280", 320, 1280, 60},
    {"odd pitch 1283", 600, 1283, 60},
};

TEST_F(FlhPlainWindow, ByteRun) {
    const auto make = [](Draw& d, const Geometry& g, uint16_t&) { return byteRunPayload(d, g); };
    for (const Geometry& g : kGeometries) compare(g, make, decodeFlhByteRun);
}

TEST_F(FlhPlainWindow, Delta) {
    const auto make = [](Draw& d, const Geometry&, uint16_t& records) { return deltaPayload(d, records); };
    for (const Geometry& g : kGeometries) compare(g, make, decodeFlhDelta);
}

}  // namespace
