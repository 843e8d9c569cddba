// Palette chunks: a packet count word, then packets of a skip byte, a count
// byte (0 meaning 256) and count red-green-blue triples.  The running index
// starts at 0 for every chunk and reaches the DAC modulo 256; the DAC write
// index is set again before every colour.
#include "decode/palette.h"

namespace {

enum : uint16_t {
    DAC_WRITE_INDEX = 0x3C8,
    DAC_DATA = 0x3C9,
};

void loadPalette(Reader& from, uint8_t shift) {
    LocalReader local(from);
    Reader& in = local.r;
    if (!in.has(2)) return;
    uint16_t packets = in.word();
    uint16_t index = 0;
    for (uint16_t p = 0; p < packets; ++p) {
        if (!in.has(2)) return;
        index = uint16_t(index + in.byte());
        uint16_t count = in.byte();
        if (count == 0) count = 256;
        for (uint16_t c = 0; c < count; ++c) {
            if (!in.has(3)) return;
            portOut(DAC_WRITE_INDEX, uint8_t(index));
            portOut(DAC_DATA, uint8_t(in.byte() >> shift));
            portOut(DAC_DATA, uint8_t(in.byte() >> shift));
            portOut(DAC_DATA, uint8_t(in.byte() >> shift));
            index = uint16_t(index + 1);
        }
    }
}

}  // namespace

void loadPalette256(Reader& payload) {
    loadPalette(payload, 2);
}

void loadPalette64(Reader& payload) {
    loadPalette(payload, 0);
}
