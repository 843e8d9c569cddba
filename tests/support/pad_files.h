// Files whose last chunk counts a pad byte that the file does not hold: the
// last chunk's size even, its content odd, the record's size and the
// header's file size one more than what is written.  Made by our encoder
// (enc::FileShape::shortLastChunk) from frames we know, for the player's
// tests and for the DOSBox cases (tests/dos/host/dosshapes.cpp).
#pragma once

#include <string>
#include <vector>

#include "encoder/encoder.h"

namespace padfiles {

struct PadFile {
    uint16_t magic = enc::kMagicFlc;
    int width = 0, height = 0;
    std::vector<enc::Frame> frames;  // the pictures of a pass, frame 1 first
    bool ring = true;
    enc::Encoded encoded;  // ok false, with its error, when it could not be made
};

// A frame's palette, 8-bit components.
inline enc::Palette ramp(int shift) {
    enc::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = uint8_t(i + shift);
        p[3 * i + 1] = uint8_t(255 - i);
        p[3 * i + 2] = uint8_t(i * 7 + shift);
    }
    return p;
}

inline bool finish(PadFile& f, enc::FlicOptions o) {
    o.magic = f.magic;
    o.width = uint16_t(f.width);
    o.height = uint16_t(f.height);
    o.ringFrame = f.ring;
    o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
    f.encoded = enc::encodeFlic(o, f.frames);
    if (!f.encoded.ok) return false;
    enc::FileShape shape;
    shape.shortLastChunk = true;
    std::string error;
    if (!enc::reshapeFile(f.encoded, shape, error)) {
        f.encoded.ok = false;
        f.encoded.error = error;
    }
    return f.encoded.ok;
}

// The shape of a 320x200 FLC of 30 frames as an editor wrote it: the ring
// frame's record at 103,334 of size 3,896, a COLOR_256 chunk of 202 bytes
// (64 colours changed), then a DELTA_FLI chunk at 103,552 of size 3,678
// whose 3,677 bytes end the file of 107,229 bytes.  Frame 1 has a runny
// ground with a band of lines 90..108, x 60..247, that does not repeat;
// frames 2..30 another palette and the band drawn over (frame 2: five whole
// lines and 141 pixels of a sixth; frames 3..29: 15 lines; frame 30: all
// 19), so that the ring frame's DELTA_FLI puts back 19 lines of 188
// pixels as two literal packets each.
inline PadFile editorFlc() {
    PadFile f;
    f.magic = enc::kMagicFlc;
    f.width = 320;
    f.height = 200;
    const int w = f.width, h = f.height;
    f.frames.resize(30);
    const enc::Palette first = ramp(0);
    enc::Palette later = first;
    for (int i = 100; i < 164; ++i) {
        later[3 * i] = uint8_t(255 - i);
        later[3 * i + 1] = uint8_t(i);
        later[3 * i + 2] = 17;
    }
    auto inBand = [](int x, int y) { return y >= 90 && y < 109 && x >= 60 && x < 248; };
    for (int k = 0; k < 30; ++k) {
        enc::Frame& fr = f.frames[size_t(k)];
        fr.pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                fr.pixels[size_t(y) * w + x] = uint8_t(inBand(x, y) ? (x * 5 + y * 3) % 64 : (x / 8 + (y / 8) * 3) % 64);
        fr.palette = k == 0 ? first : later;
        if (k == 0) continue;
        const int lines = k == 1 ? 6 : k == 29 ? 19 : 15;
        for (int y = 90; y < 90 + lines; ++y) {
            const int width = k == 1 && y == 95 ? 141 : 188;
            for (int x = 60; x < 60 + width; ++x) fr.pixels[size_t(y) * w + x] = uint8_t(64 + (x * 37 + y * 3 + k * 11) % 192);
        }
    }
    enc::FlicOptions o;
    o.ringPlan.pixels = enc::PixelPlan::DeltaFli;
    finish(f, o);
    return f;
}

// n frames of w x h with their last frame record ending in a chunk of the
// type given (the ring frame's, or frame 1's when n is 1 and there is no
// ring frame): its payload as the encoder makes it, and one byte more that
// its decoder never reads when that is needed for an odd content.  type:
// DELTA_FLC or DELTA_FLI for the ring frame, BYTE_RUN for frame 1.
inline PadFile lastChunkOf(uint16_t magic, int w, int h, int n, uint16_t type) {
    PadFile f;
    f.magic = magic;
    f.width = w;
    f.height = h;
    f.ring = n > 1;
    f.frames.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        enc::Frame& fr = f.frames[size_t(k)];
        fr.pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool stripe = ((x + y + k * 7) / 5) % 4 == 0;
                fr.pixels[size_t(y) * w + x] = uint8_t(stripe ? 200 + k : 1 + ((x / 8 + k) % 16));
            }
        fr.palette = ramp(k * 29);
    }
    const enc::Frame& last = f.frames.back();
    const enc::Frame& shown = f.ring ? f.frames.front() : last;
    enc::Bytes payload;
    if (type == enc::kDeltaFlc)
        payload = enc::deltaFlcPayloads(last.pixels.data(), shown.pixels.data(), w, h, true, 0xFFFFFFFFu).at(0);
    else if (type == enc::kDeltaFli)
        payload = enc::deltaFliPayload(last.pixels.data(), shown.pixels.data(), w, h);
    else
        payload = enc::byteRunPayload(shown.pixels.data(), w, h);
    if (payload.size() % 2 == 0) payload.push_back(0);  // 6 + payload odd
    enc::FramePlan plan;
    plan.pixels = enc::PixelPlan::None;
    plan.after.push_back({type, payload});
    enc::FlicOptions o;
    if (f.ring)
        o.ringPlan = plan;
    else
        f.frames.back().plan = plan;
    finish(f, o);
    return f;
}

}  // namespace padfiles
