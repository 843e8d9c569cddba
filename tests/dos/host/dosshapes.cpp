// dosshapes NAME FILE PREVIEW: writes the file of that shape (pad_files.h)
// and its frames as PREVIEW/frame00001.png, ... (8-bit palette colours), as
// zanenc --preview does, for the DOSBox shapes cases.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "encoder/encoder.h"
#include "encoder/input.h"
#include "support/pad_files.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dosshapes editor|flcring|fliring|oneframe FILE PREVIEW\n");
        return 2;
    }
    const std::string name = argv[1];
    padfiles::PadFile f;
    if (name == "editor")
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
