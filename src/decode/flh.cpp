#include "decode/flh.h"

#include "decode/payload.h"
#include "hicolor/hicolor.h"
#include "play/frame_target.h"

namespace {

// Writes inside the window; the position wraps at 64 KB.
inline FarPtr windowAt(uint16_t position) { return farAdd(frameTarget.pixels, position); }

}  // namespace

void decodeFlhByteRun(FarPtr data, uint16_t lineCount, uint16_t length) {
    Payload in = payloadAt(data, length);
    if (!in.has(1)) return;
    uint16_t gap = uint16_t(hiColorBytesPerLine - 2 * frameTarget.width);
    selectHiColorBank(in.byte());

    uint16_t position = 0;
    for (uint16_t line = 0; line < lineCount; ++line) {
        if (!in.has(2)) return;
        uint16_t packets = in.word();
        for (uint16_t i = 0; i < packets; ++i) {
            if (!in.has(1)) return;
            int8_t count = int8_t(in.byte());
            if (count > 0) {
                if (!in.has(2)) return;
                blockFillWord(windowAt(position), in.word(), uint16_t(count));
                position = uint16_t(position + 2 * count);
            } else {
                uint16_t bytes = uint16_t(-2 * count);
                if (!in.has(bytes)) return;
                blockCopy(windowAt(position), in.take(bytes), bytes);
                position = uint16_t(position + bytes);
            }
        }
        position = uint16_t(position + gap);
    }
}

void decodeFlhDelta(FarPtr data, uint16_t recordCount, uint16_t length) {
    if (recordCount == 0) return;
    Payload in = payloadAt(data, length);
    if (!in.has(1)) return;
    selectHiColorBank(in.byte());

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
                blockFillWord(windowAt(position), in.word(), count);
                position = uint16_t(position + 2 * count);
            } else {
                uint16_t bytes = uint16_t(2 * (256 - count));
                if (!in.has(bytes)) return;
                blockCopy(windowAt(position), in.take(bytes), bytes);
                position = uint16_t(position + bytes);
            }
        }
    }
}
