// The parts of zanenc beside its command line (tools/zanenc.cpp): the job
// the options give, the exit statuses, and the runs that write the file
// (encode.cpp: FLI, FLC and FLH frame by frame; deep_file.cpp: the
// deep-colour kinds; output.h: the file being written).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "encoder/encoder.h"
#include "encoder/quantize.h"
#include "play/speed.h"

namespace zanenc {

namespace fs = std::filesystem;

enum Exit { kDone = 0, kWorkFailed = 1, kBadOption = 2 };


inline int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "zanenc: %s\n", msg.c_str());
    return code;
}


// ------------------------------------------------------------ the job

struct Job {
    uint16_t magic = enc::kMagicFli;
    std::string gen, from, preview;
    int width = 0, height = 0, frames = 48;
    long steps = 4, raw = -1;
    double ms = -1;                      // the delay asked in milliseconds (--speed-ms, --fps)
    std::string speedGiven;              // the option that gave it, for the warning
    bool speedSet = false;               // --speed, --speed-ms or --fps given
    bool flcMilliseconds = true;         // FLC speed field in ms, else steps + 50
    enc::PaletteScope palette = enc::PaletteScope::Global;
    bool dither = false;
    uint32_t pitch = 0;
    bool ring = true;
    bool max64k = false, prefix = false, countZero = false;
    bool copy = false;  // --copy: every frame's pixels in one FLI_COPY chunk
    bool noPalette = false;
    enc::FlicOptions::CopyLayout copyLayout = enc::FlicOptions::CopyLayout::Window;
    uint32_t copyBytes = 0;
    bool overwrite = false;
    enc::FileShape shape;
    int depth = 16;           // deep-colour files
    bool everyChunk = false;
};

constexpr uint16_t kKindDta = 1, kKindFlx = 2;  // kinds besides the three magics

inline double stepMs() { return speed::kStepMs; }

// The header's speed field and what it holds; a warning when the player
// will not show the delay asked.
uint32_t speedField(const Job& job, std::string& holds);
// A frame limit's error with the option that lifts it.
std::string frameLimitAdvice(const std::string& error);

// Writes the job's file to output: the exit status.
int run(const Job& job, const fs::path& output);
// A deep-colour file (.dta, .flx), made whole in memory: the exit status.
int deepFile(const Job& job, const fs::path& output);

}  // namespace zanenc
