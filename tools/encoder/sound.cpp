// Audio records and the WAV files their samples come from.
#include <cstdio>
#include <cstring>

#include "encoder/encoder.h"

namespace enc {

// Turns a WAV file into per-frame audio records. readWav loads the whole file, walks its chunks
// and mixes the samples down to unsigned 8-bit mono; audioRecord then cuts out the share of one
// frame. readWav sets the rate and the samples but not perFrame, which must be set before
// audioRecord is called.
Bytes audioRecord(const FileShape::Sound& s, size_t index) {
    Bytes b;
    put32(b, s.perFrame);
    put16(b, kMagicAudio);
    for (uint16_t w : {uint16_t(0), s.rate, uint16_t(1), uint16_t(10), uint16_t(0)}) put16(b, w);
    const size_t from = index * s.perFrame;
    // With perFrame 100, index 2 takes samples 200 to 299. Past the end of the sound 0x80 is
    // written, the middle of the unsigned range and so silence, which keeps all records the same
    // length.
    for (size_t i = from; i < from + s.perFrame; ++i) b.push_back(i < s.samples.size() ? s.samples[i] : 0x80);
    return b;
}

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool readWav(const std::string& path, FileShape::Sound& s, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    Bytes file;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) file.insert(file.end(), buf, buf + n);
    std::fclose(f);
    // Set in advance for the plain returns below, and cleared on success.
    error = path + " is not a PCM WAV file";
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint8_t* c = file.data() + at;
        const uint32_t size = le32(c + 4);
        const size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap.
        if (size > file.size() - body) return false;
        if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16) {
            if (le16(c + 8) != 1) return false;  // PCM only
            channels = le16(c + 10);
            rate = le32(c + 12);
            bits = le16(c + 22);
        } else if (std::memcmp(c, "data", 4) == 0) {
            // channels is still 0 when no format chunk came before the data.
            if (channels == 0 || (bits != 8 && bits != 16)) return false;
            if (rate == 0 || rate > 65535) {
                error = path + ": a sample rate of 1 to 65535 Hz is needed";
                return false;
            }
            const size_t frame = size_t(channels) * (bits / 8);
            s.rate = uint16_t(rate);
            s.samples.clear();
            // An incomplete sample frame at the end is dropped.
            for (size_t i = 0; i + frame <= size; i += frame) {
                int sum = 0;
                for (size_t ch = 0; ch < channels; ++ch) {
                    const uint8_t* p = file.data() + body + i + ch * (bits / 8);
                    // Keeps the high byte and shifts it to unsigned: -32768 gives 0, 0 gives 128
                    // and 32767 gives 255.
                    sum += bits == 8 ? p[0] : (int16_t(le16(p)) >> 8) + 128;
                }
                s.samples.push_back(uint8_t(sum / channels));
            }
            error.clear();
            return true;
        }
        // Chunks are padded to even lengths: one of 5 bytes takes 8 + 5 + 1.
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace enc
