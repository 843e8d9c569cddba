// The player's steady speed on the emulated PC with no display: the same
// source built natively (bench_core) and to WebAssembly for Node.js
// (build-web/core_bench.js), so that the two can be set side by side.
//
//   bench_core [--passes=N] [--runs=R] [--card=NAME] FILE
//   node build-web/core_bench.js [the same]
//
// FILE is copied to a folder of its own as PLAY.<ext> (drive C:), and the
// player plays it in-process on a PC with the virtual clock: /N=1 and then
// /N=N, both /SPEED=0.  The steady rate is the frames of the N - 1 further
// passes over the time they took more than the one pass (start-up, the mode
// set and the first copy to extended memory drop out); the best of R runs
// of each.  Times are CPU time of the process.  Under Node.js the player's
// files are in memory, as they are in the page.  Prints one line:
//   <file> <frames a pass> frames a pass, <rate> frames/s (<native|wasm>)
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "emu/host_run.h"
#include "emu/pc.h"
#include "tests/support/test_pc.h"

// CPU seconds of the process: Node.js's own count under Node.js (its
// compiler threads included), the C library's otherwise.
#ifdef __EMSCRIPTEN__
EM_JS(double, cpuSeconds, (), {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1e6;
});
#else
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
#endif

namespace {

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}


// Seconds and frames of one play of the file with /N=passes.
bool play(const std::string& dir, const std::string& name, const std::string& card, int passes, double& seconds,
          long& frames) {
    emu::PcOptions po;
    po.card = card;
    po.clock = emu::Timer::Clock::Virtual;
    po.driveC = dir;
    std::unique_ptr<emu::Pc> pc = ztest::startPc(po);
    if (!pc) return false;
    pc->consoleOut = [](const char*, size_t) {};
    long shown = 0;
    hostrun::FrameWatch watch = hostrun::watchFrames([&] { ++shown; });
    double start = cpuSeconds();
    int code = hostrun::runPlayer(*pc, {"ZANTOR", name, "/N=" + std::to_string(passes), "/SPEED=0"});
    seconds = cpuSeconds() - start;
    watch.reset();
    frames = shown;
    return code == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 100, runs = 3;
    std::string card = "vesa", file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (startsWith(a, "--passes="))
            passes = std::atoi(a.c_str() + 9);
        else if (startsWith(a, "--runs="))
            runs = std::atoi(a.c_str() + 7);
        else if (startsWith(a, "--card="))
            card = a.substr(7);
        else if (!startsWith(a, "--"))
            file = a;
        else
            file.clear(), i = argc;
    }
    if (file.empty() || passes < 2 || runs < 1) {
        std::fprintf(stderr, "usage: bench_core [--passes=N] [--runs=R] [--card=NAME] FILE\n");
        return 2;
    }

#ifdef __EMSCRIPTEN__
    // The page's files are in memory (MEMFS): the player's files here too.
    // The host's file is read through Node.js's file system, mounted at
    // /host.
    EM_ASM({
        FS.mkdir('/host');
        FS.mount(NODEFS, {root : '/'}, '/host');
    });
    if (file[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 1;
        file = std::string(cwd) + "/" + file;
    }
    file = "/host" + file;
#endif
    const std::string dir = "/tmp/zantor-core-" + std::to_string((long long)(now() * 1e6) % 1000000000);
    std::string ext = file.substr(file.find_last_of('.') == std::string::npos ? file.size() : file.find_last_of('.'));
    const std::string name = "PLAY" + ext;
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (!in || mkdir(dir.c_str(), 0755) != 0) {
            std::fprintf(stderr, "bench_core: cannot read %s or make %s\n", file.c_str(), dir.c_str());
            return 1;
        }
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << bytes.str();
        if (!out) return 1;
    }

    double best1 = 1e30, bestN = 1e30;
    long frames1 = 0, framesN = 0;
    for (int r = 0; r < runs; ++r) {
        double s;
        long f;
        if (!play(dir, name, card, 1, s, f)) return 1;
        if (s < best1) best1 = s, frames1 = f;
        if (!play(dir, name, card, passes, s, f)) return 1;
        if (s < bestN) bestN = s, framesN = f;
    }
    std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
#ifdef __EMSCRIPTEN__
    const char* kind = "wasm";
#else
    const char* kind = "native";
#endif
    double rate = double(framesN - frames1) / (bestN - best1);
    std::printf("%s %ld frames a pass, %.0f frames/s (%s)\n", file.substr(file.find_last_of('/') + 1).c_str(),
                frames1, rate, kind);
    return 0;
}
