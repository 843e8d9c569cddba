// Writes the seed corpora of the fuzz targets, made by our encoder:
//   fuzz_seeds DIR   ->  DIR/play (whole files of each kind, behind the byte
//                        choosing each card),
//                        DIR/open (the same and a few bare headers),
//                        DIR/xms (fault choices followed by a file).
// The pictures are plain shapes so that the files stay small and the fuzzer
// spends its time in the player rather than in the bytes.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "fuzz/cards.h"

namespace {

using enc::Bytes;

enc::Palette ramp(int shift) {
    enc::Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[size_t(i) * 3] = uint8_t((i + shift) & 0xFF);
        p[size_t(i) * 3 + 1] = uint8_t(255 - i);
        p[size_t(i) * 3 + 2] = uint8_t((i * 3) & 0xFF);
    }
    return p;
}

// Bands across the picture with a box that moves by frame.
std::vector<uint8_t> picture(int w, int h, int k) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool box = x >= 8 + 6 * k && x < 40 + 6 * k && y >= 10 + 3 * k && y < 30 + 3 * k;
            px[size_t(y) * w + x] = uint8_t(box ? 200 + k : (y / 16) * 4 + 1);
        }
    return px;
}

std::vector<uint16_t> hiPicture(int w, int h, int k) {
    std::vector<uint16_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool box = x >= 16 + 8 * k && x < 64 + 8 * k && y >= 20 + 4 * k && y < 60 + 4 * k;
            px[size_t(y) * w + x] = box ? enc::rgb15(31, 8 * k, 0) : enc::rgb15(y / 16, x / 32, 4);
        }
    return px;
}

enc::Encoded flic(uint16_t magic, int w, int h, int frames, enc::PixelPlan later, bool ring = true,
                  bool sixBit = false) {
    enc::FlicOptions o;
    o.magic = magic;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    o.ringFrame = ring;
    o.sixBitPalette = sixBit;
    o.speed = enc::speedFieldForSteps(magic, 1);
    std::vector<enc::Frame> fs;
    for (int k = 0; k < frames; ++k) {
        enc::Frame f;
        f.pixels = picture(w, h, k);
        f.palette = ramp(k * 8);
        if (sixBit)
            for (auto& c : f.palette) c = uint8_t(c >> 2);
        if (k > 0) f.plan.pixels = later;
        fs.push_back(f);
    }
    return enc::encodeFlic(o, fs);
}

// A rendered-looking FLC whose frames are each far larger than 64 KB, so
// that they are served through the refilling frame window; with a prefix
// record and BYTE_RUN lines whose packet count is 0.
enc::Encoded bigFlc(int w, int h) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    o.speed = enc::speedFieldForSteps(o.magic, 1);
    o.maxFrameBodyBytes = o.maxChunkBytes = 0xFFFFFFFFu;
    o.prefixChunk = true;
    o.byteRunCountZero = true;
    o.ringFrame = false;
    std::vector<enc::Frame> fs = enc::demo::render(w, h, 2);
    fs[1].plan.pixels = enc::PixelPlan::DeltaFlc;
    return enc::encodeFlic(o, fs);
}

// A file as other programs write it: reshaped by the encoder.
enc::Encoded reshaped(enc::Encoded e, const enc::FileShape& shape) {
    std::string error;
    if (e.ok && !enc::reshapeFile(e, shape, error)) {
        e.ok = false;
        e.error = error;
    }
    return e;
}
enc::FileShape shortLast() {
    enc::FileShape s;
    s.shortLastRecord = true;
    return s;
}
enc::FileShape countZero() {
    enc::FileShape s;
    s.frameCount = 0;
    return s;
}
enc::FileShape otherRecords() {
    enc::FileShape s;
    s.records = {{0xF100, 1}, {0xF1E0, 3}, {0xF1FB, 4}, {0xF1FC, 4}};
    return s;
}

enc::Encoded flh(int w, int h, int frames, enc::FlhPlan later) {
    enc::FlhOptions o;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    o.speed = 1;
    std::vector<enc::FlhFrame> fs;
    for (int k = 0; k < frames; ++k) {
        enc::FlhFrame f;
        f.pixels = hiPicture(w, h, k);
        if (k > 0) f.plan = later;
        fs.push_back(f);
    }
    return enc::encodeFlh(o, fs);
}

// A deep-colour file of the depth (AF12h: RGB555 pixels) whose frames take
// every pixel chunk type in turn.
enc::Encoded deep(uint16_t magic, int depth, int w, int h) {
    enc::DeepOptions o;
    o.magic = magic;
    o.depth = int16_t(depth);
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    const enc::DeepPlan plans[] = {enc::DeepPlan::ByteRun, enc::DeepPlan::Delta,     enc::DeepPlan::Copy,
                                   enc::DeepPlan::Delta7,  enc::DeepPlan::ByteRun15, enc::DeepPlan::Copy16,
                                   enc::DeepPlan::Black};
    std::vector<enc::DeepFrame> fs;
    for (int k = 0; k < 7; ++k) {
        enc::DeepFrame f;
        for (uint16_t v : hiPicture(w, h, k)) f.pixels.push_back(depth == 24 ? uint32_t(v) * 0x1F1u & 0xFFFFFF : v);
        f.plan = plans[k];
        fs.push_back(f);
    }
    return enc::encodeDeep(o, fs);
}

// Small files made of single frames of given chunks, for the paths the
// whole-file encoders do not take.
Bytes handMade(uint16_t magic, const std::vector<Bytes>& frames, uint16_t frameCount) {
    enc::HeaderFields h;
    h.magic = magic;
    h.frames = frameCount;
    Bytes file = enc::headerBytes(h);
    for (const Bytes& f : frames) enc::append(file, f);
    return file;
}

void save(const std::string& dir, const std::string& name, const Bytes& bytes) {
    if (!enc::saveFile(dir + "/" + name, bytes)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    for (const char* sub : {"", "/play", "/open", "/xms"}) mkdir((root + sub).c_str(), 0777);

    struct Seed {
        const char* name;
        enc::Encoded file;
    };
    std::vector<Seed> seeds;
    seeds.push_back({"fli-delta", flic(enc::kMagicFli, 320, 200, 3, enc::PixelPlan::DeltaFli)});
    seeds.push_back({"fli-byterun-64", flic(enc::kMagicFli, 320, 200, 2, enc::PixelPlan::ByteRun, true, true)});
    seeds.push_back({"fli-black", flic(enc::kMagicFli, 320, 200, 2, enc::PixelPlan::Black)});
    seeds.push_back({"fli-noring", flic(enc::kMagicFli, 320, 200, 2, enc::PixelPlan::DeltaFlc, false)});
    seeds.push_back({"flc-320", flic(enc::kMagicFlc, 320, 200, 3, enc::PixelPlan::DeltaFlc)});
    seeds.push_back({"flc-odd", flic(enc::kMagicFlc, 321, 201, 3, enc::PixelPlan::DeltaFlc)});
    seeds.push_back({"flc-640", flic(enc::kMagicFlc, 640, 480, 3, enc::PixelPlan::DeltaFlc)});
    seeds.push_back({"flc-800-byterun", flic(enc::kMagicFlc, 800, 600, 2, enc::PixelPlan::ByteRun)});
    seeds.push_back({"flc-640-deltafli", flic(enc::kMagicFlc, 320, 200, 2, enc::PixelPlan::DeltaFli)});
    seeds.push_back({"flc-640-big", bigFlc(640, 480)});
    seeds.push_back({"flh-640", flh(640, 480, 3, enc::FlhPlan::Delta)});
    seeds.push_back({"flh-320-byterun", flh(320, 200, 2, enc::FlhPlan::ByteRun)});
    seeds.push_back({"flh-800", flh(800, 600, 2, enc::FlhPlan::Auto)});
    seeds.push_back({"dta-15", deep(enc::kMagicFlh, 15, 96, 64)});
    seeds.push_back({"dta-16", deep(enc::kMagicFlh, 16, 96, 64)});
    seeds.push_back({"dta-24", deep(enc::kMagicFlh, 24, 96, 64)});
    seeds.push_back({"flx", deep(enc::kMagicFlc, 16, 96, 64)});
    // Files as other programs write them: a last record that ends early,
    // a frame count of 0 (with and without a ring frame), records of the
    // non-frame kinds among the frames.
    seeds.push_back({"fli-short-ring", reshaped(flic(enc::kMagicFli, 320, 200, 3, enc::PixelPlan::DeltaFli), shortLast())});
    seeds.push_back({"flc-short-one", reshaped(flic(enc::kMagicFlc, 320, 200, 1, enc::PixelPlan::Auto, false), shortLast())});
    seeds.push_back({"flh-short-ring", reshaped(flh(320, 200, 2, enc::FlhPlan::Delta), shortLast())});
    seeds.push_back({"flc-count0", reshaped(flic(enc::kMagicFlc, 320, 200, 3, enc::PixelPlan::DeltaFlc), countZero())});
    seeds.push_back({"fli-count0-noring",
                     reshaped(flic(enc::kMagicFli, 320, 200, 2, enc::PixelPlan::DeltaFli, false), countZero())});
    seeds.push_back({"flc-records", reshaped(flic(enc::kMagicFlc, 320, 200, 3, enc::PixelPlan::DeltaFlc), otherRecords())});

    std::vector<std::pair<std::string, Bytes>> files;
    for (Seed& s : seeds) {
        if (!s.file.ok) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", s.name, s.file.error.c_str());
            return 1;
        }
        files.push_back({s.name, s.file.file});
    }
    // An empty frame, a frame of no chunks with a body, palette chunks of
    // both kinds, FLH records of other types, and no frames at all.
    enc::FrameFields noChunks;
    noChunks.chunkField = 0;
    files.push_back({"fli-handmade",
                     handMade(enc::kMagicFli,
                              {enc::frameRecord({}),
                               enc::frameRecord({enc::chunk(enc::kColor64, {1, 0, 0, 5, 6, 7}),
                                                 enc::chunk(enc::kColor256, {1, 0, 10, 1, 2, 3, 4, 5, 6})}),
                               enc::frameRecord({enc::chunk(enc::kBlack, {})}, noChunks)},
                              2)});
    files.push_back({"flh-handmade",
                     handMade(enc::kMagicFlh,
                              {enc::frameRecord({enc::flhRecord(enc::kColor256, 1, {0, 0, 0}),
                                                 enc::flhRecord(enc::kFlhCopy, 0, {})}),
                               enc::frameRecord({})},
                              1)});
    files.push_back({"flc-noframes", handMade(enc::kMagicFlc, {}, 0)});

    // The play and frame targets take a byte choosing the card first: every
    // file on every card.
    for (const auto& f : files) {
        for (int card = 0; card < fuzzpc::kCardCount; ++card) {
            Bytes b{uint8_t(card)};
            enc::append(b, f.second);
            save(root + "/play", std::string(fuzzpc::kCards[card].label) + "-" + f.first, b);
        }
        save(root + "/open", f.first, f.second);
    }
    // Bare headers and a file cut inside its header.
    enc::HeaderFields h;
    h.magic = enc::kMagicFlh;
    save(root + "/open", "header-only", enc::headerBytes(h));
    Bytes cut = enc::headerBytes(h);
    cut.resize(100);
    save(root + "/open", "header-cut", cut);

    // The fault choices: reads failing from the 2nd read, reads of at most
    // 1000 bytes from the 3rd, the file shrinking to 5000 bytes at the 4th.
    const Bytes& big = seeds[6].file.file;  // the 640x480 FLC: several copy pieces
    const Bytes& small = seeds[0].file.file;
    const uint8_t choices[][4] = {{0, 2, 0, 0}, {1, 3, 0xE8, 0x03}, {2, 4, 0x88, 0x13}, {1, 1, 0x80, 0}};
    int n = 0;
    for (const auto& c : choices)
        for (const Bytes* file : {&big, &small}) {
            Bytes b(c, c + 4);
            enc::append(b, *file);
            save(root + "/xms", "fault" + std::to_string(n++), b);
        }
    return 0;
}
