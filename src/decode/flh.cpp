/*
 * Decodes FLH's two 16-bit pixel chunks into a 64 KB video bank, or only reads past them. The
 * public decoders and the walker enter the same two templates through flhByteRun and flhDelta,
 * differing only in the draw flag, so both consume the same bytes. A template reads the bank byte,
 * has bankWindow select that bank, then keeps a 16-bit byte position which each packet moves on.
 * BankWindow stores each span, choosing between plain stores and the block operations.
 */
#include "decode/flh.h"

#include "anim/format.h"
#include "hicolor/hicolor.h"

namespace {

// The bank's window as the packets are stored into it: positions wrap at
// 64 KB.  Where the window is plain memory (plain, the Linux build) a span
// that does not wrap is stored there with plain stores; anything else goes
// to the block operations.
struct BankWindow {
    FarPtr window;
    uint8_t* plain;

    [[gnu::always_inline]] void pixels(uint16_t position, uint16_t pixel, uint16_t count) const {
#if !defined(ZANTOR_DOS_TARGET)
        const uint16_t o = uint16_t(window.off + position);
        // The end is summed in 32 bits so that a wrap shows: at offset 0xFFFE one pixel ends at
        // 0x10000 and is stored here, two end at 0x10002 and go to the block fill.
        if (plain && uint32_t(o) + 2u * count <= 0x10000u) return storePairs(plain + o, pixel, 2u * count);
#endif
        blockFillWord(farAdd(window, position), pixel, count);
    }
    [[gnu::always_inline]] void copy(uint16_t position, FarPtr from, const uint8_t* bytes, uint16_t n) const {
#if !defined(ZANTOR_DOS_TARGET)
        const uint16_t o = uint16_t(window.off + position);
        // Both sides must be plain memory here; a null bytes pointer sends the copy to blockCopy,
        // which takes the far source.
        if (plain && bytes && uint32_t(o) + n <= 0x10000u) return storeCopy(plain + o, bytes, n);
#else
        (void)bytes;
#endif
        blockCopy(farAdd(window, position), from, n);
    }
};

// The window after the record's bank is selected (draw), or none.
BankWindow bankWindow(const Surface& s, uint8_t bank, bool draw) {
    if (!draw) return BankWindow{s.window, nullptr};
    selectHiColorBank(bank);
#if defined(ZANTOR_DOS_TARGET)
    return BankWindow{s.window, nullptr};
#else
    // The pointer stands for offset 0 of the segment, not for window.off, which is why pixels and
    // copy add window.off themselves.
    return BankWindow{s.window, directBytes(makeFar(s.window.seg, 0), 0x10000u)};
#endif
}

// draw: write the pixels; without it the packets are only read.
template <class In>
[[gnu::always_inline]] inline void flhByteRunOf(In& in, const Surface& s, uint16_t lineCount, bool draw) {
    if (!in.has(1)) return;
    // Writes inside the window; the position wraps at 64 KB.
    uint16_t gap = uint16_t(s.pitch - 2 * s.width);
    // The bank byte is consumed even when draw is false, which keeps a walk in step with the
    // decoder.
    const BankWindow out = bankWindow(s, in.byte(), draw);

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
                if (draw) out.pixels(position, pixel, uint16_t(count));
                position = uint16_t(position + 2 * count);
            } else {
                // A count byte of 0x80 is -128 and gives 256 bytes; 0 gives an empty literal, with
                // no pixel word to read.
                uint16_t bytes = uint16_t(-2 * count);
                if (!in.has(bytes)) return;
                // Asked before take moves the reader on, so that plain and from name the same
                // first byte.
                const uint8_t* plain = in.plainAt();
                const FarPtr from = in.take(bytes);
                if (draw) out.copy(position, from, plain, bytes);
                position = uint16_t(position + bytes);
            }
        }
        // The gap assumes the packets advanced exactly 2 * width bytes: at pitch 1024 and width
        // 320 it adds 384 to 640.
        position = uint16_t(position + gap);
    }
}

template <class In>
[[gnu::always_inline]] inline void flhDeltaOf(In& in, const Surface& s, uint16_t recordCount, bool draw) {
    // Returning before the bank byte is read leaves the current bank selected.
    if (recordCount == 0) return;
    if (!in.has(1)) return;
    const BankWindow out = bankWindow(s, in.byte(), draw);

    uint16_t position = 0;
    // Skip words and empty records use up recordCount too.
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
            // A run of 0 pixels still carries its pixel word, unlike a zero count in flhByteRunOf.
            if (count < 0x80) {
                if (!in.has(2)) return;
                const uint16_t pixel = in.word();
                if (draw) out.pixels(position, pixel, count);
                position = uint16_t(position + 2 * count);
            } else {
                // 0xFF is one pixel, 2 bytes; 0x80 is 128 pixels, 256 bytes.
                uint16_t bytes = uint16_t(2 * (256 - count));
                if (!in.has(bytes)) return;
                const uint8_t* plain = in.plainAt();
                const FarPtr from = in.take(bytes);
                if (draw) out.copy(position, from, plain, bytes);
                position = uint16_t(position + bytes);
            }
        }
    }
}

void flhByteRun(Reader& from, const Surface& s, uint16_t lineCount, bool draw) {
    withReader(from, [&](auto& in) { flhByteRunOf(in, s, lineCount, draw); });
}

void flhDelta(Reader& from, const Surface& s, uint16_t recordCount, bool draw) {
    withReader(from, [&](auto& in) { flhDeltaOf(in, s, recordCount, draw); });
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
