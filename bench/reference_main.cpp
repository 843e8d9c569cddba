// Frames per second of the plain reference decoder (reference.h) on whole
// files held in memory: frame 1 and one pass first, then passes of the
// looping play (frames 2 .. N and the ring frame) until the CPU time of
// the timed passes reaches --seconds.  One line per file:
//   name  frames-per-pass  frames-timed  cpu-seconds  frames/s  picture-hash
//
// usage: bench_reference [--seconds S] FILE...
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reference.h"

namespace {

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// FNV-1a of the picture, so that the decoding cannot be left out and two
// runs can be told apart.
uint32_t hash(const std::vector<uint32_t>& px) {
    uint32_t h = 2166136261u;
    for (uint32_t v : px) h = (h ^ v) * 16777619u;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0.5;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = atof(argv[++i]);
        else if (argv[i][0] == '-') {
            fprintf(stderr, "usage: bench_reference [--seconds S] FILE...\n");
            return 2;
        } else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        fprintf(stderr, "usage: bench_reference [--seconds S] FILE...\n");
        return 2;
    }
    int status = 0;
    for (const std::string& name : files) {
        std::ifstream f(name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        reference::Animation a;
        std::string error;
        if (!f || !a.open(std::move(bytes), error)) {
            fprintf(stderr, "bench_reference: %s: %s\n", name.c_str(), f ? error.c_str() : "cannot be read");
            status = 1;
            continue;
        }
        const uint32_t perPass = a.frames();
        bool ok = a.nextFrame();
        for (uint32_t i = 0; i < perPass; ++i) ok = a.nextFrame() && ok;
        uint64_t frames = 0;
        const double start = cpuSeconds();
        double spent = 0;
        do {
            for (uint32_t i = 0; i < perPass; ++i) ok = a.nextFrame() && ok;
            frames += perPass;
            spent = cpuSeconds() - start;
        } while (spent < seconds && perPass);
        if (!ok) {
            fprintf(stderr, "bench_reference: %s: a frame is damaged\n", name.c_str());
            status = 1;
        }
        const char* base = strrchr(name.c_str(), '/');
        printf("%-22s %5u %9llu %8.3f %9.0f %08x\n", base ? base + 1 : name.c_str(), unsigned(perPass),
               static_cast<unsigned long long>(frames), spent, spent > 0 ? double(frames) / spent : 0.0,
               unsigned(hash(a.rgb())));
    }
    return status;
}
