// A small, plain decoder of FLI/FLC/FLH files, written apart from the
// encoder so the tests can check what the encoder writes against the frames
// it was given.  It models video memory as one linear array with a line
// pitch, a 256-entry 6-bit DAC, and the 64 KB window at offset 0.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace ref {

// The value is put together byte by byte, low byte first, so the host's byte order and the
// alignment of p do not matter: FA F1 in the file reads as 0xF1FA. Two bytes must be readable at
// p.
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p)) | uint32_t(rd16(p + 2)) << 16; }

// The caller sets the sizes, the pitch and mem before the first frame. applyFrame then changes it
// frame after frame, and since a delta chunk writes just what changed, the same Screen has to be
// carried through the file in order.
struct Screen {
    int width = 0, height = 0;
    uint32_t pitch = 0;           // bytes per line
    std::vector<uint8_t> mem;     // video memory
    uint8_t dac[768] = {};

    uint8_t px8(int x, int y) const { return mem[size_t(y) * pitch + x]; }
    // x counts pixels of two bytes, low byte first: x = 3, y = 1 at a pitch of 640 reads bytes 646
    // and 647. Neither this nor px8 checks the address, so mem must reach that far.
    uint16_t px16(int x, int y) const {
        size_t a = size_t(y) * pitch + 2 * size_t(x);
        return uint16_t(mem[a] | mem[a + 1] << 8);
    }
};

struct File {
    uint16_t magic = 0, frames = 0, width = 0, height = 0;
    int16_t depth = 0;
    uint32_t speed = 0, size = 0;
    std::vector<size_t> frameOffsets;  // every frame record, in order
};

// Reads the header and walks the frame records.  Empty string when sound.
inline std::string parse(const std::vector<uint8_t>& f, File& out) {
    if (f.size() < 128) return "short header";
    out.size = rd32(&f[0]);
    out.magic = rd16(&f[4]);
    out.frames = rd16(&f[6]);
    out.width = rd16(&f[8]);
    out.height = rd16(&f[10]);
    out.depth = int16_t(rd16(&f[12]));
    // The field has 32 bits under magic 0xAF12; under other magics the low 16 are taken and bytes
    // 18 and 19 play no part.
    out.speed = out.magic == 0xAF12 ? rd32(&f[16]) : rd16(&f[16]);
    size_t at = 128;
    // The walk goes by the record sizes to the end of the file and never asks out.frames, so a
    // test can set the header's count against the number of records found.
    while (at < f.size()) {
        if (at + 16 > f.size()) return "short frame header";
        uint32_t size = rd32(&f[at]);
        if (rd16(&f[at + 4]) != 0xF1FA) return "bad frame magic";
        // The lower bound keeps the walk moving too: a size of 0 would leave `at` where it is for
        // ever.
        if (size < 16 || at + size > f.size()) return "bad frame size";
        out.frameOffsets.push_back(at);
        at += size;
    }
    return "";
}

// Applies the frame record at `at`.  Returns an empty string, or what was
// wrong with the record.
inline std::string applyFrame(const std::vector<uint8_t>& f, size_t at, uint16_t magic, Screen& s) {
    // `at` must come from parse, which has checked that the record lies within f. When a later
    // chunk turns out bad, what the earlier ones wrote stays in s.
    uint32_t size = rd32(&f[at]);
    int chunks = int16_t(rd16(&f[at + 6]));
    size_t p = at + 16, end = at + size;
    // A write past the end of mem extends it with zeros, so an address outside the picture is kept
    // and does not corrupt the test.
    auto put = [&](size_t a, uint8_t v) {
        if (a >= s.mem.size()) s.mem.resize(a + 1, 0);
        s.mem[a] = v;
    };
    for (int c = 0; c < chunks; ++c) {
        if (magic == 0xAF44) {
            if (p + 8 > end) return "record header past frame end";
            uint32_t len = rd32(&f[p]);
            uint16_t type = rd16(&f[p + 4]);
            uint16_t count = rd16(&f[p + 6]);
            if (len > 65500) return "record longer than 65500";
            // len counts from the count field on, so a record takes 6 + len bytes: with len = 10
            // it is 16 bytes long, 8 of header and 8 of data.
            if (p + 6 + len > end) return "record past frame end";
            const uint8_t* d = &f[p + 8];
            const uint8_t* dEnd = &f[p + 6] + len;
            if (type == 25 || type == 27) {
                // The first data byte picks a 64 KB bank, 1 for the bytes from 65536 on. pos has
                // 16 bits and wraps inside that bank for the whole record; w16 wraps its second
                // byte as well.
                size_t base = size_t(*d++) << 16;
                uint16_t pos = 0;
                auto w16 = [&](uint16_t v) {
                    put(base + pos, uint8_t(v));
                    put(base + uint16_t(pos + 1), uint8_t(v >> 8));
                    pos = uint16_t(pos + 2);
                };
                if (type == 25) {
                    // Type 25 covers full lines, so after a line's packets pos passes over what
                    // the pitch has beyond the pixels: 0 for 320 pixels at a pitch of 640.
                    uint16_t gap = uint16_t(s.pitch - 2 * s.width);
                    for (int l = 0; l < count; ++l) {
                        int packets = rd16(d);
                        d += 2;
                        for (int k = 0; k < packets; ++k) {
                            int8_t n = int8_t(*d++);
                            // A count of 0 falls to the literal branch here and takes no data. In
                            // type 27 below, 0 belongs to the runs and still takes its colour
                            // word.
                            if (n > 0) {
                                uint16_t v = rd16(d);
                                d += 2;
                                for (int i = 0; i < n; ++i) w16(v);
                            } else {
                                for (int i = 0; i < -n; ++i, d += 2) w16(rd16(d));
                            }
                        }
                        pos = uint16_t(pos + gap);
                    }
                } else {
                    for (int r = 0; r < count; ++r) {
                        uint16_t w = rd16(d);
                        d += 2;
                        // A word with the top bit set is a skip in pixels, and it uses up one of
                        // `count`: 0xFFFE is 65536 - 65534 = 2 pixels, so pos moves by 4 bytes. No
                        // line gap is added in this type; skips have to carry the position from
                        // line to line.
                        if (w & 0x8000) {
                            pos = uint16_t(pos + 2 * (65536 - w));
                            continue;
                        }
                        for (int k = 0; k < w; ++k) {
                            pos = uint16_t(pos + 2 * *d++);
                            int8_t n = int8_t(*d++);
                            if (n >= 0) {
                                uint16_t v = rd16(d);
                                d += 2;
                                for (int i = 0; i < n; ++i) w16(v);
                            } else {
                                for (int i = 0; i < -n; ++i, d += 2) w16(rd16(d));
                            }
                        }
                    }
                }
                if (d != dEnd) return "record data does not end where its length says";
            }
            p += 6 + len;
            continue;
        }
        if (p + 6 > end) return "chunk header past frame end";
        uint32_t csize = rd32(&f[p]);
        uint16_t type = rd16(&f[p + 4]);
        // csize includes the 6 header bytes. Anything smaller would put dEnd before d.
        if (csize < 6 || csize > 65535 || p + csize > end) return "bad chunk size";
        const uint8_t* d = &f[p + 6];
        const uint8_t* dEnd = &f[p] + csize;
        switch (type) {
        case 4:
        case 11: {
            int packets = rd16(d);
            d += 2;
            int index = 0;
            for (int k = 0; k < packets; ++k) {
                // index runs on from packet to packet, and the first byte of each says how many
                // entries to leave as they are. A count of 0 stands for 256, which a byte cannot
                // hold. Type 4 turns 8-bit values into the DAC's 6 bits, 255 into 63; type 11 has
                // 6-bit values already.
                index += *d++;
                int n = *d++;
                if (n == 0) n = 256;
                for (int i = 0; i < n; ++i, ++index)
                    for (int j = 0; j < 3; ++j) s.dac[3 * (index & 255) + j] = type == 4 ? *d++ >> 2 : *d++;
            }
            break;
        }
        case 13:
            // d stays where it is, so the check after the switch also demands that this chunk has
            // no payload.
            for (size_t a = 0; a < 64000; ++a) put(a, 0);
            break;
        case 16:
        case 26: {
            // Rows of the width, rows padded to a multiple of 4 bytes, or
            // (any other size) the window's first bytes.
            const size_t n = size_t(dEnd - d), plain = size_t(s.width) * s.height;
            const size_t padded = ((size_t(s.width) + 3) & ~size_t(3)) * s.height;
            // For 5x3 pixels, 15 bytes, or 16 with a pad byte, are rows of 5; 24 bytes are rows of
            // 8; any other size gives stride 0, the flat copy into the window.
            const size_t stride = n == plain || n == plain + (plain & 1) ? s.width : n == padded ? padded / s.height : 0;
            if (!stride)
                for (size_t a = 0; a < 64000 && a < n; ++a) put(a, d[a]);
            for (int y = 0; stride && y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) put(size_t(y) * s.pitch + x, d[size_t(y) * stride + x]);
            d = dEnd;
            break;
        }
        case 15: {
            // FLC: the position runs on, with the gap of the line pitch
            // added after each line; FLI: each line starts a pitch apart.
            size_t a = 0;
            for (int y = 0; y < s.height; ++y) {
                if (magic != 0xAF12) a = size_t(y) * s.pitch;
                int packets = *d++;
                for (int k = 0; k < packets; ++k) {
                    // Here a count of 0 or more is a run and a negative one is literal bytes.
                    // Types 12 and 7 below have it the other way round.
                    int8_t n = int8_t(*d++);
                    if (n >= 0) {
                        uint8_t v = *d++;
                        for (int i = 0; i < n; ++i) put(a++, v);
                    } else {
                        for (int i = 0; i < -n; ++i) put(a++, *d++);
                    }
                }
                if (magic == 0xAF12) a += s.pitch - s.width;
            }
            break;
        }
        case 12: {
            uint16_t skip = rd16(d), lines = rd16(d + 2);
            d += 4;
            for (int l = 0; l < lines; ++l) {
                // The address is kept to 16 bits, so lines wrap inside the 64 KB window. Each line
                // starts afresh from its own number: skip = 2, l = 0 at a pitch of 320 is 640.
                uint16_t a = uint16_t((skip + l) * s.pitch);
                int packets = *d++;
                for (int k = 0; k < packets; ++k) {
                    a = uint16_t(a + *d++);
                    int8_t n = int8_t(*d++);
                    if (n >= 0) {
                        for (int i = 0; i < n; ++i) put(a++, *d++);
                    } else {
                        uint8_t v = *d++;
                        for (int i = 0; i < -n; ++i) put(a++, v);
                    }
                }
            }
            break;
        }
        case 7: {
            // The published layout: line-skip words (top bits 11), an
            // optional last-pixel word (top bits 10), then the packet count.
            int lines = rd16(d);
            d += 2;
            int y = 0;
            for (int l = 0; l < lines; ++l) {
                uint16_t w = rd16(d);
                d += 2;
                int lastPixel = -1;
                // Skip words do not use up `lines`: 0xFFFE moves y down by 2 and the same turn
                // goes on to the line's packets. The loop ends at the first word without the top
                // bit, the packet count.
                while (w & 0x8000) {
                    if (w & 0x4000)
                        y += 65536 - w;
                    else
                        lastPixel = w & 0xFF;
                    w = rd16(d);
                    d += 2;
                }
                size_t a = size_t(y) * s.pitch;
                if (lastPixel >= 0) put(a + s.width - 1, uint8_t(lastPixel));
                for (int k = 0; k < w; ++k) {
                    a += *d++;
                    int8_t n = int8_t(*d++);
                    if (n >= 0) {
                        // Counts are in pairs of bytes, 3 meaning 6 pixels. Packets of pairs
                        // cannot end an odd width, which is what the last-pixel word is for.
                        for (int i = 0; i < 2 * n; ++i) put(a++, *d++);
                    } else {
                        uint8_t v0 = d[0], v1 = d[1];
                        d += 2;
                        for (int i = 0; i < -n; ++i) {
                            put(a++, v0);
                            put(a++, v1);
                        }
                    }
                }
                ++y;
            }
            break;
        }
        default:
            d = dEnd;  // not ours: passed over
            break;
        }
        if (d != dEnd) return "chunk " + std::to_string(type) + " payload does not end where its size says";
        p += csize;
    }
    if (p != end) return "chunks do not fill the frame";
    return "";
}

}  // namespace ref
