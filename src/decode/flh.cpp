/*
 * Turns FLH chunks of two-byte pixels into fills and copies in the window. Both decoders select
 * the bank named first, then carry one wrapping byte offset through all their packets, whatever
 * line these belong to. The byte run steps over the line gap itself, while the delta crosses lines
 * only by the skips in its data.
 */
#include "decode/flh.h"

#include "hicolor/hicolor.h"

void decodeFlhByteRun(Reader& from, const Surface& s, uint16_t lineCount) {
    LocalReader local(from);
    Reader& in = local.r;
    if (!in.has(1)) return;
    // Writes inside the window; the position wraps at 64 KB.
    const FarPtr window = s.window;
    // Added to wherever a line's packets end, so they must total s.width pixels for the next line
    // to start in its column: pitch 1024 and width 320 give 384.
    uint16_t gap = uint16_t(s.pitch - 2 * s.width);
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
                blockFillWord(farAdd(window, position), in.word(), uint16_t(count));
                position = uint16_t(position + 2 * count);
            } else {
                // Count -3 gives 6 bytes, -128 gives 256; 0 copies nothing and still uses up a
                // packet.
                uint16_t bytes = uint16_t(-2 * count);
                if (!in.has(bytes)) return;
                blockCopy(farAdd(window, position), in.take(bytes), bytes);
                position = uint16_t(position + bytes);
            }
        }
        position = uint16_t(position + gap);
    }
}

void decodeFlhDelta(Reader& from, const Surface& s, uint16_t recordCount) {
    if (recordCount == 0) return;
    LocalReader local(from);
    Reader& in = local.r;
    if (!in.has(1)) return;
    const FarPtr window = s.window;
    selectHiColorBank(in.byte());

    uint16_t position = 0;
    for (uint16_t record = 0; record < recordCount; ++record) {
        if (!in.has(2)) return;
        uint16_t w = in.word();
        if (w & 0x8000) {
            // -w pixels on; 8000h is a whole bank, back to the same place.
            position = uint16_t(position + 2 * uint16_t(0x10000u - w));
            // A skip still uses up one of recordCount.
            continue;
        }
        for (uint16_t i = 0; i < w; ++i) {
            if (!in.has(2)) return;
            position = uint16_t(position + 2 * in.byte());
            uint8_t count = in.byte();
            if (count < 0x80) {
                if (!in.has(2)) return;
                blockFillWord(farAdd(window, position), in.word(), count);
                position = uint16_t(position + 2 * count);
            } else {
                // Count FEh is 2 pixels, so 4 bytes; 80h is 128 pixels, 256 bytes.
                uint16_t bytes = uint16_t(2 * (256 - count));
                if (!in.has(bytes)) return;
                blockCopy(farAdd(window, position), in.take(bytes), bytes);
                position = uint16_t(position + bytes);
            }
        }
    }
}
