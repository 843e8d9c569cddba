// Palette chunks: a packet count word, then packets of a skip byte, a count
// byte (0 meaning 256) and count red-green-blue triples.  The running index
// starts at 0 for every chunk and reaches the DAC modulo 256.  The colours
// go to the DAC straight from the frame's bytes, as many at a time as the
// frame window holds (dacWriteRunFar shifts eight-bit components on the
// way), so that the DAC writes and the reads of the file keep their order.
#include "decode/palette.h"

namespace {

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
        for (uint16_t c = 0; c < count;) {
            if (!in.has(3)) return;
            // The colours of the packet that are in the buffer now.
            uint16_t k = uint16_t(in.ready() / 3);
            if (k > count - c) k = uint16_t(count - c);
            const uint8_t* plain = in.plainAt();
            const FarPtr at = in.take(uint16_t(3 * k));
            if (load) {
                if (plain && !shift)
                    dacWriteRun(uint8_t(index), plain, k);
                else
                    dacWriteRunFar(uint8_t(index), at, k, shift);
            }
            index = uint16_t(index + k);
            c = uint16_t(c + k);
        }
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
