#include "decode/flh.h"

#include "anim/format.h"
#include "hicolor/hicolor.h"

namespace {

// draw: write the pixels; without it the packets are only read.
void flhByteRun(Reader& from, const Surface& s, uint16_t lineCount, bool draw) {
    LocalReader local(from);
    Reader& in = local.r;
    if (!in.has(1)) return;
    // Writes inside the window; the position wraps at 64 KB.
    const FarPtr window = s.window;
    uint16_t gap = uint16_t(s.pitch - 2 * s.width);
    const uint8_t bank = in.byte();
    if (draw) selectHiColorBank(bank);

    uint16_t position = 0;
    for (uint16_t line = 0; line < lineCount; ++line) {
        if (!in.has(2)) return;
        uint16_t packets = in.word();
        for (uint16_t i = 0; i < packets; ++i) {
            if (!in.has(1)) return;
            int8_t count = int8_t(in.byte());
            if (count > 0) {
                if (!in.has(2)) return;
                const uint16_t pixel = in.word();
                if (draw) blockFillWord(farAdd(window, position), pixel, uint16_t(count));
                position = uint16_t(position + 2 * count);
            } else {
                uint16_t bytes = uint16_t(-2 * count);
                if (!in.has(bytes)) return;
                const FarPtr from = in.take(bytes);
                if (draw) blockCopy(farAdd(window, position), from, bytes);
                position = uint16_t(position + bytes);
            }
        }
        position = uint16_t(position + gap);
    }
}

void flhDelta(Reader& from, const Surface& s, uint16_t recordCount, bool draw) {
    if (recordCount == 0) return;
    LocalReader local(from);
    Reader& in = local.r;
    if (!in.has(1)) return;
    const FarPtr window = s.window;
    const uint8_t bank = in.byte();
    if (draw) selectHiColorBank(bank);

    uint16_t position = 0;
    for (uint16_t record = 0; record < recordCount; ++record) {
        if (!in.has(2)) return;
        uint16_t w = in.word();
        if (w & 0x8000) {
            // -w pixels on; 8000h is a whole bank, back to the same place.
            position = uint16_t(position + 2 * uint16_t(0x10000u - w));
            continue;
        }
        for (uint16_t i = 0; i < w; ++i) {
            if (!in.has(2)) return;
            position = uint16_t(position + 2 * in.byte());
            uint8_t count = in.byte();
            if (count < 0x80) {
                if (!in.has(2)) return;
                const uint16_t pixel = in.word();
                if (draw) blockFillWord(farAdd(window, position), pixel, count);
                position = uint16_t(position + 2 * count);
            } else {
                uint16_t bytes = uint16_t(2 * (256 - count));
                if (!in.has(bytes)) return;
                const FarPtr from = in.take(bytes);
                if (draw) blockCopy(farAdd(window, position), from, bytes);
                position = uint16_t(position + bytes);
            }
        }
    }
}

}  // namespace

void decodeFlhByteRun(Reader& in, const Surface& s, uint16_t lineCount) { flhByteRun(in, s, lineCount, true); }
void decodeFlhDelta(Reader& in, const Surface& s, uint16_t recordCount) { flhDelta(in, s, recordCount, true); }

void walkFlhRecord(uint16_t type, Reader& in, const Surface& s, uint16_t count) {
    if (type == FLH_BYTE_RUN)
        flhByteRun(in, s, count, false);
    else if (type == FLH_DELTA)
        flhDelta(in, s, count, false);
}
