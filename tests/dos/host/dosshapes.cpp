// dosshapes NAME FILE PREVIEW: writes the file of that shape (pad_files.h,
// or edgesFli below) and its frames as PREVIEW/frame00001.png, ... (8-bit
// palette colours), as zanenc --preview does, for the DOSBox shapes cases.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "encoder/encoder.h"
#include "encoder/input.h"
#include "support/pad_files.h"

namespace {

// A 320x200 FLI of packets at the edges the DOS program's string loops hand
// back to the span writer: frame 1's BYTE_RUN lines end in a run or a
// literal that passes the line's end (cut there); frame 2 sets three
// eight-bit colours (nine components, not a multiple of four) and its
// DELTA_FLI draws lines 190 to 204, line 204 with a run across the end of
// the 64 KB window and a literal after it that lands at the window's start
// (the top line); the ring record is empty.  It has no preview: the DOSBox
// case compares it with the host build.
enc::Encoded edgesFli() {
    using enc::Bytes;
    auto le16 = [](Bytes& b, unsigned v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    Bytes palette;
    le16(palette, 1);
    palette.push_back(0);
    palette.push_back(0);  // 256 colours
    for (int i = 0; i < 256; ++i) {
        palette.push_back(uint8_t(i & 63));
        palette.push_back(uint8_t((i * 3) & 63));
        palette.push_back(uint8_t(63 - (i & 63)));
    }
    Bytes run;
    for (int y = 0; y < 200; ++y) {
        run.push_back(0);  // the packet count, not read
        const uint8_t c = uint8_t(1 + y);
        run.push_back(100);
        run.push_back(c);
        if (y & 1) {
            run.push_back(100);
            run.push_back(uint8_t(c + 1));
            run.push_back(uint8_t(256 - 128));  // a literal of 128 from x 200: 120 drawn
            for (int i = 0; i < 128; ++i) run.push_back(uint8_t(i + y));
        } else {
            run.push_back(uint8_t(256 - 50));  // a literal of 50
            for (int i = 0; i < 50; ++i) run.push_back(uint8_t(200 - i));
            run.push_back(127);
            run.push_back(uint8_t(c + 2));
            run.push_back(127);  // from x 277: 43 drawn
            run.push_back(uint8_t(c + 3));
        }
    }
    Bytes colours;
    le16(colours, 1);
    colours.push_back(7);
    colours.push_back(3);
    for (uint8_t v : {255, 128, 4, 3, 250, 129, 64, 65, 66}) colours.push_back(v);
    Bytes delta;
    le16(delta, 190);
    le16(delta, 15);
    for (int y = 190; y < 205; ++y) {
        delta.push_back(3);
        delta.push_back(10);
        delta.push_back(5);  // a literal of 5 at x 10
        for (int i = 0; i < 5; ++i) delta.push_back(uint8_t(7 + i % 3));
        delta.push_back(200);
        delta.push_back(uint8_t(256 - 50));  // a run of 50 at x 215
        delta.push_back(uint8_t(y));
        delta.push_back(30);
        delta.push_back(100);  // a literal of 100 at x 295
        for (int i = 0; i < 100; ++i) delta.push_back(uint8_t(255 - i));
    }
    enc::HeaderFields h;
    h.magic = enc::kMagicFli;
    h.frames = 2;
    std::vector<Bytes> records = {
        enc::frameRecord({enc::chunk(enc::kColor64, palette), enc::chunk(enc::kByteRun, run)}),
        enc::frameRecord({enc::chunk(enc::kColor256, colours), enc::chunk(enc::kDeltaFli, delta)}),
        enc::frameRecord({}),
    };
    enc::Encoded e;
    enc::assembleFile(h, records, e);
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dosshapes edges|editor|flcring|fliring|oneframe FILE PREVIEW\n");
        return 2;
    }
    const std::string name = argv[1];
    padfiles::PadFile f;
    if (name == "edges")
        f.encoded = edgesFli();
    else if (name == "editor")
        f = padfiles::editorFlc();
    else if (name == "flcring")
        f = padfiles::lastChunkOf(enc::kMagicFlc, 640, 480, 3, enc::kDeltaFlc);
    else if (name == "fliring")
        f = padfiles::lastChunkOf(enc::kMagicFli, 320, 200, 3, enc::kDeltaFli);
    else if (name == "oneframe")
        f = padfiles::lastChunkOf(enc::kMagicFlc, 640, 480, 1, enc::kByteRun);
    else {
        std::fprintf(stderr, "dosshapes: no shape %s\n", name.c_str());
        return 2;
    }
    if (!f.encoded.ok) {
        std::fprintf(stderr, "dosshapes: %s: %s\n", name.c_str(), f.encoded.error.c_str());
        return 1;
    }
    if (!enc::saveFile(argv[2], f.encoded.file)) {
        std::fprintf(stderr, "dosshapes: cannot write %s\n", argv[2]);
        return 1;
    }
    std::filesystem::create_directories(argv[3]);
    for (size_t k = 0; k < f.frames.size(); ++k) {
        const enc::Frame& fr = f.frames[k];
        std::vector<uint8_t> rgb;
        rgb.reserve(fr.pixels.size() * 3);
        for (uint8_t p : fr.pixels)
            for (int c = 0; c < 3; ++c) rgb.push_back(fr.palette[size_t(p) * 3 + size_t(c)]);
        char png[32];
        std::snprintf(png, sizeof png, "/frame%05zu.png", k + 1);
        std::string error;
        if (!enc::writePng(argv[3] + std::string(png), f.width, f.height, rgb, error)) {
            std::fprintf(stderr, "dosshapes: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
