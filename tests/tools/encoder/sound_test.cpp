// The WAV files zanenc --audio takes: unsigned 8-bit mono as it is, 16-bit
// samples by their high byte, channels averaged, chunks before the data
// passed over; what is no PCM WAV refused with the file's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "support/process.h"

namespace {

// Builds the file from the inside out: the chunks go into body first, because the RIFF header in
// front needs the length of all that follows it.
enc::Bytes wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const enc::Bytes& data,
               bool extraChunk = false) {
    enc::Bytes fmt, body;
    enc::put16(fmt, format);
    enc::put16(fmt, channels);
    enc::put32(fmt, rate);
    enc::put32(fmt, rate * channels * bits / 8);
    enc::put16(fmt, uint16_t(channels * bits / 8));
    enc::put16(fmt, bits);
    for (char c : std::string("WAVE")) body.push_back(uint8_t(c));
    auto chunk = [&body](const char* id, const enc::Bytes& b) {
        for (int i = 0; i < 4; ++i) body.push_back(uint8_t(id[i]));
        // The size leaves out the pad byte: three bytes of content are announced as 3 but take 4,
        // and a reader must step over the fourth to find the next chunk.
        enc::put32(body, uint32_t(b.size()));
        enc::append(body, b);
        if (b.size() & 1) body.push_back(0);
    };
    chunk("fmt ", fmt);
    if (extraChunk) chunk("LIST", enc::Bytes{1, 2, 3});  // odd: padded
    chunk("data", data);
    enc::Bytes file;
    for (char c : std::string("RIFF")) file.push_back(uint8_t(c));
    enc::put32(file, uint32_t(body.size()));
    enc::append(file, body);
    return file;
}

TEST(ReadWav, SamplesAsTheAudioRecordsHoldThem) {
    ztest::ScratchDir dir("zantor-wav");
    // A refused case has rate 0 and no samples. In the stereo cases a pair becomes one sample:
    // -32768 and 32767 are 0 and 255 as bytes, and 127 is expected, the half dropped; 10 and 20
    // give 15.
    struct Case {
        const char* name;
        enc::Bytes file;
        uint16_t rate;
        std::vector<uint8_t> samples;  // empty: refused
    } cases[] = {
        {"u8 mono", wav(1, 1, 22050, 8, {0, 128, 255}), 22050, {0, 128, 255}},
        {"u8 mono after a chunk of another kind", wav(1, 1, 11025, 8, {7, 8}, true), 11025, {7, 8}},
        // -32768 -> 0, 0 -> 128, 32767 -> 255; the channels' mean
        {"s16 mono", wav(1, 1, 8000, 16, {0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F}), 8000, {0, 128, 255}},
        {"s16 stereo", wav(1, 2, 44100, 16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00}), 44100, {127, 128}},
        {"u8 stereo", wav(1, 2, 22050, 8, {10, 20, 200, 100}), 22050, {15, 150}},
        {"float samples", wav(3, 1, 22050, 32, {0, 0, 0, 0}), 0, {}},
        {"24-bit samples", wav(1, 1, 22050, 24, {0, 0, 0}), 0, {}},
        {"a rate past 65535 Hz", wav(1, 1, 96000, 8, {1}), 0, {}},
        {"not a WAV file", enc::Bytes(64, 'x'), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path / "in.wav").string();
        ASSERT_TRUE(enc::saveFile(path, c.file));
        enc::FileShape::Sound s;
        std::string error;
        const bool ok = enc::readWav(path, s, error);
        // A single check serves both kinds of case: reading must succeed exactly where samples are
        // listed. The samples and rate are looked at just after a success, the message just after
        // a refusal.
        EXPECT_EQ(ok, !c.samples.empty()) << error;
        if (ok) {
            EXPECT_EQ(s.rate, c.rate);
            EXPECT_EQ(s.samples, c.samples);
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
        }
    }
}

}  // namespace
