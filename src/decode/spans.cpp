// The banked span writer: every span is written as one block operation into
// the window, split where it leaves it; a bank is selected only when it is
// not the one the writer selected last in this frame.
#include "decode/surface.h"

#include "svga/video_state.h"

namespace {

enum SpanKind { SPAN_FILL, SPAN_PAIR, SPAN_COPY };

void writeSpan(Surface& s, uint32_t address, uint32_t length, SpanKind kind, uint16_t value,
               FarPtr source) {
    if (length == 0) return;
    if (address >= s.memoryEnd) return;
    if (length > s.memoryEnd - address) length = s.memoryEnd - address;
    const uint32_t unit = s.bankBytes;
    const uint8_t shift = s.bankShift;
    uint32_t done = 0;
    while (length) {
        uint16_t bank = shift ? uint16_t(address >> shift) : uint16_t(address / unit);
        uint32_t offset = shift ? address & (unit - 1) : address % unit;
        uint32_t piece = 0x10000u - offset;
        if (piece > length) piece = length;
        if (!s.bankKnown || s.bank != bank) {
            BankSwitch(bank);
            s.bank = bank;
            s.bankKnown = true;
            s.direct = directBytes(makeFar(s.window.seg, 0), 0x10000u);
            s.directStarts = 0;
            if (s.direct && shift) {
                // What spanInMappedBank lets through for this bank.
                const uint32_t from = uint32_t(bank) << shift;
                const uint32_t room = s.memoryEnd - from < 0x10000u ? s.memoryEnd - from : 0x10000u;
                s.directFrom = from;
                s.directRoom = room;
                s.directStarts = unit < room ? unit : room;
            }
        }
        FarPtr window = makeFar(s.window.seg, uint16_t(offset));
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

}  // namespace

void setBankUnit(Surface& s, uint16_t granularityKB) {
    const uint16_t kb = granularityKB ? granularityKB : 64;
    s.bankBytes = uint32_t(kb) * 1024u;
    // The granularities the chipsets have are powers of two: the bank and
    // the offset then come from a shift and a mask instead of a 32-bit
    // division for every span.  (Done for every frame: a step a power of
    // two.)
    uint8_t shift = 0;
    if (!(kb & (kb - 1)))
        for (shift = 10; (kb >> (shift - 10)) > 1; ++shift) {
        }
    s.bankShift = shift;
}

void fillSpan(Surface& s, uint32_t address, uint8_t value, uint16_t count) {
    writeSpan(s, address, count, SPAN_FILL, value, makeFar(0, 0));
}

void fillPairSpan(Surface& s, uint32_t address, uint16_t pair, uint16_t count) {
    writeSpan(s, address, uint32_t(count) * 2, SPAN_PAIR, pair, makeFar(0, 0));
}

void fillPairBytes(Surface& s, uint32_t address, uint16_t pair, uint32_t bytes) {
    writeSpan(s, address, bytes, SPAN_PAIR, pair, makeFar(0, 0));
}

void copySpan(Surface& s, uint32_t address, FarPtr source, uint16_t count) {
    writeSpan(s, address, count, SPAN_COPY, 0, source);
}
