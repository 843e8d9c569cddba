#include "decode/banked.h"

#include "anim/format.h"
#include "decode/payload.h"
#include "svga/video_state.h"

namespace {

// An address past every card's memory; far enough below 2^32 that what a
// chunk's packets add to it cannot wrap it back into video memory.
constexpr uint32_t kNowhere = 0xF0000000u;

enum SpanKind { SPAN_FILL, SPAN_PAIR, SPAN_COPY };

uint32_t videoMemoryEnd() {
    return uint32_t(uint16_t(videoState.memoryKB)) * 1024u;
}

uint32_t bankBytes() {
    uint16_t g = videoState.granularityKB;
    return uint32_t(g ? g : 64) * 1024u;
}

// The linear address of the start of screen line `line`.
uint32_t lineAddress(uint32_t line) {
    if (line > 0xFFFF) return kNowhere;
    uint32_t a = line * videoState.bytesPerLine;  // below 2^32: both factors below 2^16
    return a < kNowhere ? a : kNowhere;
}

void writeSpan(uint32_t address, uint32_t length, SpanKind kind, uint16_t value, FarPtr source) {
    if (length == 0) return;
    const uint32_t end = videoMemoryEnd();
    if (address >= end) return;
    if (length > end - address) length = end - address;
    const uint32_t unit = bankBytes();
    // The granularities the chipsets have are powers of two: the bank and
    // the offset then come from a shift and a mask instead of a 32-bit
    // division for every span.
    uint8_t shift = 0;
    switch (unit) {
        case 0x1000: shift = 12; break;
        case 0x4000: shift = 14; break;
        case 0x10000: shift = 16; break;
        default: break;
    }
    uint32_t done = 0;
    while (length) {
        uint16_t bank = shift ? uint16_t(address >> shift) : uint16_t(address / unit);
        uint32_t offset = shift ? address & (unit - 1) : address % unit;
        uint32_t piece = 0x10000u - offset;
        if (piece > length) piece = length;
        BankSwitch(bank);
        FarPtr window = makeFar(0xA000, uint16_t(offset));
        switch (kind) {
            case SPAN_FILL:
                blockFill(window, uint8_t(value), piece);
                break;
            case SPAN_COPY:
                blockCopy(window, farAdd(source, uint16_t(done)), piece);
                break;
            case SPAN_PAIR: {
                // Keep the alternation of the whole span: a piece that starts
                // at an odd byte of it starts with the pair's second byte.
                uint16_t w = (done & 1) ? uint16_t((value >> 8) | (value << 8)) : value;
                blockFillWord(window, w, piece / 2);
                if (piece & 1) pokeB(farAdd(window, uint16_t(piece - 1)), uint8_t(w));
                break;
            }
        }
        address += piece;
        done += piece;
        length -= piece;
    }
}

// Reads the packets of one DELTA_FLI line at address.  False: the payload
// ended inside the line.
bool deltaFliLine(Payload& in, uint32_t address) {
    if (!in.has(1)) return false;
    uint8_t packets = in.byte();
    for (uint8_t p = 0; p < packets; ++p) {
        if (!in.has(2)) return false;
        address += in.byte();
        uint8_t count = in.byte();
        if (count < 0x80) {
            if (!in.has(count)) return false;
            copySpan(address, in.take(count), count);
            address += count;
        } else {
            uint16_t n = uint16_t(256 - count);
            if (!in.has(1)) return false;
            fillSpan(address, in.byte(), n);
            address += n;
        }
    }
    return true;
}

}  // namespace

void fillSpan(uint32_t address, uint8_t value, uint16_t count) {
    writeSpan(address, count, SPAN_FILL, value, makeFar(0, 0));
}

void fillPairSpan(uint32_t address, uint16_t pair, uint16_t count) {
    writeSpan(address, uint32_t(count) * 2, SPAN_PAIR, pair, makeFar(0, 0));
}

void copySpan(uint32_t address, FarPtr source, uint16_t count) {
    writeSpan(address, count, SPAN_COPY, 0, source);
}

void decodeByteRunBanked(FarPtr payload, FarPtr destination, uint16_t lineCount, uint16_t length) {
    Payload in = payloadAt(payload, length);
    // Negative when the animation is wider than a screen line; the address
    // then follows the arithmetic and the writes stay inside video memory.
    const uint32_t gap = uint32_t(int32_t(videoState.bytesPerLine) - int32_t(animHeader.width));
    uint32_t a = 0;
    for (uint16_t line = 0; line < lineCount; ++line) {
        if (!in.has(1)) return;
        uint8_t packets = in.byte();
        for (uint8_t p = 0; p < packets; ++p) {
            if (!in.has(2)) return;
            uint8_t count = in.byte();
            if (count < 0x80) {
                fillSpan(a, in.byte(), count);
                a += count;
            } else {
                uint16_t n = uint16_t(256 - count);
                if (!in.has(n)) return;
                copySpan(a, in.take(n), n);
                a += n;
            }
        }
        a += gap;
    }
}

void decodeDeltaFlc(FarPtr payload, FarPtr destination, uint16_t length) {
    Payload in = payloadAt(payload, length);
    if (!in.has(2)) return;
    uint16_t lines = in.word();
    if (lines & 0x8000) return;  // not a line count: the chunk is damaged
    const uint16_t width = animHeader.width;
    uint32_t skipped = 0;
    for (uint16_t i = 0; i < lines; ++i) {
        if (!in.has(2)) return;
        uint16_t w = in.word();
        if ((w & 0xC000) == 0xC000) {
            skipped += 0x10000u - w;
            if (!in.has(2)) return;
            w = in.word();
        }
        const uint32_t lineStart = lineAddress(skipped + i);
        if ((w & 0xC000) == 0x8000) {
            // The last pixel of an odd-width line, which the pairs cannot reach.
            if (width) fillSpan(lineStart + (width - 1u), lo(w), 1);
            if (!in.has(2)) return;
            w = in.word();
        }
        if (w & 0x8000) return;  // a further opcode word where the packet count belongs
        uint32_t a = lineStart;
        for (uint16_t p = 0; p < w; ++p) {
            if (!in.has(2)) return;
            a += in.byte();
            uint8_t count = in.byte();
            if (count < 0x80) {
                uint16_t n = uint16_t(count * 2);
                if (!in.has(n)) return;
                copySpan(a, in.take(n), n);
                a += n;
            } else {
                uint16_t pairs = uint16_t(256 - count);
                if (!in.has(2)) return;
                fillPairSpan(a, in.word(), pairs);
                a += uint32_t(pairs) * 2;
            }
        }
    }
}

void decodeDeltaFliBanked(FarPtr payload, uint16_t length) {
    Payload in = payloadAt(payload, length);
    if (!in.has(4)) return;
    uint32_t skipLines = in.word();
    uint16_t lines = in.word();
    for (uint16_t line = 0; line < lines; ++line)
        if (!deltaFliLine(in, lineAddress(skipLines + line))) return;
}

void clearFrameBanked(uint16_t width, uint16_t height) {
    for (uint16_t y = 0; y < height; ++y) fillSpan(lineAddress(y), 0, width);
}

void copyFrameBanked(FarPtr payload, uint16_t width, uint16_t height, uint16_t length) {
    Payload in = payloadAt(payload, length);
    for (uint16_t y = 0; y < height && in.left; ++y) {
        uint16_t n = width < in.left ? width : in.left;
        copySpan(lineAddress(y), in.take(n), n);
    }
}
