// Palette chunks: a packet count word, then packets of a skip byte, a count
// byte (0 meaning 256) and count red-green-blue triples.  The running index
// starts at 0 for every chunk and reaches the DAC modulo 256.  The colours
// of a packet go to the DAC as one run (dacWriteRun); a run is handed over
// early where the frame window is about to be refilled, so that the DAC
// writes and the reads of the file keep their order.  Where the frame's
// bytes are reached through a segment (the DOS program), or need no shift,
// the colours go to the DAC straight from them, as many at a time as the
// window holds, with no gathering.
#include "decode/palette.h"

namespace {

// The run being gathered: at most one packet of 256 colours.
uint8_t g_run[256 * 3];

// load: hand the colours to the DAC; without it the packets are only read.
template <class In>
[[gnu::always_inline]] inline void loadPaletteOf(In& in, uint8_t shift, bool load) {
    if (!in.has(2)) return;
    uint16_t packets = in.word();
    uint16_t index = 0;
    for (uint16_t p = 0; p < packets; ++p) {
        if (!in.has(2)) return;
        index = uint16_t(index + in.byte());
        uint16_t count = in.byte();
        if (count == 0) count = 256;
        uint16_t first = index, held = 0;
        for (uint16_t c = 0; c < count;) {
            if (in.ready() < 3) {
                if (held && load) dacWriteRun(uint8_t(first), g_run, held);
                first = index;
                held = 0;
                if (!in.has(3)) return;
            }
            // The colours of the packet that are in the buffer now.
            uint16_t k = uint16_t(in.ready() / 3);
            if (k > count - c) k = uint16_t(count - c);
            uint8_t* e = g_run + 3 * held;
            const uint8_t* plain = in.plainAt();
            if (load && (!shift || !plain)) {
                if (plain) {
                    in.take(uint16_t(3 * k));
                    dacWriteRun(uint8_t(index), plain, k);
                } else {
                    dacWriteRunFar(uint8_t(index), in.take(uint16_t(3 * k)), k, shift);
                }
                first = index = uint16_t(index + k);
                c = uint16_t(c + k);
                continue;
            }
            if (plain) {
                in.take(uint16_t(3 * k));
                for (uint16_t i = 0; i < 3 * k; ++i) e[i] = uint8_t(plain[i] >> shift);
            } else {
                for (uint16_t i = 0; i < 3 * k; ++i) e[i] = uint8_t(in.byte() >> shift);
            }
            held = uint16_t(held + k);
            c = uint16_t(c + k);
            index = uint16_t(index + k);
        }
        if (held && load) dacWriteRun(uint8_t(first), g_run, held);
    }
}

void loadPalette(Reader& from, uint8_t shift, bool load) {
    withReader(from, [&](auto& in) { loadPaletteOf(in, shift, load); });
}

}  // namespace
void loadPalette256(Reader& payload) {
    loadPalette(payload, 2, true);
}

void loadPalette64(Reader& payload) {
    loadPalette(payload, 0, true);
}

void walkPalette(Reader& payload) { loadPalette(payload, 0, false); }
